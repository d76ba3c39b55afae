// Replacing a file atomically: the new content goes to a temporary file
// beside the target, which is flushed to the disk and renamed over the
// target only when every write succeeded. A failed save leaves the old file
// byte for byte as it was and no temporary file behind.
#ifndef MXUNIT_SRC_PLATFORM_SAVEFILE_H_
#define MXUNIT_SRC_PLATFORM_SAVEFILE_H_

#include <cstdio>
#include <memory>

#include "mxunit/platform.h"

namespace MorvexUNIT::platform {

// One save of one file. Not safe for concurrent use; two saves of one file
// at once each succeed or fail whole, and the last rename wins.
//
// A file that this process may not write is refused, as opening it for
// writing would be, although replacing it only needs the folder's
// permission.
//
// POSIX: a symbolic link at the path is followed (at most 32 links) so that
// the file it names is replaced and the link stays; the temporary file is
// made with mkostemp in the target's folder and gets the old file's
// permission bits, or 0666 less the umask for a new file; fflush, ferror,
// fsync and fclose are checked, the file is renamed over the target, and the
// folder is synced (an error there is ignored). A path naming an existing
// file that is not a regular file (a device, a pipe) is written in place,
// with flush and close checked.
//
// Windows: the temporary file beside the target is flushed with
// FlushFileBuffers and moved over the target with MoveFileExW
// (MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH), retried a few times
// while the target is locked (ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION).
class SaveFile {
 public:
  SaveFile() noexcept;
  SaveFile(const SaveFile&) = delete;
  SaveFile& operator=(const SaveFile&) = delete;
  // Abandons a save that was not committed: closes and removes the
  // temporary file.
  ~SaveFile();

  // Starts replacing the file at `path` (NUL-terminated, not empty). False
  // when the path cannot be converted or resolved or the temporary file
  // cannot be made.
  bool Open(const MXWCHAR* path) noexcept;

  // The stream to write the new content to ("w+b"); valid after Open until
  // Commit.
  std::FILE* stream() const noexcept;

  // Makes what was written the content of the file. False, with the old
  // file untouched and the temporary file removed, when anything failed.
  bool Commit() noexcept;

 private:
  struct State;
  std::unique_ptr<State> m_state;
};

}  // namespace MorvexUNIT::platform

#endif  // MXUNIT_SRC_PLATFORM_SAVEFILE_H_
