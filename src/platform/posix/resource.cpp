// Embedded texts as exported data symbols, found with dlsym.
#include "platform/resource.h"

#include <dlfcn.h>

#include <cstdio>
#include <new>

namespace MorvexUNIT::platform {

std::unique_ptr<MXWCHAR[]> LoadResourceText(HINSTANCE module, UINT id, const char* type) noexcept {
  if (module == nullptr) return nullptr;
  char symbol[128];
  const int n = std::snprintf(symbol, sizeof symbol, "mxunit_res_%s_%u", type, static_cast<unsigned>(id & 0xFFFFu));
  // A result of 128 or more means the name was cut, so it is not looked up.
  if (n < 0 || static_cast<std::size_t>(n) >= sizeof symbol) return nullptr;
  const auto* bytes = static_cast<const unsigned char*>(dlsym(module, symbol));
  if (bytes == nullptr) return nullptr;
  // Units are stored low byte first, so 0x41 0x00 reads as 0x0041; going byte by byte needs no
  // alignment.
  auto unit = [bytes](std::size_t i) { return static_cast<MXWCHAR>(bytes[2 * i] | bytes[2 * i + 1] << 8); };
  // dlsym gives no size, so the data must end in a zero unit.
  std::size_t length = 0;
  while (unit(length) != 0) ++length;
  std::unique_ptr<MXWCHAR[]> text(new (std::nothrow) MXWCHAR[length + 1]);
  if (text == nullptr) return nullptr;
  for (std::size_t i = 0; i <= length; ++i) text[i] = unit(i);
  return text;
}

}  // namespace MorvexUNIT::platform
