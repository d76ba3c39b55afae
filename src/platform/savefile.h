// Saving and loading files so that nothing can tear them or redirect them:
// the save of one file (SaveFile), the read of a file as the last save left
// it (LoadSource), and the lock of an edit that reads, changes and saves one
// file (EditLock, for mxcfg).
//
// A save normally writes a temporary file beside the target, syncs it and
// renames it over the target, so that a failed or interrupted save leaves
// the old file as it was. Where a replacement would change what the file is
// (its hard links, an owner that it cannot be given, a device) the target is
// overwritten in place instead, and then through a journal (see
// platform/journal.h): the old content is copied beside the file and synced
// before the first byte of the file changes, so the file can always be made
// whole again. Saves and loads of one file meet at a kernel lock on the file
// itself: an in-place save holds it exclusively while it overwrites, and a
// load shares it while it reads and rolls back a journal that no save holds
// (a "hot" one), so a load sees the old document or the new one, never a mix.
//
// Paths are resolved once, when a save or load begins: the symbolic links on
// the way are followed by the library itself, and from then on it works in
// the folder it reached and checks that the name still names the same file
// (device and inode; volume serial number and file index on Windows) before
// it renames or overwrites anything.
#ifndef MXUNIT_SRC_PLATFORM_SAVEFILE_H_
#define MXUNIT_SRC_PLATFORM_SAVEFILE_H_

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "mxunit/types.h"
#include "platform/inputfile.h"

namespace MorvexUNIT::platform {

// errno of a save whose path no longer names the file it began with, or the
// file the caller expected.
constexpr int kFileReplaced = ECANCELED;

// What a file is, whatever path reaches it.
struct FileIdentity {
  bool exists = false;
  std::uint64_t volume = 0;  // device; volume serial number on Windows
  std::uint64_t index = 0;   // inode; file index on Windows

  bool operator==(const FileIdentity& other) const {
    return exists == other.exists && (!exists || (volume == other.volume && index == other.index));
  }
  bool operator!=(const FileIdentity& other) const { return !(*this == other); }
};

// One save of one file. Not safe for concurrent use.
//
// POSIX: the path is resolved component by component, following symbolic
// links (at most 32; more fail with errno ELOOP) so that the file a link
// names is saved and the link stays. In a sticky folder that anyone may write
// (such as /tmp) a link is followed only when it belongs to this process's
// user or to the folder's owner (as the kernel's protected_symlinks rule
// does); another link fails with errno EACCES. The temporary file is made in
// the folder reached, named ".<base name>.<six random characters>.tmp" with
// the base name shortened so that the whole name fits the folder's NAME_MAX.
// It gets the old file's owner, group and permission bits (0666 less the
// umask for a new file); every write, the flush and fsync are checked, the
// name is checked to still name the file the save began with, the temporary
// file is renamed over it and the folder is synced. The target is written in
// place instead when the replacement would lose what the file is: its owner
// or group cannot be given to the temporary file (a process that is neither
// root nor, for the group, a member of it), it has more than one hard link,
// it is not a regular file (a device, a pipe), or the folder refuses the
// temporary file (EACCES, EPERM) while the file itself is writable.
//
// In place, the new content first goes to an anonymous memory file; Commit
// then takes the file's lock, rolls back a hot journal, writes the journal
// ".<base name>.journal" beside the file (where the folder refuses new files:
// "/var/tmp/.mxunit-<device>-<inode>.journal", in hex) and syncs it and its
// folder, reserves the new length (posix_fallocate, so that a full disk fails
// here), overwrites the file, cuts it to the new length, syncs it and removes
// the journal. A failure after the journal was written copies the old
// content back. A device or pipe gets the bytes as they are, with no journal.
// Extended attributes and ACLs of a replaced file are not carried over.
//
// Windows: the temporary file beside the target (".<base name>.<random>.tmp",
// with a "\\?\" long path where the name would pass MAX_PATH) takes the
// target's hidden, system and archive attributes; a read-only target is
// refused. A symbolic link or junction at the path is resolved to the file
// it names (GetFinalPathNameByHandleW) and that file is saved; a link whose
// target is missing is refused, and other reparse points are saved as files.
// The temporary file is flushed with FlushFileBuffers and, once the path is
// checked to still name the same file, moved over the target with MoveFileExW
// (MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH), retried a few times
// while the target is locked (ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION).
// When the move keeps failing, or the target has more than one hard link,
// the content is copied into the target in place (which works while another
// program holds it open without delete sharing), through the journal
// ".<base name>.journal" as above, the new length reserved with
// SetFileInformationByHandle (FileAllocationInfo).
class SaveFile {
 public:
  SaveFile() noexcept;
  SaveFile(const SaveFile&) = delete;
  SaveFile& operator=(const SaveFile&) = delete;
  // Abandons a save that was not committed: closes and removes what it made.
  ~SaveFile();

  // Starts saving the file at `path` (NUL-terminated, not empty). When
  // `expected` is given, the path must name that file (or, when it says the
  // file does not exist, nothing). False, with errno set, when the path
  // cannot be converted or resolved, names another file than expected
  // (kFileReplaced), the file may not be written, or no file to write the new
  // content to can be made; ENOMEM when memory runs out.
  bool Open(const MXWCHAR* path, const FileIdentity* expected = nullptr) noexcept;

  // The stream to write the new content to: an empty file of its own
  // ("w+b"), whose bytes become the file's content; valid after Open until
  // Commit.
  std::FILE* stream() const noexcept;

