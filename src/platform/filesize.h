// The size of an open file, with 64-bit offsets on every platform.
#ifndef MXUNIT_SRC_PLATFORM_FILESIZE_H_
#define MXUNIT_SRC_PLATFORM_FILESIZE_H_

#include <cstdint>
#include <cstdio>

namespace MorvexUNIT::platform {

// Stores the size of `file` in `size` and leaves the file positioned at its
// start. False when the size cannot be found (the file cannot seek).
bool FileSize(std::FILE* file, std::uint64_t& size) noexcept;

}  // namespace MorvexUNIT::platform

#endif  // MXUNIT_SRC_PLATFORM_FILESIZE_H_
