// Text helpers of the tests and fuzzers, in MorvexUNIT::test: wide text from
// narrow, narrow text for comparisons and messages, and UTF-16 little-endian
// bytes. No GoogleTest here, so that the fuzz targets can use them too.
#ifndef MXUNIT_TESTS_SUPPORT_TEXT_H_
#define MXUNIT_TESTS_SUPPORT_TEXT_H_

#include <cstdio>
#include <string>

#include "mxunit/types.h"

namespace MorvexUNIT::test {

// Wide text from an ASCII (or byte-per-character) string.
inline MXString Wide(const std::string& text) { return MXString(text.begin(), text.end()); }

// Narrow text for comparisons and messages: ASCII units as they are, every
// other unit as "\u{XXXX}"; "" for null.
inline std::string Narrow(const MXWCHAR* text) {
  std::string out;
  for (; text != nullptr && *text != 0; ++text) {
    if (*text < 0x80) {
      out += static_cast<char>(*text);
    } else {
      char escape[16];
      std::snprintf(escape, sizeof escape, "\\u{%04X}", static_cast<unsigned>(*text));
      out += escape;
    }
  }
  return out;
}
inline std::string Narrow(const MXString& text) { return Narrow(text.c_str()); }

// The UTF-16 little-endian bytes of `text`.
inline std::string Utf16Le(const MXString& text) {
  std::string bytes;
  for (const MXWCHAR unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(static_cast<unsigned>(unit) >> 8);
  }
  return bytes;
}

}  // namespace MorvexUNIT::test

#endif  // MXUNIT_TESTS_SUPPORT_TEXT_H_
