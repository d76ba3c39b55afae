// Helpers shared by the configuration tests: reference counts seen from
// outside, ASCII <-> wide text, and a one-line dump of a document.
#ifndef MXUNIT_TESTS_CONFIG_TEST_UTIL_H_
#define MXUNIT_TESTS_CONFIG_TEST_UTIL_H_

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "config/internal.h"  // the comment text, through the library's own access
#include "mxunit/config.h"

namespace MorvexUNIT::test {

// The current count of a reference-counted object (taken and given back).
inline ULONG Refs(IUnknown* object) {
  object->AddRef();
  return object->Release();
}
inline ULONG Refs(const CMXComment* comment) { return Refs(static_cast<IUnknown*>(const_cast<CMXComment*>(comment))); }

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

// The header line every file and resource starts with.
inline const std::string kHeader = ";cfg file created by tovrelin 2007.";

// The bytes of the file at `path`; "<missing>" when it cannot be opened.
inline std::string ReadBytes(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return "<missing>";
  std::string bytes;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.append(buffer, n);
  std::fclose(file);
  return bytes;
}

// Makes the file at `path` hold exactly `bytes`.
inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

// A document of one empty section "New", shared by a test program's saves,
// and the bytes that saving it writes.
inline CMXCfg& NewDocument() {
  static CMXCfg doc;
  if (doc.Size() == 0) doc.Add(MXTEXT("New"));
  return doc;
}
inline const std::string kNewFile = kHeader + "\r\n[New]\r\n[END]";

// A file in the working folder named after the running test (tests run in
// processes of their own, so names never collide), removed when done.
class TempFile {
 public:
  explicit TempFile(const std::string& suffix = ".cfg") {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    m_path = std::string("cfgtest_") + info->test_suite_name() + "_" + info->name() + suffix;
    std::remove(m_path.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() { std::remove(m_path.c_str()); }

  const std::string& path() const { return m_path; }
  MXString wide() const { return W(m_path); }

  void Write(const std::string& bytes) const { WriteBytes(m_path, bytes); }
  // The bytes of the file; "<missing>" when it cannot be opened.
  std::string Read() const { return ReadBytes(m_path); }

 private:
  std::string m_path;
};

// The number of files in the working folder whose names start with `prefix`.
inline int FilesStartingWith(const std::string& prefix) {
  int n = 0;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    if (entry.path().filename().string().rfind(prefix, 0) == 0) ++n;
  }
  return n;
}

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
