// Files by wide path on Windows: _wfopen_s with the path as it is.
#include "platform/file.h"

namespace MorvexUNIT::platform {

std::FILE* OpenFile(const MXWCHAR* path, const char* mode) {
  if (path == nullptr || path[0] == 0 || mode == nullptr) return nullptr;
  wchar_t wmode[16];
  std::size_t i = 0;
  for (; mode[i] != 0 && i + 1 < sizeof wmode / sizeof wmode[0]; ++i) wmode[i] = static_cast<wchar_t>(mode[i]);
  wmode[i] = 0;
  std::FILE* file = nullptr;
  return _wfopen_s(&file, path, wmode) == 0 ? file : nullptr;
}

}  // namespace MorvexUNIT::platform
