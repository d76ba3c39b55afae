// File sizes with fseeko/ftello, whose off_t is 64 bits here.
#include "platform/filesize.h"

#include <sys/types.h>

namespace MorvexUNIT::platform {

static_assert(sizeof(off_t) >= 8, "64-bit file offsets are needed");

bool FileSize(std::FILE* file, std::uint64_t& size) noexcept {
  if (fseeko(file, 0, SEEK_END) != 0) return false;
  const off_t end = ftello(file);
  if (end < 0 || fseeko(file, 0, SEEK_SET) != 0) return false;
  size = static_cast<std::uint64_t>(end);
  return true;
}

}  // namespace MorvexUNIT::platform
