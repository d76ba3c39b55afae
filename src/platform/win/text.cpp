// ANSI code page conversions over the Windows API (CP_THREAD_ACP, flags 0).
#include <climits>

#include "platform/text.h"

namespace MorvexUNIT::platform {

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
