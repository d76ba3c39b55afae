// File sizes with the runtime's 64-bit _fseeki64/_ftelli64.
#include "platform/filesize.h"

namespace MorvexUNIT::platform {

bool FileSize(std::FILE* file, std::uint64_t& size) noexcept {
  if (_fseeki64(file, 0, SEEK_END) != 0) return false;
  const __int64 end = _ftelli64(file);
  if (end < 0 || _fseeki64(file, 0, SEEK_SET) != 0) return false;
  size = static_cast<std::uint64_t>(end);
  return true;
}

}  // namespace MorvexUNIT::platform
