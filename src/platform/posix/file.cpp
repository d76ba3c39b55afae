// Files by wide path elsewhere: the UTF-8 form of the UTF-16 path.
#include "platform/file.h"

#include <string>

#include "platform/text.h"

namespace MorvexUNIT::platform {

std::FILE* OpenFile(const MXWCHAR* path, const char* mode) {
  if (path == nullptr || path[0] == 0 || mode == nullptr) return nullptr;
  const std::string bytes = ToAnsi(path, WideLength(path));
  if (bytes.empty()) return nullptr;
  const std::string cmode = std::string(mode) + "e";  // O_CLOEXEC
  return std::fopen(bytes.c_str(), cmode.c_str());
}

}  // namespace MorvexUNIT::platform