  // Makes what was written the content of the file. False, with errno set,
  // when anything failed; the file then holds its old content (except a
  // device or pipe, which may have had part of the new one), and nothing
  // made by the save is left, except a journal that could not be copied
  // back, which the next load of the file copies back.
  bool Commit() noexcept;

 private:
  struct State;
  std::unique_ptr<State> m_state;
};

// What the load of a file found of an in-place save that did not finish.
enum class Leftover {
  kNone,
  kRolledBack,       // a hot journal: its old content was copied back into the file, the journal removed
  kReadFromJournal,  // a hot journal this process may not copy back: the old content was read from it
  kIncomplete,       // a journal whose save stopped before it changed the file: removed
  kStale,            // a journal of a file that this path named before: removed
  kUntrusted,        // a journal made by another user in a shared folder: not used, left as it is
};

// The content of a regular file as the last complete save left it, read
// under the file's lock (held until destruction), after a hot journal was
// rolled back. A journal beside the file, or for a file whose folder refuses
// new files in /var/tmp, is used only when it is whole, was made for this
// very file (device, inode and, where the file system keeps one, creation
// time; volume and file index on Windows) and is a plain file of one link
// that belongs to root, to this process's user or to the file's owner (on
// POSIX). Not safe for concurrent use.
class LoadSource {
 public:
  LoadSource() noexcept;
  LoadSource(const LoadSource&) = delete;
  LoadSource& operator=(const LoadSource&) = delete;
  ~LoadSource();

  // Opens the file at `path` (NUL-terminated). False with errno set when it
  // cannot be resolved or opened (ENOENT: no such file), is not a regular
  // file (then notRegular() is true; a FIFO is not waited for), holds a hot
  // journal that cannot be read, or memory runs out (ENOMEM).
  bool Open(const MXWCHAR* path) noexcept;

  bool notRegular() const noexcept { return m_notRegular; }
  // The content, read from its start; open after a successful Open.
  InputFile& content() noexcept { return m_content; }
  // The length of the content, known before the first read.
  std::uint64_t size() const noexcept { return m_size; }
  // The file that was read.
  const FileIdentity& identity() const noexcept { return m_identity; }
  // What was found of an interrupted save, and the journal's path; also
  // after a failed Open.
  Leftover leftover() const noexcept { return m_leftover; }
  const MXString& journal() const noexcept { return m_journal; }

  // Closes the content and lets go of the file's lock (the destructor does
  // too).
  void Close() noexcept;

 private:
  struct State;
  InputFile m_content;             // holds the file's lock (POSIX) unless the state does
  std::unique_ptr<State> m_state;  // the file's lock (Windows, or after a roll-back)
  bool m_notRegular = false;
  std::uint64_t m_size = 0;
  FileIdentity m_identity;
  Leftover m_leftover = Leftover::kNone;
  MXString m_journal;
};

// The names of the temporary files beside the file at `path` that saves
// left behind (a save killed before its rename), for reports. Empty when
// there are none or the folder cannot be listed.
std::vector<MXString> LeftoverTemporaryFiles(const MXWCHAR* path);

// The lock of one edit of one file (read, change, save), for programs such as
// mxcfg; the library's own saves do not take it. It is a lock file beside the
// file the path resolves to (links followed as by SaveFile), named "<base
// name>.lock" (shortened with a hash of the name where it would pass NAME_MAX),
// held by the kernel: a lock of its open file description (fcntl F_OFD_SETLK,
// POSIX), or the file opened with only read sharing (so that others may read
// who holds it) and FILE_FLAG_DELETE_ON_CLOSE (Windows). A file system that
// keeps no such locks makes it hold nothing (POSIX). A holder that dies,
// however it dies, holds nothing, and the next edit takes the lock at once. The
// file's own inode (file index) is locked as well when it has more than one
// hard link, so that edits through two hard links of one file wait for each
// other. The lock file records the holder's process id, host and start time,
// and is removed on release. One lock object per edit; for one thread.
class EditLock {
 public:
  enum Result { kTaken, kBusy, kFailed };
  struct Holder {
    long pid = 0;                // 0: not known (the holder had not written it yet)
    MXString host;               // empty: not known
    std::int64_t startedMs = 0;  // milliseconds since 1970
  };

  EditLock() noexcept;
  EditLock(const EditLock&) = delete;
  EditLock& operator=(const EditLock&) = delete;
  ~EditLock();

  // Takes the lock of the file at `path` without waiting: kTaken, kBusy
  // (holder() says who holds it), or kFailed with errno set (the path
  // cannot be resolved, the lock file cannot be made).
  Result TryTake(const MXWCHAR* path) noexcept;

  // Releases a lock that is held: removes the lock file, then lets go.
  void Release() noexcept;

  // Removes the lock file of a held lock; safe to call from a signal
  // handler (POSIX) or a console control handler (Windows). The kernel
  // lets go of the lock when the process ends.
  void RemoveInSignal() noexcept;

  // The path of the lock file, once TryTake has resolved it.
  const MXString& path() const noexcept { return m_path; }
  // Who held the lock when TryTake returned kBusy.
  const Holder& holder() const noexcept { return m_holder; }

 private:
  struct State;
  std::unique_ptr<State> m_state;
  MXString m_path;
  Holder m_holder;
};

}  // namespace MorvexUNIT::platform

#endif  // MXUNIT_SRC_PLATFORM_SAVEFILE_H_
