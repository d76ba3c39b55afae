// Saves on POSIX: normally a temporary file beside the target that takes the
// target's owner, group and permission bits, is synced and renamed over it;
// in place when the replacement would change what the file is (its owner, its
// hard links) or the folder cannot hold the temporary file.
#include "platform/savefile.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/text.h"

namespace MorvexUNIT::platform {

namespace {

constexpr int kMaxLinks = 32;

// The temporary name: "." + base name + "." + six random characters + ".tmp".
constexpr char kTempPrefix = '.';
constexpr char kTempRandom[] = ".XXXXXX";
constexpr char kTempSuffix[] = ".tmp";
constexpr std::size_t kTempSuffixLength = sizeof kTempSuffix - 1;
// The longest file name the folder takes; NAME_MAX where pathconf says nothing.
constexpr long kDefaultNameMax = NAME_MAX;

// Follows symbolic links from `path` until it names something that is not a
// link, or nothing. `exists` and `info` describe what it names. False with
// errno set when there are too many links (ELOOP) or one cannot be read or
// examined.
bool Resolve(std::string& path, bool& exists, struct stat& info) {
  for (int links = 0;; ++links) {
    if (lstat(path.c_str(), &info) != 0) {
      exists = false;
      return errno == ENOENT;
    }
    exists = true;
    if (!S_ISLNK(info.st_mode)) return true;
    if (links == kMaxLinks) {
      errno = ELOOP;
      return false;
    }
    std::string target(info.st_size > 0 ? static_cast<std::size_t>(info.st_size) + 1 : 256, '\0');
    ssize_t n;
    while ((n = readlink(path.c_str(), target.data(), target.size())) >= static_cast<ssize_t>(target.size())) {
      target.resize(2 * target.size());
    }
    if (n < 0) return false;
    if (n == 0) {
      errno = ENOENT;
      return false;
    }
    target.resize(static_cast<std::size_t>(n));
    const std::size_t slash = path.rfind('/');
    path = target[0] == '/' || slash == std::string::npos ? target : path.substr(0, slash + 1) + target;
  }
}

// The folder that holds `path`.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The name of `path` within its folder.
std::string BaseOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The template of the temporary file beside `target`, its base name cut so
// that the whole name fits the folder's limit (never inside a UTF-8
// sequence).
std::string TempTemplate(const std::string& target) {
  const std::string folder = FolderOf(target);
  long nameMax = pathconf(folder.c_str(), _PC_NAME_MAX);
  if (nameMax <= 0) nameMax = kDefaultNameMax;
  const std::size_t fixed = 1 + (sizeof kTempRandom - 1) + kTempSuffixLength;
  std::string base = BaseOf(target);
  const std::size_t room = static_cast<std::size_t>(nameMax) > fixed ? static_cast<std::size_t>(nameMax) - fixed : 0;
  if (base.size() > room) {
    std::size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) --cut;
    base.resize(cut);
  }
  const std::size_t slash = target.rfind('/');
  const std::string prefix = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  return prefix + kTempPrefix + base + kTempRandom + kTempSuffix;
}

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

}  // namespace

struct SaveFile::State {
  std::string target;
  std::string temp;    // empty when the target is written in place
  std::string folder;  // synced after the rename; made in Open, as Commit cannot allocate
  bool regular = true;
  std::FILE* file = nullptr;
};

SaveFile::SaveFile() noexcept = default;

SaveFile::~SaveFile() {
  if (m_state == nullptr) return;
  if (m_state->file != nullptr) std::fclose(m_state->file);
  if (!m_state->temp.empty()) unlink(m_state->temp.c_str());
}

bool SaveFile::Open(const MXWCHAR* path) noexcept {
  try {
    auto state = std::make_unique<State>();
    state->target = ToAnsi(path, WideLength(path));
    bool exists = false;
    struct stat info {};
    if (state->target.empty()) {
      errno = EINVAL;
      return false;
    }
    if (!Resolve(state->target, exists, info)) return false;
    // A file this process may not write stays as it is, as it would when
    // opened for writing in place.
    if (exists && faccessat(AT_FDCWD, state->target.c_str(), W_OK, AT_EACCESS) != 0) return false;
    state->regular = !exists || S_ISREG(info.st_mode);
    bool inPlace = exists && (!state->regular || info.st_nlink > 1);
    int fd = -1;
    if (!inPlace) {
      state->temp = TempTemplate(state->target);
      state->folder = FolderOf(state->target);
      fd = mkostemps(state->temp.data(), static_cast<int>(kTempSuffixLength), O_CLOEXEC);
      if (fd < 0) {
        state->temp.clear();
        // A folder closed to this process, holding a file open to it.
        if (!exists || (errno != EACCES && errno != EPERM)) return false;
        inPlace = true;
      } else if (exists && !KeepIdentity(fd, info)) {
        close(fd);
        fd = -1;
        unlink(state->temp.c_str());
        state->temp.clear();
        inPlace = true;
      } else if (!exists) {
        (void)fchmod(fd, 0666 & ~CurrentUmask());
      }
    }
    if (inPlace) {
      // Not cut to length here: that happens at the commit, so a save that
      // fails before its first write leaves the file as it was.
      fd = open(state->target.c_str(), O_RDWR | O_CLOEXEC);
      if (fd < 0) return false;
    }
    m_state = std::move(state);  // from here on the destructor closes and removes what it made
    m_state->file = fdopen(fd, "w+b");
    if (m_state->file == nullptr) close(fd);
    return m_state->file != nullptr;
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
  if (ok && s.temp.empty() && s.regular) {
    const off_t length = ftello(s.file);
    ok = length >= 0 && ftruncate(fileno(s.file), length) == 0;
  }
  if (ok && s.regular) ok = fsync(fileno(s.file)) == 0;
  if (std::fclose(s.file) != 0) ok = false;
  s.file = nullptr;
  if (s.temp.empty()) return ok;
  if (!ok || rename(s.temp.c_str(), s.target.c_str()) != 0) return false;  // the destructor removes it
  s.temp.clear();
  const int folder = open(s.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    (void)fsync(folder);
    close(folder);
  }
  return true;
}

}  // namespace MorvexUNIT::platform
