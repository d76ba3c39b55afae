// Saves, loads and edit locks on POSIX (Linux): paths resolved once by the
// library itself, a temporary file renamed over the target, in-place writes
// through a journal, and open file description locks (F_OFD_SETLK) on a byte
// far beyond any content where saves, loads and edits meet. See
// platform/savefile.h.
#include "platform/savefile.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/holder.h"
#include "platform/journal.h"
#include "platform/owned.h"
#include "platform/text.h"

namespace MorvexUNIT::platform {

namespace {

constexpr int kMaxLinks = 32;
// The longest file name a folder takes where fpathconf says nothing.
constexpr long kDefaultNameMax = NAME_MAX;
// The byte on which saves and loads of a file meet, and the one an edit
// holds; far beyond any content, so that applications' own locks of the
// content never meet them. Locks of open file descriptions belong to the
// descriptor, so that closing another descriptor of the file elsewhere in
// the process never drops them.
constexpr off_t kSaveLockByte = off_t{1} << 62;
constexpr off_t kEditLockByte = kSaveLockByte + 1;
// Where a journal goes when the file's own folder refuses new files: a
// folder that outlives a reboot, as a journal must.
constexpr char kSharedJournalFolder[] = "/var/tmp";
// Names beside the target: ".<base>.<random>.tmp", ".<base>.journal" and
// "<base>.lock".
constexpr char kHiddenPrefix[] = ".";
constexpr char kTempTail[] = ".tmp";
constexpr int kTempRandomChars = 6;
constexpr char kJournalTail[] = ".journal";
constexpr char kLockTail[] = ".lock";
constexpr int kNameAttempts = 100;
// How often a lock file removed by its last holder under our hands is
// opened again before the lock counts as busy.
constexpr int kLockAttempts = 10;

// ---- descriptors and errors ------------------------------------------------

// A file descriptor, closed keeping errno.
struct FdTraits {
  using Type = int;
  static int None() { return -1; }
  static void Close(int fd) {
    const int saved = errno;
    close(fd);
    errno = saved;
  }
};
using Fd = Owned<FdTraits>;

// Restores errno when it goes, so that cleanup does not hide the error.
class KeepErrno {
 public:
  KeepErrno() = default;
  KeepErrno(const KeepErrno&) = delete;
  KeepErrno& operator=(const KeepErrno&) = delete;
  ~KeepErrno() { errno = m_saved; }

 private:
  int m_saved = errno;
};

// Positioned reads and writes, the File of platform/journal.h.
struct PositionedFile {
  int fd;
  bool Read(std::uint64_t offset, void* data, std::size_t size, std::size_t& got) const {
    for (;;) {
      const ssize_t n = pread(fd, data, size, static_cast<off_t>(offset));
      if (n >= 0) {
        got = static_cast<std::size_t>(n);
        return true;
      }
      if (errno != EINTR) return false;
    }
  }
  bool Write(std::uint64_t offset, const void* data, std::size_t size) const {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
      const ssize_t n = pwrite(fd, bytes, size, static_cast<off_t>(offset));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        if (n == 0) errno = EIO;
        return false;
      }
      bytes += n;
      offset += static_cast<std::uint64_t>(n);
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }
};

// Writes in order whatever the offset says: a device or a pipe.
struct SequentialFile {
  int fd;
  bool Write(std::uint64_t /*offset*/, const void* data, std::size_t size) const {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
      const ssize_t n = write(fd, bytes, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        if (n == 0) errno = EIO;
        return false;
      }
      bytes += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }
};

bool Sync(int fd) {
  while (fsync(fd) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

// Syncs a folder so that a name made or removed in it lasts. A folder that
// could only be opened as a path (no read permission) cannot be synced.
void SyncFolder(int folder) { (void)fsync(folder); }

// ---- names beside a file ---------------------------------------------------

long NameMax(int folder) {
  const long max = fpathconf(folder, _PC_NAME_MAX);
  return max > 0 ? max : kDefaultNameMax;
}

// "<prefix><base><tail>", the base name shortened (never inside a UTF-8
// sequence) so that the whole fits `nameMax` bytes. With `mark`, a shortened
// name also carries "." and eight hex digits of a hash of the whole base
// name before the tail, so that long names that share their start do not
// share it.
std::string BesideName(const std::string& base, long nameMax, const char* prefix, const std::string& tail, bool mark) {
  constexpr std::size_t kMarkLength = 9;
  const std::size_t limit = static_cast<std::size_t>(nameMax);
  const std::size_t fixed = std::strlen(prefix) + tail.size();
  if (fixed + base.size() <= limit) return prefix + base + tail;
  const std::size_t extra = fixed + (mark ? kMarkLength : 0);
  std::size_t cut = limit > extra ? limit - extra : 0;
  while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) --cut;
  std::string name = prefix + base.substr(0, cut);
  if (mark) {
    journal::Checksum sum;
    sum.Add(base.data(), base.size());
    char hash[kMarkLength + 1];
    std::snprintf(hash, sizeof hash, ".%08" PRIx32, static_cast<std::uint32_t>(sum.value() ^ (sum.value() >> 32)));
    name += hash;
  }
  return name + tail;
}

// Characters of random names, from the kernel's random source where it gives
// them at once.
void RandomCharacters(char* out, int count) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  constexpr unsigned kAlphabetSize = sizeof kAlphabet - 1;
  unsigned char bytes[16];
  if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    static unsigned counter = 0;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::uint64_t mix = static_cast<std::uint64_t>(now.tv_nsec) ^ (static_cast<std::uint64_t>(getpid()) << 32) ^
                        (static_cast<std::uint64_t>(++counter) * 0x9E3779B97F4A7C15ull);
    for (unsigned char& byte : bytes) {
      mix = mix * 6364136223846793005ull + 1442695040888963407ull;
      byte = static_cast<unsigned char>(mix >> 56);
    }
  }
  for (int i = 0; i < count; ++i) out[i] = kAlphabet[bytes[i % sizeof bytes] % kAlphabetSize];
}

