// Replacing a file: normally atomically, the new content going to a
// temporary file beside the target, which is flushed to the disk and renamed
// over the target only when every write succeeded, so that a failed save
// leaves the old file byte for byte as it was and no temporary file behind.
// Where a replacement would change what the file is, the file is written in
// place instead; that path cannot keep the old content when it fails midway.
#ifndef MXUNIT_SRC_PLATFORM_SAVEFILE_H_
#define MXUNIT_SRC_PLATFORM_SAVEFILE_H_

#include <cstdio>
#include <memory>

#include "mxunit/types.h"

namespace MorvexUNIT::platform {

// One save of one file. Not safe for concurrent use; two saves of one file
// at once each succeed or fail whole, and the last rename wins.
//
// A file that this process may not write is refused, as opening it for
// writing would be, although replacing it only needs the folder's
// permission.
//
// POSIX: a symbolic link at the path is followed (at most 32 links; more
// fail with errno ELOOP) so that the file it names is replaced and the link
// stays. The temporary file is made beside the target, named
// ".<base name>.<six random characters>.tmp" with the base name shortened
// so that the whole name fits the folder's NAME_MAX, so a file left by a
// killed save is recognisable. It gets the old file's owner, group and
// permission bits (0666 less the umask for a new file); fflush, ferror,
// fsync and fclose are checked, the file is renamed over the target, and the
// folder is synced (an error there is ignored). The target is written in
// place instead when the replacement would lose what the file is: its owner
// or group cannot be given to the temporary file (a process that is neither
// root nor, for the group, a member of it), it has more than one hard link,
// it is not a regular file (a device, a pipe), or the folder refuses the
// temporary file (EACCES, EPERM) while the file itself is writable. In place,
// the stream writes over the old bytes from the start and Commit cuts the
// file to the written length and syncs it (regular files), every step
// checked; a save that fails midway leaves a mix of old and new bytes.
// Extended attributes and ACLs of a replaced file are not carried over.
//
// Windows: the temporary file beside the target (".<base name>.<random>.tmp",
// with a "\\?\" long path where the name would pass MAX_PATH) takes the
// target's hidden, system and archive attributes; a read-only target is
// refused. It is flushed with FlushFileBuffers and moved over the target
// with MoveFileExW (MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH),
// retried a few times while the target is locked (ERROR_ACCESS_DENIED,
// ERROR_SHARING_VIOLATION). When the move keeps failing, or the target has
// more than one hard link, the content is copied into the target in place
// (which works while another program holds it open without delete sharing),
// with the same caveat as above.
class SaveFile {
 public:
  SaveFile() noexcept;
  SaveFile(const SaveFile&) = delete;
  SaveFile& operator=(const SaveFile&) = delete;
  // Abandons a save that was not committed: closes and removes the
  // temporary file.
  ~SaveFile();

  // Starts replacing the file at `path` (NUL-terminated, not empty). False,
  // with errno set on POSIX, when the path cannot be converted or resolved,
  // the file may not be written, or neither a temporary file nor the file
  // itself can be opened, also when memory runs out.
  bool Open(const MXWCHAR* path) noexcept;

  // The stream to write the new content to ("w+b"); valid after Open until
  // Commit.
  std::FILE* stream() const noexcept;

  // Makes what was written the content of the file. False when anything
  // failed: with a temporary file the old file is untouched and the
  // temporary file removed; in place the file may hold part of the new
  // content.
  bool Commit() noexcept;

 private:
  struct State;
  std::unique_ptr<State> m_state;
};

}  // namespace MorvexUNIT::platform

#endif  // MXUNIT_SRC_PLATFORM_SAVEFILE_H_
