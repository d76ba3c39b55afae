// The formatter behind the log components: wide printf-style formatting that
// follows the Windows runtime's wide printf family character for character,
// the same on every platform.
//
// Conversions: `%s`/`%ls` take an MXWCHAR string, `%S`/`%hs` a narrow one,
// `%c` an MXWCHAR, `%C`/`%hc` a narrow character (a null string prints as
// "(null)"); d i u o x X e E f g G a A p and %%, with the flags - + space # 0,
// width and precision (also as *), and the length modifiers h l ll I32 I64 I.
// `%n` is refused: a format holding it cannot be processed.
#ifndef MXUNIT_SRC_COMPONENT_FORMAT_H_
#define MXUNIT_SRC_COMPONENT_FORMAT_H_

#include <cstdarg>

#include "mxunit/platform.h"

namespace MorvexUNIT::detail {

// Appends the formatted text to `out`. Returns false, leaving `out` as it
// was, when the format is null or cannot be processed. The whole text is
// produced, whatever its length. Thread safe (no shared state).
bool FormatAppend(MXString& out, const MXWCHAR* format, std::va_list args);

}  // namespace MorvexUNIT::detail

#endif  // MXUNIT_SRC_COMPONENT_FORMAT_H_
