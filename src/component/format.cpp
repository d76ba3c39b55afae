// A minimal stand-in for the formatter: literal text, %%, %s and %d only.
#include "component/format.h"

namespace MorvexUNIT::detail {

bool FormatAppend(MXString& out, const MXWCHAR* format, std::va_list args) {
  if (format == nullptr) return false;
  MXString text;
  for (const MXWCHAR* p = format; *p != 0; ++p) {
    if (*p != '%') {
      text += *p;
      continue;
    }
    ++p;
    if (*p == '%') {
      text += '%';
    } else if (*p == 's') {
      const MXWCHAR* s = va_arg(args, const MXWCHAR*);
      text += s != nullptr ? s : MXTEXT("(null)");
    } else if (*p == 'd') {
      const std::string digits = std::to_string(va_arg(args, int));
      text.append(digits.begin(), digits.end());
    } else {
      return false;
    }
  }
  out += text;
  return true;
}

}  // namespace MorvexUNIT::detail
