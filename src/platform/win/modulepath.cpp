// Module paths from GetModuleFileNameW, read into a buffer that grows until
// the whole path fits.
#include "platform/modulepath.h"

namespace MorvexUNIT::platform {

const MXWCHAR kPathSeparator = L'\\';

bool ModuleFilePath(HMODULE module, MXString& path) {
  for (DWORD size = MAX_PATH;; size *= 2) {
    path.resize(size);
    const DWORD n = GetModuleFileNameW(module, path.data(), size);
    if (n == 0) return false;
    if (n < size) {  // not truncated
      path.resize(n);
      return true;
    }
    if (size >= 0x10000) return false;  // longer than any Windows path
  }
}

}  // namespace MorvexUNIT::platform
