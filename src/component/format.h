// The formatter behind the log components: wide printf-style formatting that
// follows the Windows runtime's wide printf family (_vsnwprintf of
// msvcrt.dll) character for character, the same code on every platform.
//
// Text: `%s`/`%ls`/`%ws` take an MXWCHAR string, `%S`/`%hs` a narrow one;
// `%c`/`%lc`/`%wc` an MXWCHAR, `%C`/`%hc` a narrow character (both passed as
// int). With several size prefixes the last of h, l, w and ll decides, ll
// giving the conversion its own width back ("%hlls" takes an MXWCHAR
// string, "%lhs" a narrow one); the other sizes change nothing on text
// ("%Ls" is "%s"). Narrow text maps byte by byte, each byte to the code unit
// of the same value, as the runtime does in the "C" locale. A null string
// prints as "(null)", which a precision cuts ("%.1s" gives "("). A precision
// applies to %c too ("%.0c" prints nothing), and the 0 flag pads text with
// zeros.
//
// Integers: d i u o x X with the flags - + space # 0, width and precision,
// either also as *. A negative * width left-justifies; a negative *
// precision counts as none; digits right after a * width are appended to it
// ("%*3d" with 2 has width 23). The 0 flag pads even with a precision
// ("%08.3d" of -5 is "-0000005"); "%#.0o" of 0 prints nothing. Sizes: h (16
// bits; hh is the same), l (32 bits on every platform, the width of the
// library's LONG), ll, I64 and j (64 bits), I, and z or t before an integer
// conversion (pointer-sized: 32 bits in the 32-bit DLL, 64 on x86-64). A
// 64-bit size wins over h, otherwise the last of h and l counts; I32, F, N
// and L change nothing ("%Ld" is "%d").
//
// %p prints every digit of the address in upper case: 8 in the 32-bit DLL,
// 16 on 64-bit platforms; # adds "0X" to a non-null address; the 0 flag and
// the precision do not apply.
//
// Floating point (e E f g G a A; every size is ignored, and "%Lf" is "%f":
// the runtime's long double is a double). A value has the runtime's 17
// significant decimal digits, its exact binary value rounded half away from
// zero, and every later place is 0 ("%.30f" of 1/3 is
// "0.333333333333333310000000000000", "%.40g" of 0.1 is
// "0.10000000000000001"). A precision rounds those 17 digits again, half away
// from zero: "%.0f" of 2.5 is "3", "%.1f" of 0.35 (0.34999999999999998) is
// "0.3", "%.2f" of 0.105 (0.10500000000000000) is "0.11". Exponents have at
// least three digits ("1.000000e+000"). %a shows 13 hexadecimal places by
// default (any further places are 0), rounds half away from zero and lets a
// carry make the leading digit 2 ("%.0a" of 1.5 is "0x2p+0"); subnormals
// print as "0x0.<digits>p-1022". Infinities are "1.#INF", NaNs with the sign
// bit "-1.#IND", other NaNs "1.#QNAN". A precision treats that spelling as
// digits, padding it with zeros and rounding it on its next character ("%f"
// gives "1.#INF00", "%.2f" gives "1.#J"); %e adds "e+000"; %a is
// "0x1.#INF000000000p+0"; %g without a precision (or with 0) gives the bare
// spelling and otherwise drops trailing zeros unless # is given; # adds no
// point to them.
//
// Refused, the format counting as not processable: %n (a message must not
// write to memory) and a width or precision above INT_MAX. An unknown
// conversion character ends the directive without output and without taking
// an argument, and is then read as ordinary text ("%y" prints "y", "%5%d"
// prints the number); a directive cut off by the end of the format prints
// nothing ("abc%" is "abc"). Both are what the runtime does.
//
// Where Wine's msvcrt strays from these rules, this formatter keeps to them:
// the width covers the whole field, exponent included (Wine pads the %e and
// %a of infinities and NaNs, and every left-justified %a, before the
// exponent); left-justified infinities and NaNs keep their zeros ("%-10f" is
// "1.#INF00  "); every negative * precision counts as none; %p ignores a
// precision; places past the 17th significant digit are zeros (Wine prints
// the exact binary value and rounds on it); on text a later ll or h
// overrides an earlier size (Wine keeps an earlier h, l or w over a later
// ll, and w over a later h).
#ifndef MXUNIT_SRC_COMPONENT_FORMAT_H_
#define MXUNIT_SRC_COMPONENT_FORMAT_H_

#include <cstdarg>

#include "mxunit/types.h"

namespace MorvexUNIT::component {

// Appends the text of `format` with `args` to `out`, whole, whatever its
// length. Returns false, leaving `out` as it was, when the format is null or
// cannot be processed. Neither the format nor a string argument may point
// into `out`. When memory runs out, std::bad_alloc propagates and `out` is
// as it was. Thread safe (no shared state).
bool FormatAppend(MXString& out, const MXWCHAR* format, std::va_list args);

}  // namespace MorvexUNIT::component

#endif  // MXUNIT_SRC_COMPONENT_FORMAT_H_
