// Helpers shared by the formatter's tests: calling FormatAppend with
// variable arguments, doubles from their bits, and texts for failure
// messages.
#ifndef MXUNIT_TESTS_SUPPORT_FORMAT_UTIL_H_
#define MXUNIT_TESTS_SUPPORT_FORMAT_UTIL_H_

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "component/format.h"

namespace MorvexUNIT::test {

// FormatAppend with variable arguments.
inline bool Append(MXString& out, const MXWCHAR* format, ...) {
  std::va_list args;
  va_start(args, format);
  const bool ok = component::FormatAppend(out, format, args);
  va_end(args);
  return ok;
}

// The formatted text, or "<refused>" when FormatAppend returns false.
template <class... T>
MXString Format(const MXWCHAR* format, T... args) {
  MXString out;
  return Append(out, format, args...) ? out : MXTEXT("<refused>");
}

// `text` as printable ASCII, other units as \uXXXX, for failure messages.
inline std::string Printable(const MXString& text) {
  std::string s;
  for (MXWCHAR c : text) {
    char unit[8];
    std::snprintf(unit, sizeof unit, c >= 0x20 && c < 0x7F ? "%c" : "\\u%04X", static_cast<unsigned>(c));
    s += unit;
  }
  return s;
}

// The double whose IEEE 754 bits are `bits`.
inline double Bits(unsigned long long bits) {
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

}  // namespace MorvexUNIT::test

#endif  // MXUNIT_TESTS_SUPPORT_FORMAT_UTIL_H_
