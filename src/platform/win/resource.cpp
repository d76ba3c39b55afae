// Embedded texts as module resources: FindResourceW, LoadResource,
// LockResource, FreeResource.
#include "platform/resource.h"

#include <new>

namespace MorvexUNIT::platform {

std::unique_ptr<MXWCHAR[]> LoadResourceText(HINSTANCE module, UINT id, const char* type) noexcept {
  if (module == nullptr) return nullptr;
  wchar_t wideType[64];
  std::size_t i = 0;
  for (; type[i] != 0; ++i) {
    // The last slot is kept for the NUL: a type of 64 or more characters fails instead of being
    // cut to another name.
    if (i + 1 == sizeof wideType / sizeof wideType[0]) return nullptr;
    wideType[i] = static_cast<wchar_t>(type[i]);
  }
  wideType[i] = 0;
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id & 0xFFFFu), wideType);
  if (found == nullptr) return nullptr;
  HGLOBAL loaded = LoadResource(module, found);
  if (loaded == nullptr) return nullptr;
  const auto* bytes = static_cast<const unsigned char*>(LockResource(loaded));
  // Halving drops an odd last byte, so unit() stays within the resource.
  const std::size_t units = SizeofResource(module, found) / 2;
  std::unique_ptr<MXWCHAR[]> text;
  if (bytes != nullptr) {
    std::size_t length = 0;
    // Low byte first: 0x41 0x30 gives 0x3041.
    auto unit = [bytes](std::size_t k) { return static_cast<MXWCHAR>(bytes[2 * k] | bytes[2 * k + 1] << 8); };
    while (length < units && unit(length) != 0) ++length;
    // The extra unit is for the NUL, which the resource itself may lack. A failed allocation gives
    // null, so FreeResource still runs.
    text.reset(new (std::nothrow) MXWCHAR[length + 1]);
    if (text != nullptr) {
      for (std::size_t k = 0; k < length; ++k) text[k] = unit(k);
      text[length] = 0;
    }
  }
  FreeResource(loaded);
  return text;
}

}  // namespace MorvexUNIT::platform
