// Helpers shared by the configuration tests: reference counts seen from
// outside, ASCII <-> wide text, and a one-line dump of a document.
#ifndef MXUNIT_TESTS_CONFIG_TEST_UTIL_H_
#define MXUNIT_TESTS_CONFIG_TEST_UTIL_H_

#include <cstdio>
#include <string>

#include "config/internal.h"  // the comment text, through the library's own access
#include "mxunit/config.h"

namespace MorvexUNIT::test {

// The current count of a reference-counted object (taken and given back).
inline ULONG Refs(IUnknown* object) {
  object->AddRef();
  return object->Release();
}
inline ULONG Refs(const CMXComment* comment) { return Refs(const_cast<CMXComment*>(comment)); }

// Wide text from an ASCII (or byte-per-character) string, and back; units
// outside ASCII come back as "\u{XXXX}".
inline MXString W(const std::string& s) { return MXString(s.begin(), s.end()); }
inline std::string A(const MXWCHAR* s) {
  std::string out;
  for (; s != nullptr && *s != 0; ++s) {
    if (*s < 0x80) {
      out += static_cast<char>(*s);
    } else {
      char buf[16];
      std::snprintf(buf, sizeof buf, "\\u{%04X}", static_cast<unsigned>(*s));
      out += buf;
    }
  }
  return out;
}
inline std::string A(const MXString& s) { return A(s.c_str()); }

// The text of a comment, CR LF shown as "|"; "" for none.
inline std::string CommentText(const CMXComment* comment) {
  if (comment == nullptr) return "";
  std::string text = A(detail::CommentAccess::Text(*comment));
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      out += '|';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// "[S]{comment} k=v1,v2 [T] ..." for each section; a value line with a
// comment is written "v{comment}". Comments show CR LF as "|".
inline std::string Dump(CMXCfg& doc) {
  std::string out;
  for (auto* s = doc.First(); s != nullptr; s = doc.Next(s)) {
    CMXKey* section = doc.At(s);
    if (!out.empty()) out += ' ';
    out += "[" + A(section->Key()) + "]";
    if (section->LHCommmentPtr() != nullptr) out += "{" + CommentText(section->LHCommmentPtr()) + "}";
    for (auto* k = section->First(); k != nullptr; k = section->Next(k)) {
      CMXKeyChild* key = section->At(k);
      out += " " + A(key->Key()) + "=";
      for (int i = 0; i < key->Size(); ++i) {
        CMXLine* line = key->At(i);
        if (i > 0) out += ',';
        out += A(*line->LHString());
        if (line->LHCommmentPtr() != nullptr) out += "{" + CommentText(line->LHCommmentPtr()) + "}";
      }
    }
  }
  return out;
}

}  // namespace MorvexUNIT::test

#endif  // MXUNIT_TESTS_CONFIG_TEST_UTIL_H_
