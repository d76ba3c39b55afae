// Module paths from the dynamic loader, on Linux: the link map's name of a
// dlopen() handle (dlinfo with RTLD_DI_LINKMAP, made absolute when the module
// was opened by a relative path), or the target of /proc/self/exe for the
// executable. Both are Linux's (glibc and musl), not POSIX.
#include "platform/modulepath.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/text.h"

namespace MorvexUNIT::platform {

namespace {

// The first and the largest buffer tried for the executable's path.
constexpr std::size_t kFirstPathSize = 256;
constexpr std::size_t kMaxPathSize = std::size_t{1} << 20;

// The executable's path, read with a buffer that grows until it fits.
bool ExecutablePath(std::string& bytes) {
  for (std::size_t size = kFirstPathSize; size <= kMaxPathSize; size *= 2) {
    bytes.resize(size);
    const ssize_t n = readlink("/proc/self/exe", bytes.data(), size);
    if (n < 0) return false;
    if (static_cast<std::size_t>(n) < size) {
      bytes.resize(static_cast<std::size_t>(n));
      return true;
    }
  }
  return false;
}

}  // namespace

const MXWCHAR kPathSeparator = u'/';

bool ModuleFilePath(HMODULE module, MXString& path) {
  std::string bytes;
  const char* name = "";  // the executable's link map has an empty name
  if (module != nullptr) {
    link_map* map = nullptr;
    if (dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) return false;
    if (map->l_name != nullptr) name = map->l_name;
  }
  if (name[0] == 0) {
    if (!ExecutablePath(bytes)) return false;
  } else if (name[0] == '/') {
    bytes = name;
  } else {
    const std::unique_ptr<char, decltype(&std::free)> absolute(realpath(name, nullptr), &std::free);
    if (absolute == nullptr) return false;
    bytes = absolute.get();
  }
  path.resize(bytes.size());
  const std::ptrdiff_t n = AnsiToWide(bytes.data(), bytes.size(), path.data());
  if (n < 0) return false;
  path.resize(static_cast<std::size_t>(n));
  return true;
}

}  // namespace MorvexUNIT::platform
