// Opening files by a wide (UTF-16) path: the wide path itself on Windows, its
// UTF-8 form elsewhere.
#ifndef MXUNIT_SRC_PLATFORM_FILE_H_
#define MXUNIT_SRC_PLATFORM_FILE_H_

#include <cstdio>

#include "mxunit/types.h"

namespace MorvexUNIT::platform {

// Opens the NUL-terminated `path` with the C runtime `mode` ("rb", "ab",
// ...). Returns null when the path is null or empty, cannot be converted, or
// the file cannot be opened. Off Windows the stream is opened close-on-exec,
// and running out of memory for the converted path throws std::bad_alloc (so
// that a caller can tell it from a file that is not there).
std::FILE* OpenFile(const MXWCHAR* path, const char* mode);

}  // namespace MorvexUNIT::platform

#endif  // MXUNIT_SRC_PLATFORM_FILE_H_
