// Conversion between UTF-16 and the multibyte text of the current thread's
// ANSI code page: the Windows code page conversions with CP_THREAD_ACP and
// flags 0 on Windows; UTF-8 elsewhere, converted by the library's own code,
// where an invalid byte sequence decodes to U+FFFD (one for each maximal
// invalid subpart) and an unpaired surrogate encodes as U+FFFD.
#ifndef MXUNIT_SRC_PLATFORM_TEXT_H_
#define MXUNIT_SRC_PLATFORM_TEXT_H_

#include <cstddef>

#include "mxunit/platform.h"

namespace MorvexUNIT::platform {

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

}  // namespace MorvexUNIT::platform

#endif  // MXUNIT_SRC_PLATFORM_TEXT_H_