// ---- resolution ------------------------------------------------------------

// Whether links are refused (a save, an edit) or only noted (a load) where
// the sticky-folder rule would not follow them.
enum class Follow { kSave, kLoad };

// Where a path leads: an open folder and a name in it that is not a link.
struct Location {
  Fd folder;         // readable where it may be read, else opened as a path
  std::string name;  // the file's name in the folder
  std::string path;  // the whole resolved path, for messages
  bool exists = false;
  struct stat info {};         // of the name, never a link
  bool untrustedLink = false;  // kLoad: a link that a save would refuse was followed
};

// A sticky folder that anyone may write, where a link may have been planted
// by another user.
bool SharedSticky(const struct stat& folder) {
  return (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
}

// Whether the last component of `text` names a folder ("x/", "x/.", "..").
bool NamesFolder(const std::string& text) {
  if (text.empty() || text.back() == '/') return true;
  const std::size_t slash = text.rfind('/');
  const std::string last = slash == std::string::npos ? text : text.substr(slash + 1);
  return last == "." || last == "..";
}

// Pushes the components of `text` so that the first is taken next.
void PushComponents(const std::string& text, std::vector<std::string>& pending) {
  std::vector<std::string> parts;
  for (std::size_t at = 0; at <= text.size();) {
    std::size_t end = text.find('/', at);
    if (end == std::string::npos) end = text.size();
    if (end > at && text.compare(at, end - at, ".") != 0) parts.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  pending.insert(pending.end(), parts.rbegin(), parts.rend());
}

bool ReadLink(int folder, const std::string& name, const struct stat& info, std::string& target) {
  target.assign(info.st_size > 0 ? static_cast<std::size_t>(info.st_size) + 1 : 256, '\0');
  ssize_t n;
  while ((n = readlinkat(folder, name.c_str(), target.data(), target.size())) >= static_cast<ssize_t>(target.size())) {
    target.resize(2 * target.size());
  }
  if (n < 0) return false;
  if (n == 0) {
    errno = ENOENT;
    return false;
  }
  target.resize(static_cast<std::size_t>(n));
  return true;
}

// Walks `path` one component at a time from the root or the working folder,
// following links (see SaveFile), to the folder that holds what it names.
// False with errno set when a component is missing or not a folder, a link
// cannot be read or may not be followed, there are too many links, or the
// path names a folder (EISDIR). Throws std::bad_alloc.
bool Resolve(const std::string& path, Follow mode, Location& out) {
  if (path.empty()) {
    errno = ENOENT;
    return false;
  }
  if (NamesFolder(path)) {
    errno = EISDIR;
    return false;
  }
  bool absolute = path[0] == '/';
  Fd at(open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!at) return false;
  std::vector<std::string> pending;
  std::vector<std::string> walked;
  PushComponents(path, pending);
  int links = 0;
  while (!pending.empty()) {
    const std::string name = std::move(pending.back());
    pending.pop_back();
    const bool last = pending.empty();
    if (name == "..") {  // never last: such a path names a folder
      Fd up(openat(at.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
      if (!up) return false;
      at = std::move(up);
      if (!walked.empty() && walked.back() != "..") {
        walked.pop_back();
      } else if (!absolute) {
        walked.push_back(name);
      }
      continue;
    }
    struct stat info {};
    if (fstatat(at.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT || !last) return false;
      out.exists = false;
      out.name = name;
      break;
    }
    if (S_ISLNK(info.st_mode)) {
      if (++links > kMaxLinks) {
        errno = ELOOP;
        return false;
      }
      struct stat folder {};
      if (fstat(at.get(), &folder) != 0) return false;
      if (SharedSticky(folder) && info.st_uid != geteuid() && info.st_uid != folder.st_uid) {
        if (mode == Follow::kSave) {
          errno = EACCES;
          return false;
        }
        out.untrustedLink = true;
      }
      std::string target;
      if (!ReadLink(at.get(), name, info, target)) return false;
      if (last && NamesFolder(target)) {
        errno = EISDIR;
        return false;
      }
      if (target[0] == '/') {
        at = Fd(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!at) return false;
        walked.clear();
        absolute = true;
      }
      PushComponents(target, pending);
      continue;
    }
    if (!last) {
      Fd next(openat(at.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!next) return false;
      at = std::move(next);
      walked.push_back(name);
      continue;
    }
    if (S_ISDIR(info.st_mode)) {
      errno = EISDIR;
      return false;
    }
    out.exists = true;
    out.info = info;
    out.name = name;
  }
  Fd readable(openat(at.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  out.folder = readable ? std::move(readable) : std::move(at);
  out.path = absolute ? "/" : "";
  for (const std::string& part : walked) out.path += part + "/";
  out.path += out.name;
  return true;
}

FileIdentity IdentityOf(const struct stat& info) {
  return {true, static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

// The creation time of the open file in nanoseconds, or 0 where the file
// system keeps none.
std::uint64_t CreatedOf(int fd) {
  struct statx info {};
  if (statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &info) != 0 || (info.stx_mask & STATX_BTIME) == 0) return 0;
  return static_cast<std::uint64_t>(info.stx_btime.tv_sec) * 1000000000u + info.stx_btime.tv_nsec;
}

// Whether the name at `loc` still names `identity` (or still nothing).
bool StillNames(const Location& loc, const FileIdentity& identity) {
  struct stat now {};
  if (fstatat(loc.folder.get(), loc.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT && !identity.exists;
  }
  return IdentityOf(now) == identity;
}

// The name of `loc` within the folder's path, for messages.
std::string Beside(const Location& loc, const std::string& name) {
  const std::size_t slash = loc.path.rfind('/');
  return (slash == std::string::npos ? std::string() : loc.path.substr(0, slash + 1)) + name;
}

MXString Wide(const std::string& bytes) {
  MXString text(bytes.size(), 0);
  const std::ptrdiff_t n = AnsiToWide(bytes.data(), bytes.size(), text.data());
  text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return text;
}

// ---- locks -----------------------------------------------------------------

// Sets the lock of `fd` on `byte` to `type` (F_RDLCK, F_WRLCK, F_UNLCK),
// waiting for other holders when `wait`. True also where the file system
// keeps no such locks (nothing is held then); false with errno set (EAGAIN:
// held elsewhere, without `wait`).
bool SetLock(int fd, off_t byte, short type, bool wait) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = byte;
  lock.l_len = 1;
  for (;;) {
    if (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock) == 0) return true;
    if (errno == EINTR) continue;
    return errno == EINVAL || errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOSYS;
  }
}

// ---- journals --------------------------------------------------------------

// A journal's file, its folder and its name there.
struct Journal {
  Fd folder;
  std::string name;
  std::string path;  // for messages
  Fd fd;
  struct stat info {};
};

std::string SharedJournalName(const struct stat& target) {
  char name[64];
  std::snprintf(name, sizeof name, ".mxunit-%" PRIx64 "-%" PRIx64 "%s", static_cast<std::uint64_t>(target.st_dev),
                static_cast<std::uint64_t>(target.st_ino), kJournalTail);
  return name;
}

bool OpenSharedFolder(Journal& journal, const struct stat& target) {
  journal.folder = Fd(open(kSharedJournalFolder, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  journal.name = SharedJournalName(target);
  journal.path = std::string(kSharedJournalFolder) + "/" + journal.name;
  return static_cast<bool>(journal.folder);
}

std::string JournalName(const Location& loc) {
  return BesideName(loc.name, NameMax(loc.folder.get()), kHiddenPrefix, kJournalTail, true);
}

bool BesideFolder(Journal& journal, const Location& loc) {
  journal.folder = Fd(fcntl(loc.folder.get(), F_DUPFD_CLOEXEC, 0));
  journal.name = JournalName(loc);
  journal.path = Beside(loc, journal.name);
  return static_cast<bool>(journal.folder);
}

// Opens a journal of the file at `loc`: beside it, else in the shared
// folder. False with errno ENOENT when there is none.
bool FindJournal(const Location& loc, const struct stat& target, Journal& journal) {
  for (int place = 0; place < 2; ++place) {
    if (place == 0 ? !BesideFolder(journal, loc) : !OpenSharedFolder(journal, target)) continue;
    journal.fd = Fd(openat(journal.folder.get(), journal.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (journal.fd) return fstat(journal.fd.get(), &journal.info) == 0;
    if (errno != ENOENT) {
      // A link where a journal would be is no journal: the library never
      // makes one.
      if (errno == ELOOP) continue;
      return false;
    }
  }
  errno = ENOENT;
  return false;
}

// Whether a journal may be used for `target`: a regular file with one link,
// made by root, this process's user or the file's owner.
bool Trusted(const Journal& journal, const struct stat& target) {
  const uid_t owner = journal.info.st_uid;
  return S_ISREG(journal.info.st_mode) && journal.info.st_nlink == 1 &&
         (owner == 0 || owner == geteuid() || owner == target.st_uid);
}

void RemoveJournal(Journal& journal) {
  (void)unlinkat(journal.folder.get(), journal.name.c_str(), 0);
  SyncFolder(journal.folder.get());
  journal.fd.reset();
}

// A journal found for a file, and what it means.
struct Found {
  Leftover what = Leftover::kNone;
  bool hot = false;  // whole and for this file: its content is to be copied back
  Journal journal;
  journal::Header header;
};

// Looks for a journal of the open file `fd` (`info`, at `loc`) while the
// file's save lock is held, so that no save holds the journal: removes one
// that is incomplete or for another file, leaves an untrusted one, and marks
// a hot one. False with errno set when a journal cannot be read (or memory
// runs out).
bool Examine(const Location& loc, int fd, const struct stat& info, Found& found) {
  if (!FindJournal(loc, info, found.journal)) return errno == ENOENT;
  if (!Trusted(found.journal, info)) {
    found.what = Leftover::kUntrusted;
    return true;
  }
  PositionedFile file{found.journal.fd.get()};
  const journal::Header self{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                             CreatedOf(fd), 0};
  if (!journal::Judge(file, static_cast<std::uint64_t>(found.journal.info.st_size), self, found.header, found.what)) {
    return false;
  }
  found.hot = found.what == Leftover::kRolledBack;
  if (!found.hot) RemoveJournal(found.journal);
  return true;
}

// Copies a hot journal's content back into `rw` (the file, its save lock
// held exclusively), cuts and syncs the file, and removes the journal.
bool RollBack(Found& found, int rw, char* buffer) {
  PositionedFile journalFile{found.journal.fd.get()};
  PositionedFile target{rw};
  if (!journal::CopyBack(journalFile, target, found.header, buffer) ||
      ftruncate(rw, static_cast<off_t>(found.header.size)) != 0 || !Sync(rw)) {
    return false;
  }
  RemoveJournal(found.journal);
  return true;
}

// Makes, writes and syncs the journal of the file `target` (`info`, at
// `loc`): beside the file, or where its folder refuses new files in the
// shared folder. False with errno set, nothing left behind.
bool MakeJournal(const Location& loc, int target, const struct stat& info, char* buffer, Journal& journal) {
  constexpr int kCreate = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  constexpr mode_t kPrivate = 0600;
  if (!BesideFolder(journal, loc)) return false;
  journal.fd = Fd(openat(journal.folder.get(), journal.name.c_str(), kCreate, kPrivate));
  if (!journal.fd && (errno == EACCES || errno == EPERM || errno == EROFS)) {
    if (!OpenSharedFolder(journal, info)) return false;
    journal.fd = Fd(openat(journal.folder.get(), journal.name.c_str(), kCreate, kPrivate));
  }
  if (!journal.fd) return false;
  // Readable by those who may read the file (its group where this process
  // may give it, its read bits), written by no one else.
  mode_t mode = info.st_mode & 0444;
  if (fchown(journal.fd.get(), static_cast<uid_t>(-1), info.st_gid) != 0) mode &= ~static_cast<mode_t>(070);
  (void)fchmod(journal.fd.get(), mode | S_IRUSR | S_IWUSR);
  const journal::Header header{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                               CreatedOf(target), static_cast<std::uint64_t>(info.st_size)};
  PositionedFile journalFile{journal.fd.get()};
  PositionedFile targetFile{target};
  if (journal::Write(journalFile, targetFile, header, buffer) && Sync(journal.fd.get())) {
    SyncFolder(journal.folder.get());
    return true;
  }
  const KeepErrno keep;
  RemoveJournal(journal);
  return false;
}

// Reserves `size` bytes for the file, so that a full disk fails here rather
// than in the middle of the overwrite. True where the file system cannot
// reserve (nothing is reserved then).
bool Reserve(int fd, off_t size) {
  const int error = posix_fallocate(fd, 0, size);
  if (error == 0 || error == EOPNOTSUPP || error == EINVAL) return true;
  errno = error;
  return false;
}

// ---- new files -------------------------------------------------------------

// The process's umask, read without changing it (umask() would change it for
// every thread); 022 when the kernel does not report it.
mode_t CurrentUmask() {
  mode_t mask = 022;
  if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr) {
      if (std::strncmp(line, "Umask:", 6) == 0) {
        mask = static_cast<mode_t>(std::strtoul(line + 6, nullptr, 8)) & 0777;
        break;
      }
    }
    std::fclose(status);
  }
  return mask;
}

// Gives the new file `fd` the owner, group and permission bits of the old
// file `old`. False when the owner or group cannot be given (the process is
// neither root nor, for the group, a member); the permission bits are best
// effort, as some file systems keep none.
bool KeepIdentity(int fd, const struct stat& old) {
  struct stat made {};
  if (fstat(fd, &made) != 0) return false;
  if (made.st_uid != old.st_uid || made.st_gid != old.st_gid) {
    if (fchown(fd, made.st_uid != old.st_uid ? old.st_uid : static_cast<uid_t>(-1),
               made.st_gid != old.st_gid ? old.st_gid : static_cast<gid_t>(-1)) != 0) {
      return false;
    }
  }
  // After fchown, which clears the set-user-ID and set-group-ID bits.
  (void)fchmod(fd, old.st_mode & 07777);
  return true;
}

// Makes the temporary file beside the target, `name` set to its name.
Fd MakeTemporary(const Location& loc, std::string& name) {
  const long nameMax = NameMax(loc.folder.get());
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string tail = "." + std::string(kTempRandomChars, 'X') + kTempTail;
    RandomCharacters(&tail[1], kTempRandomChars);
    name = BesideName(loc.name, nameMax, kHiddenPrefix, tail, false);
    Fd fd(openat(loc.folder.get(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd || errno != EEXIST) {
      if (!fd) name.clear();
      return fd;
    }
  }
  name.clear();
  return Fd();
}

// An empty file with no name, where the new content of an in-place save
// waits: in memory, or where that is not allowed an unnamed temporary file.
Fd MakeAnonymous() {
  Fd fd(memfd_create("mxunit-save", MFD_CLOEXEC));
  if (fd) return fd;
  std::FILE* file = std::tmpfile();
  if (file == nullptr) return Fd();
  fd = Fd(fcntl(fileno(file), F_DUPFD_CLOEXEC, 0));
  std::fclose(file);
  return fd;
}

// What a load's quick open found.
enum class Quick { kDone, kFailed, kFull };

// The common load, without walking the path: the file opened by the kernel,
// its lock taken and its size known, no link at the end of the path and no
// journal beside it or in the shared folder. kFailed with errno set when the
// file cannot be opened (`notRegular` for a FIFO, a device or a folder);
// kFull when the load needs the whole resolution (a link, a journal, a name
// too long for the folder). A journal cannot appear once the lock is held:
// a save makes one only while it holds the lock exclusively.
Quick OpenQuickly(const std::string& path, Fd& out, struct stat& info, bool& notRegular) {
  // Without blocking, so that a FIFO without a writer is refused at once (a
  // regular file reads the same either way); a link at the end of the path
  // takes the whole resolution.
  Fd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return errno == ENOENT || errno == EACCES || errno == ENOTDIR ? Quick::kFailed : Quick::kFull;
  // What the file holds is known once no in-place save writes it.
  if (!SetLock(fd.get(), kSaveLockByte, F_RDLCK, true) || fstat(fd.get(), &info) != 0) return Quick::kFailed;
  if (!S_ISREG(info.st_mode)) {
    notRegular = true;
    errno = EINVAL;
    return Quick::kFailed;
  }
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string beside = folder + kHiddenPrefix + path.substr(slash + 1) + kJournalTail;
  const std::string shared = std::string(kSharedJournalFolder) + "/" + SharedJournalName(info);
  for (const std::string* journal : {&beside, &shared}) {
    struct stat there {};
    if (lstat(journal->c_str(), &there) == 0 || errno != ENOENT) return Quick::kFull;
  }
  out = std::move(fd);
  return Quick::kDone;
}

}  // namespace

// ---- saves -----------------------------------------------------------------

struct SaveFile::State {
  enum class Mode { kReplace, kInPlace, kDirect };
  Mode mode = Mode::kReplace;
  Location location;
  FileIdentity identity;           // what the path named when the save began
  std::string temp;                // kReplace: the temporary file's name, while it exists
  std::string journalName;         // of a journal beside the file
  Fd target;                       // kInPlace, kDirect: the file itself
  std::unique_ptr<char[]> buffer;  // kInPlace, kDirect: for the copies, made in Open
  std::FILE* file = nullptr;       // where the new content is written

  bool CommitReplace();
  bool CommitInPlace();
  bool CommitDirect();
};

SaveFile::SaveFile() noexcept = default;

SaveFile::~SaveFile() {
  if (m_state == nullptr) return;
  const KeepErrno keep;
  if (m_state->file != nullptr) std::fclose(m_state->file);
  if (!m_state->temp.empty()) unlinkat(m_state->location.folder.get(), m_state->temp.c_str(), 0);
}

bool SaveFile::Open(const MXWCHAR* path, const FileIdentity* expected) noexcept {
  using Mode = State::Mode;
  try {
    auto state = std::make_unique<State>();
    const std::string bytes = ToAnsi(path, WideLength(path));
    if (bytes.empty()) {
      errno = EINVAL;
      return false;
    }
    Location& loc = state->location;
    if (!Resolve(bytes, Follow::kSave, loc)) return false;
    state->identity = loc.exists ? IdentityOf(loc.info) : FileIdentity{};
    state->journalName = JournalName(loc);
    if (expected != nullptr && *expected != state->identity) {
      errno = kFileReplaced;
      return false;
    }
    // A file this process may not write stays as it is, as it would when
    // opened for writing in place.
    if (loc.exists && faccessat(loc.folder.get(), loc.name.c_str(), W_OK, AT_EACCESS) != 0) return false;
    Fd stage;
    if (loc.exists && !S_ISREG(loc.info.st_mode)) {
      state->mode = Mode::kDirect;
    } else if (loc.exists && loc.info.st_nlink > 1) {
      state->mode = Mode::kInPlace;
    } else {
      stage = MakeTemporary(loc, state->temp);
      if (!stage) {
        // A folder closed to this process, holding a file open to it.
        if (!loc.exists || (errno != EACCES && errno != EPERM)) return false;
        state->mode = Mode::kInPlace;
      } else if (loc.exists && !KeepIdentity(stage.get(), loc.info)) {
        stage.reset();
        unlinkat(loc.folder.get(), state->temp.c_str(), 0);
        state->temp.clear();
        state->mode = Mode::kInPlace;
      } else if (!loc.exists) {
        (void)fchmod(stage.get(), 0666 & ~CurrentUmask());
      }
    }
    if (state->mode != Mode::kReplace) {
      state->target = Fd(openat(loc.folder.get(), loc.name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
      struct stat opened {};
      if (!state->target || fstat(state->target.get(), &opened) != 0) return false;
      if (IdentityOf(opened) != state->identity) {
        errno = kFileReplaced;
        return false;
      }
      stage = MakeAnonymous();
      if (!stage) return false;
      state->buffer.reset(new char[journal::kCopyBytes]);
    }
    m_state = std::move(state);  // from here on the destructor closes and removes what it made
    m_state->file = fdopen(stage.get(), "w+b");
    if (m_state->file == nullptr) return false;  // `stage` closes the file
    stage.release();
    return true;
  } catch (...) {  // only allocation failures can come here
    errno = ENOMEM;
    return false;
  }
}

std::FILE* SaveFile::stream() const noexcept { return m_state != nullptr ? m_state->file : nullptr; }

bool SaveFile::Commit() noexcept {
  if (m_state == nullptr || m_state->file == nullptr) return false;
  State& s = *m_state;
  bool ok = std::fflush(s.file) == 0 && std::ferror(s.file) == 0;
  if (ok && s.mode == State::Mode::kReplace) ok = Sync(fileno(s.file));
  if (!ok) return false;  // the destructor removes what was made
  switch (s.mode) {
    case State::Mode::kReplace:
      return s.CommitReplace();
    case State::Mode::kInPlace:
      try {
        ok = s.CommitInPlace();
      } catch (...) {  // memory ran out before the journal was made: the file is as it was
        errno = ENOMEM;
        ok = false;
      }
      break;
    case State::Mode::kDirect:
      ok = s.CommitDirect();
      break;
  }
  s.target.reset();  // lets go of the file's lock
  return ok;
}

bool SaveFile::State::CommitReplace() {
  const int closed = std::fclose(file);
  file = nullptr;
  if (closed != 0) return false;
  if (!StillNames(location, identity)) {
    errno = kFileReplaced;
    return false;
  }
  if (renameat(location.folder.get(), temp.c_str(), location.folder.get(), location.name.c_str()) != 0) return false;
  temp.clear();
  // A journal left for the replaced file would otherwise wait for a file
  // that may one day get its inode number. Nothing here allocates: the save
  // has succeeded.
  const int folder = location.folder.get();
  const Fd old(openat(folder, journalName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  unsigned char head[journal::kHeaderBytes];
  journal::Header header;
  if (old && identity.exists && pread(old.get(), head, sizeof head, 0) == static_cast<ssize_t>(sizeof head) &&
      journal::Decode(head, header) && header.volume == identity.volume && header.index == identity.index) {
    (void)unlinkat(folder, journalName.c_str(), 0);
  }
  SyncFolder(folder);
  return true;
}

bool SaveFile::State::CommitInPlace() {
  const int fd = target.get();
  // Waits for the loads that read the file and for other in-place saves.
  if (!SetLock(fd, kSaveLockByte, F_WRLCK, true)) return false;
  struct stat info {};
  if (fstat(fd, &info) != 0) return false;
  if (!StillNames(location, identity)) {
    errno = kFileReplaced;
    return false;
  }
  Found found;
  if (!Examine(location, fd, info, found)) return false;
  if (found.hot && (!RollBack(found, fd, buffer.get()) || fstat(fd, &info) != 0)) return false;
  struct stat staged {};
  if (fstat(fileno(file), &staged) != 0) return false;
  Journal journalFile;
  if (!MakeJournal(location, fd, info, buffer.get(), journalFile)) return false;
  PositionedFile from{fileno(file)};
  PositionedFile to{fd};
  const off_t size = staged.st_size;
  bool ok = (size <= info.st_size || Reserve(fd, size)) &&
            journal::Copy(from, to, static_cast<std::uint64_t>(size), 0, buffer.get()) && ftruncate(fd, size) == 0 &&
            Sync(fd);
  if (!ok) {
    const KeepErrno keep;
    Found back;
    back.journal = std::move(journalFile);
    back.header.size = static_cast<std::uint64_t>(info.st_size);
    // When even that fails the journal stays, and the next load copies it
    // back.
    (void)RollBack(back, fd, buffer.get());
    return false;
  }
  RemoveJournal(journalFile);
  return true;
}

bool SaveFile::State::CommitDirect() {
  struct stat staged {};
  if (fstat(fileno(file), &staged) != 0) return false;
  PositionedFile from{fileno(file)};
  SequentialFile to{target.get()};
  return journal::Copy(from, to, static_cast<std::uint64_t>(staged.st_size), 0, buffer.get());
}

// ---- loads -----------------------------------------------------------------

struct LoadSource::State {
  Location location;
  Fd lockHolder;  // the file open for writing once a journal was copied back: it holds the shared lock
};

LoadSource::LoadSource() noexcept = default;

LoadSource::~LoadSource() { Close(); }

void LoadSource::Close() noexcept {
  const KeepErrno keep;
  m_content.Close();
  m_state.reset();
}

bool LoadSource::Open(const MXWCHAR* path) noexcept {
  Close();
  m_notRegular = false;
  m_size = 0;
  m_identity = FileIdentity();
  m_leftover = Leftover::kNone;
  m_journal.clear();
  try {
    const std::string bytes = ToAnsi(path, WideLength(path));
    if (bytes.empty()) {
      errno = ENOENT;
      return false;
    }
    {
      Fd quick;
      struct stat info {};
      switch (OpenQuickly(bytes, quick, info, m_notRegular)) {
        case Quick::kDone:
          m_identity = IdentityOf(info);
          m_size = static_cast<std::uint64_t>(info.st_size);
          m_content.Adopt(quick.release());
          return true;
        case Quick::kFailed:
          return false;
        case Quick::kFull:
          break;
      }
    }
    auto state = std::make_unique<State>();
    Location& loc = state->location;
    if (!Resolve(bytes, Follow::kLoad, loc)) return false;
    if (!loc.exists) {
      errno = ENOENT;
      return false;
    }
    // Without blocking, so that a FIFO without a writer is refused at once.
    Fd fd(openat(loc.folder.get(), loc.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (!fd || fstat(fd.get(), &info) != 0) return false;
    if (!S_ISREG(info.st_mode)) {
      m_notRegular = true;
      errno = EINVAL;
      return false;
    }
    (void)fcntl(fd.get(), F_SETFL, fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    // What the file holds is known once no in-place save writes it.
    if (!SetLock(fd.get(), kSaveLockByte, F_RDLCK, true) || fstat(fd.get(), &info) != 0) return false;
    m_identity = IdentityOf(info);
    Found found;
    if (!Examine(loc, fd.get(), info, found)) return false;
    m_leftover = found.what;
    if (found.what != Leftover::kNone) m_journal = Wide(found.journal.path);
    Fd content;
    if (found.hot) {
      // Copied back when this process may write the file (and reached it
      // only through links a save would follow); otherwise read from the
      // journal.
      Fd rw;
      struct stat opened {};
      if (!loc.untrustedLink) rw = Fd(openat(loc.folder.get(), loc.name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
      if (rw && fstat(rw.get(), &opened) == 0 && IdentityOf(opened) == m_identity) {
        // Shared to exclusive is not atomic: another load may have copied
        // it back meanwhile, so look again.
        if (!SetLock(fd.get(), kSaveLockByte, F_UNLCK, false) || !SetLock(rw.get(), kSaveLockByte, F_WRLCK, true)) {
          return false;
        }
        Found again;
        std::unique_ptr<char[]> buffer(new (std::nothrow) char[journal::kCopyBytes]);
        if (buffer == nullptr) {
          errno = ENOMEM;
          return false;
        }
        if (!Examine(loc, rw.get(), opened, again) || (again.hot && !RollBack(again, rw.get(), buffer.get())) ||
            !SetLock(rw.get(), kSaveLockByte, F_RDLCK, false) || fstat(fd.get(), &info) != 0) {
          return false;
        }
        if (!again.hot) m_leftover = again.what == Leftover::kNone ? Leftover::kRolledBack : again.what;
        state->lockHolder = std::move(rw);
      } else {
        m_leftover = Leftover::kReadFromJournal;
        content = std::move(found.journal.fd);
        state->lockHolder = std::move(fd);
      }
    }
    const bool fromJournal = static_cast<bool>(content);
    m_size = fromJournal ? found.header.size : static_cast<std::uint64_t>(info.st_size);
    if (!fromJournal) content = std::move(fd);
    if (fromJournal && lseek(content.get(), static_cast<off_t>(journal::kHeaderBytes), SEEK_SET) < 0) return false;
    // The file's descriptor holds the shared lock until the content closes;
    // after a roll-back, or while a journal is read, `lockHolder` does.
    m_content.Adopt(content.release());
    m_state = std::move(state);
    return true;
  } catch (...) {  // only allocation failures can come here
    errno = ENOMEM;
    return false;
  }
}

std::vector<MXString> LeftoverTemporaryFiles(const MXWCHAR* path) {
  std::vector<MXString> names;
  Location loc;
  if (!Resolve(ToAnsi(path, WideLength(path)), Follow::kLoad, loc)) return names;
  const std::string random(kTempRandomChars, '?');
  const std::string pattern =
      BesideName(loc.name, NameMax(loc.folder.get()), kHiddenPrefix, "." + random + kTempTail, false);
  const std::size_t start = pattern.size() - random.size() - (sizeof kTempTail - 1);
  DIR* folder = fdopendir(openat(loc.folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder == nullptr) return names;
  while (const dirent* entry = readdir(folder)) {
    const std::string name = entry->d_name;
    if (name.size() != pattern.size() || name.compare(0, start, pattern, 0, start) != 0 ||
        name.compare(start + random.size(), std::string::npos, kTempTail) != 0) {
      continue;
    }
    bool matches = true;
    for (std::size_t i = start; i < start + random.size(); ++i) {
      matches = matches && std::isalnum(static_cast<unsigned char>(name[i])) != 0;
    }
    if (matches) names.push_back(Wide(Beside(loc, name)));
  }
  closedir(folder);
  return names;
}

// ---- edit locks ------------------------------------------------------------

struct EditLock::State {
  Location location;
  std::string name;  // of the lock file
  Fd lock;           // the lock file, locked
  Fd inode;          // the file itself, locked
  bool held = false;
};

namespace {

// The holder of the lock file `fd` (platform/holder.h); not known when it
// cannot be read.
void ReadHolder(int fd, EditLock::Holder& holder) {
  char text[lockholder::kMaxBytes + 1];
  std::size_t got = 0;
  if (!PositionedFile{fd}.Read(0, text, lockholder::kMaxBytes, got)) got = 0;
  text[got] = 0;
  holder = EditLock::Holder();
  long long started = 0;
  std::string host;
  if (!lockholder::Parse(text, holder.pid, host, started)) return;
  holder.host = Wide(host);
  holder.startedMs = started;
}

void WriteHolder(int fd) {
  char host[256] = "";
  if (gethostname(host, sizeof host - 1) != 0) host[0] = 0;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  char text[lockholder::kMaxBytes];
  const std::size_t n = lockholder::Format(text, static_cast<long>(getpid()), host,
                                           static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000);
  if (n > 0 && ftruncate(fd, 0) == 0) (void)PositionedFile{fd}.Write(0, text, n);
}

}  // namespace

EditLock::EditLock() noexcept = default;

EditLock::~EditLock() { Release(); }

EditLock::Result EditLock::TryTake(const MXWCHAR* path) noexcept {
  if (m_state != nullptr && m_state->held) return kTaken;
  m_holder = Holder();
  try {
    m_state = std::make_unique<State>();
    State& s = *m_state;
    if (!Resolve(ToAnsi(path, WideLength(path)), Follow::kSave, s.location)) return kFailed;
    const int folder = s.location.folder.get();
    s.name = BesideName(s.location.name, NameMax(folder), "", kLockTail, true);
    m_path = Wide(Beside(s.location, s.name));
    for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
      Fd fd(openat(folder, s.name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666));
      if (!fd) return kFailed;
      if (!SetLock(fd.get(), kEditLockByte, F_WRLCK, false)) {
        if (errno != EAGAIN && errno != EACCES) return kFailed;
        ReadHolder(fd.get(), m_holder);
        return kBusy;
      }
      // The last holder removes the file as it lets go: a lock on a file
      // that no longer has the name holds nothing.
      struct stat mine {};
      struct stat named {};
      if (fstat(fd.get(), &mine) != 0 || fstatat(folder, s.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
          mine.st_ino != named.st_ino || mine.st_dev != named.st_dev) {
        continue;
      }
      // The file's own inode, for edits through its other hard links (a
      // file of one link has no other name whose lock would miss this one).
      Fd inode;
      if (s.location.exists && S_ISREG(s.location.info.st_mode) && s.location.info.st_nlink > 1) {
        inode = Fd(openat(folder, s.location.name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
      }
      if (inode && !SetLock(inode.get(), kEditLockByte, F_WRLCK, false)) {
        m_holder = Holder();
        (void)unlinkat(folder, s.name.c_str(), 0);
        return kBusy;
      }
      WriteHolder(fd.get());
      s.lock = std::move(fd);
      s.inode = std::move(inode);
      s.held = true;
      return kTaken;
    }
    m_holder = Holder();
    return kBusy;
  } catch (...) {  // only allocation failures can come here
    errno = ENOMEM;
    return kFailed;
  }
}

void EditLock::Release() noexcept {
  if (m_state == nullptr || !m_state->held) return;
  const KeepErrno keep;
  (void)unlinkat(m_state->location.folder.get(), m_state->name.c_str(), 0);
  m_state->lock.reset();
  m_state->inode.reset();
  m_state->held = false;
}

void EditLock::RemoveInSignal() noexcept {
  if (m_state != nullptr && m_state->held) (void)unlinkat(m_state->location.folder.get(), m_state->name.c_str(), 0);
}

}  // namespace MorvexUNIT::platform
