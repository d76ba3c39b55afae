// Reading a file by wide path through the system's own calls, with no stream
// object in between: a small file is read with four of them (open, size,
// read, close).
#ifndef MXUNIT_SRC_PLATFORM_INPUTFILE_H_
#define MXUNIT_SRC_PLATFORM_INPUTFILE_H_

#include <cstddef>
#include <cstdint>

#include "mxunit/types.h"

namespace MorvexUNIT::platform {

// One open file, closed by the destructor. Not safe for concurrent use.
class InputFile {
 public:
  InputFile() noexcept = default;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  // Opens the NUL-terminated `path` for reading (Windows: shared for reading
  // and writing, as the C runtime opens files). False when the path is null
  // or empty, cannot be converted, or the file cannot be opened; then errno
  // is ENOENT when there is no such file (and something else when the file
  // could not be opened for another reason). Off Windows the descriptor is
  // close-on-exec, and running out of memory for the converted path throws
  // std::bad_alloc (so that a caller can tell it from a file that is not
  // there).
  bool Open(const MXWCHAR* path);

  // The size of the open file, with 64-bit sizes on every platform. False
  // when it cannot be found or the file is not a regular file (a pipe or a
  // device has no size to read).
  bool Size(std::uint64_t& size) noexcept;

  // Reads up to `size` bytes into `buffer` (a short count only at the end of
  // the file); 0 at the end, -1 on a read error.
  std::ptrdiff_t Read(void* buffer, std::size_t size) noexcept;

  // Closes the file (the destructor does too).
  void Close() noexcept;

  // Takes the open descriptor (on Windows the handle) `file`, whose reads
  // start where it stands, in place of the file held.
  void Adopt(std::intptr_t file) noexcept {
    Close();
    m_file = file;
  }

 private:
  std::intptr_t m_file = -1;  // the descriptor, or the handle; -1 when none is open
};

}  // namespace MorvexUNIT::platform

#endif  // MXUNIT_SRC_PLATFORM_INPUTFILE_H_
