// Helpers shared by the configuration tests: the reference count of a
// comment, a small document and the bytes it saves as, the text of a comment
// and a one-line dump of a document. The header line is in
// support/config_text.h; the generic helpers (text, reference counts, files)
// in support/mxunit_test.h.
#ifndef MXUNIT_TESTS_SUPPORT_CONFIG_UTIL_H_
#define MXUNIT_TESTS_SUPPORT_CONFIG_UTIL_H_

#include <string>

#include "config/internal.h"  // the comment text, through the library's own access
#include "mxunit/config.h"
#include "support/config_text.h"
#include "support/mxunit_test.h"

namespace MorvexUNIT::test {

// The reference count of a comment, seen from outside.
inline ULONG Refs(const CMXComment* comment) { return Refs(static_cast<IUnknown*>(const_cast<CMXComment*>(comment))); }

// A document of one empty section "New", shared by a test program's saves,
// and the bytes that saving it writes.
inline CMXCfg& NewDocument() {
  static CMXCfg doc;
  if (doc.Size() == 0) doc.Add(MXTEXT("New"));
  return doc;
}
inline const std::string kNewFile = kHeader + "\r\n[New]\r\n[END]";

// The text of a comment, CR LF shown as "|"; "" for none.
inline std::string CommentText(const CMXComment* comment) {
  if (comment == nullptr) return "";
  std::string text = Narrow(CMXComment::Access::Text(*comment));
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
    out += "[" + Narrow(section->Key()) + "]";
    if (section->LHCommmentPtr() != nullptr) out += "{" + CommentText(section->LHCommmentPtr()) + "}";
    for (auto* k = section->First(); k != nullptr; k = section->Next(k)) {
      CMXKeyChild* key = section->At(k);
      out += " " + Narrow(key->Key()) + "=";
      for (int i = 0; i < key->Size(); ++i) {
        CMXLine* line = key->At(i);
        if (i > 0) out += ',';
        out += Narrow(*line->LHString());
        if (line->LHCommmentPtr() != nullptr) out += "{" + CommentText(line->LHCommmentPtr()) + "}";
      }
    }
  }
  return out;
}

}  // namespace MorvexUNIT::test

#endif  // MXUNIT_TESTS_SUPPORT_CONFIG_UTIL_H_
