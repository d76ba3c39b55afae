// ANSI code page conversions over the Windows API (CP_THREAD_ACP, flags 0).
#include <climits>

#include "platform/text.h"

namespace MorvexUNIT::platform {

namespace {

constexpr unsigned kByteValues = 256;
constexpr unsigned kFirstNonAscii = 0x80;

}  // namespace

// UTF-8 qualifies by its design. A single-byte code page qualifies when every
// byte decodes to one unit, ASCII to itself and nothing else to ASCII, which
// one conversion of all 255 non-NUL bytes shows.
bool AnsiKeepsAscii() noexcept {
  CPINFOEXW info;
  if (!GetCPInfoExW(CP_THREAD_ACP, 0, &info)) return false;
  if (info.CodePage == CP_UTF8) return true;
  if (info.MaxCharSize != 1) return false;
  char bytes[kByteValues - 1];
  for (unsigned i = 1; i < kByteValues; ++i) bytes[i - 1] = static_cast<char>(i);
  wchar_t units[kByteValues - 1];
  const int n = MultiByteToWideChar(CP_THREAD_ACP, 0, bytes, kByteValues - 1, units, kByteValues - 1);
  if (n != static_cast<int>(kByteValues - 1)) return false;
  for (unsigned i = 1; i < kByteValues; ++i) {
    const unsigned unit = units[i - 1];
    if (i < kFirstNonAscii ? unit != i : unit < kFirstNonAscii) return false;
  }
  return true;
}

std::ptrdiff_t AnsiToWide(const char* bytes, std::size_t size, MXWCHAR* out) noexcept {
  if (size == 0) return 0;
  if (size > INT_MAX) return -1;
  const int n = MultiByteToWideChar(CP_THREAD_ACP, 0, bytes, static_cast<int>(size), out, static_cast<int>(size));
  return n > 0 ? n : -1;
}

std::ptrdiff_t WideToAnsi(const MXWCHAR* text, std::size_t length, char* out) noexcept {
  if (length == 0) return 0;
  if (MaxAnsiBytes(length) > INT_MAX) return -1;
  const int n = WideCharToMultiByte(CP_THREAD_ACP, 0, text, static_cast<int>(length), out,
                                    static_cast<int>(MaxAnsiBytes(length)), nullptr, nullptr);
  return n > 0 ? n : -1;
}

}  // namespace MorvexUNIT::platform
