// The formatter behind the log components: wide printf-style formatting that
// follows the Windows runtime's wide printf family (_vsnwprintf of
// msvcrt.dll) character for character, the same code on every platform.
//
// Conversions: `%s`/`%ls`/`%ws` take an MXWCHAR string, `%S`/`%hs` a narrow
// one; `%c`/`%lc`/`%wc` an MXWCHAR, `%C`/`%hc` a narrow character (both
// passed as int). Narrow text maps byte by byte, each byte to the code unit
// of the same value, as the runtime does in the "C" locale. A null string
// prints as "(null)" (a precision cuts it, "%.1s" gives "("). A precision
// also applies to %c: "%.0c" prints nothing. The 0 flag pads strings and
// characters with zeros, as the runtime does.
//
// Integers: d i u o x X with the flags - + space # 0, width and precision
// (also as *; a negative * width left-justifies, a negative * precision
// counts as none). The 0 flag still pads when a precision is given
// ("%08.3d" of -5 is "-0000005"), and "%#.0o" of 0 prints nothing, both as
// in the runtime. Sizes: h (16 bits; hh is the same), l and I32 (32 bits on
// every platform, the width of the library's LONG), ll, I64 and j (64 bits),
// I, and z and t before an integer conversion (pointer-sized: 32 bits in the
// 32-bit DLL, 64 bits on x86-64). F and N are accepted and ignored.
//
// %p prints every digit of the address in upper case: 8 digits in the
// 32-bit DLL, 16 on 64-bit platforms; # adds "0X"; the 0 flag and the
// precision do not apply.
//
// Floating point (e E f g G a A; l and h are accepted and ignored): digits
// are exact, rounded half away from zero on the exact binary value ("%.0f"
// of 2.5 is "3", of 0.35 with "%.1f" is "0.3"). Exponents have at least three
// digits ("1.000000e+000"). %a shows 13 hexadecimal places by default,
// rounds half away from zero and lets a carry make the leading digit 2
// ("%.0a" of 1.5 is "0x2p+0"); subnormals print as "0x0.<digits>p-1022".
// Infinities print as "1.#INF", NaNs with the sign bit as "-1.#IND", other
// NaNs as "1.#QNAN"; a precision treats the spelling as digits, padding it
// with zeros and rounding it on its next character, so "%f" gives "1.#INF00"
// and "%.2f" gives "1.#J"; %e adds "e+000", %a is "0x1.#INF000000000p+0",
// %g removes trailing zeros and takes precision 0 as 6; # does not apply.
//
// Refused, the format counting as not processable: %n (a message must not
// write to memory), the L size (a long double is not a double here), and a
// width or precision above INT_MAX. An unknown conversion character ends
// the specification without output and without taking an argument, and the
// character is then read as ordinary text ("%y" prints "y", "%5%d" prints
// the number); a specification cut off by the end of the format prints
// nothing ("abc%" is "abc"). Both are what the runtime does.
//
// Where Wine's msvcrt strays from these rules, this formatter keeps to them:
// left-justified infinities and NaNs keep their zeros ("%-10f" is
// "1.#INF00  "), a left-justified %a has its padding after the exponent,
// every negative * precision counts as none, and %p ignores a precision.
#ifndef MXUNIT_SRC_COMPONENT_FORMAT_H_
#define MXUNIT_SRC_COMPONENT_FORMAT_H_

#include <cstdarg>

#include "mxunit/platform.h"

namespace MorvexUNIT::detail {

// Appends the text of `format` with `args` to `out`, whole, whatever its
// length. Returns false, leaving `out` as it was, when the format is null or
// cannot be processed. Neither the format nor a string argument may point
// into `out`. When memory runs out, std::bad_alloc propagates and `out` is
// as it was. Thread safe (no shared state).
bool FormatAppend(MXString& out, const MXWCHAR* format, std::va_list args);

}  // namespace MorvexUNIT::detail

#endif  // MXUNIT_SRC_COMPONENT_FORMAT_H_
