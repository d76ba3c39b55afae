// The library's text helpers: the length of a wide string, and conversion
// between UTF-16 and the multibyte text of the current thread's ANSI code
// page: the Windows code page conversions with CP_THREAD_ACP and flags 0 on
// Windows; UTF-8 elsewhere, converted by the library's own code, where an
// invalid byte sequence decodes to U+FFFD (one for each maximal invalid
// subpart) and an unpaired surrogate encodes as U+FFFD.
#ifndef MXUNIT_SRC_PLATFORM_TEXT_H_
#define MXUNIT_SRC_PLATFORM_TEXT_H_

#include <cstddef>
#include <string>

#include "mxunit/types.h"

namespace MorvexUNIT::platform {

// The number of units before the terminating NUL of `text` (not null).
inline std::size_t WideLength(const MXWCHAR* text) noexcept { return std::char_traits<MXWCHAR>::length(text); }

// Whether text in the thread's ANSI code page may be cut at ASCII bytes and
// decoded piece by piece with the same result as decoding it whole: every
// byte below 0x80 decodes to itself and no byte at or above 0x80 takes part
// in a sequence that decodes to ASCII. True for UTF-8 (so always off
// Windows) and for single-byte code pages that map ASCII to itself; false for
// double-byte code pages, whose trail bytes may equal ASCII characters.
bool AnsiKeepsAscii() noexcept;

// Decodes `size` bytes (NULs are decoded like any other byte) into `out`,
// which holds at least `size` units. Returns the number of units written, or
// -1 when the bytes cannot be decoded or are too many for the platform.
std::ptrdiff_t AnsiToWide(const char* bytes, std::size_t size, MXWCHAR* out) noexcept;

// The most bytes WideToAnsi writes for `length` units.
constexpr std::size_t MaxAnsiBytes(std::size_t length) noexcept { return 3 * length; }

// Encodes `length` units into `out`, which holds at least
// MaxAnsiBytes(length) bytes. Returns the number of bytes written, or -1 when
// the text cannot be encoded or is too long for the platform.
std::ptrdiff_t WideToAnsi(const MXWCHAR* text, std::size_t length, char* out) noexcept;

// The `length` units at `text` encoded as WideToAnsi does; empty when they
// cannot be encoded. Throws std::bad_alloc when memory runs out.
inline std::string ToAnsi(const MXWCHAR* text, std::size_t length) {
  std::string bytes(MaxAnsiBytes(length), '\0');
  const std::ptrdiff_t n = WideToAnsi(text, length, bytes.data());
  bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return bytes;
}
inline std::string ToAnsi(const MXString& text) { return ToAnsi(text.data(), text.size()); }

}  // namespace MorvexUNIT::platform

#endif  // MXUNIT_SRC_PLATFORM_TEXT_H_
