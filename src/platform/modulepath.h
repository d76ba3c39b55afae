// The file path of a loaded module: GetModuleFileNameW on Windows (a module
// handle, null for the executable); on Linux the dynamic loader's name for a
// dlopen() handle, or /proc/self/exe for a null handle and the executable.
#ifndef MXUNIT_SRC_PLATFORM_MODULEPATH_H_
#define MXUNIT_SRC_PLATFORM_MODULEPATH_H_

#include "mxunit/types.h"

namespace MorvexUNIT::platform {

// The separator that ends each directory of a module path.
extern const MXWCHAR kPathSeparator;

// Sets `path` to the full path of `module`'s file. Returns false, with
// `path` unspecified, when the path cannot be obtained. Throws only
// std::bad_alloc.
bool ModuleFilePath(HMODULE module, MXString& path);

}  // namespace MorvexUNIT::platform

#endif  // MXUNIT_SRC_PLATFORM_MODULEPATH_H_
