// Atomic saves on POSIX: mkostemp beside the target, fsync, rename, and a
// sync of the folder.
#include "platform/savefile.h"

#include <fcntl.h>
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

// The UTF-8 form of a wide path; empty when it cannot be made.
std::string Utf8(const MXWCHAR* path) {
  std::size_t length = 0;
  while (path[length] != 0) ++length;
  std::string bytes(MaxAnsiBytes(length), '\0');
  const std::ptrdiff_t n = WideToAnsi(path, length, bytes.data());
  bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return bytes;
}

// Follows symbolic links from `path` until it names something that is not a
// link, or nothing. `exists` and `info` describe what it names. False when
// there are too many links or one cannot be read or examined.
bool Resolve(std::string& path, bool& exists, struct stat& info) {
  for (int links = 0;; ++links) {
    if (lstat(path.c_str(), &info) != 0) {
      exists = false;
      return errno == ENOENT;
    }
    exists = true;
    if (!S_ISLNK(info.st_mode)) return true;
    if (links == kMaxLinks) return false;
    std::string target(info.st_size > 0 ? static_cast<std::size_t>(info.st_size) + 1 : 256, '\0');
    ssize_t n;
    while ((n = readlink(path.c_str(), target.data(), target.size())) >= static_cast<ssize_t>(target.size())) {
      target.resize(2 * target.size());
    }
    if (n <= 0) return false;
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

}  // namespace

struct SaveFile::State {
  std::string target;
  std::string temp;  // empty when the target is written in place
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
    state->target = Utf8(path);
    bool exists = false;
    struct stat info {};
    if (state->target.empty() || !Resolve(state->target, exists, info)) return false;
    // A file this process may not write stays as it is, as it would when
    // opened for writing in place.
    if (exists && faccessat(AT_FDCWD, state->target.c_str(), W_OK, AT_EACCESS) != 0) return false;
    if (exists && !S_ISREG(info.st_mode)) {
      state->file = std::fopen(state->target.c_str(), "w+be");
      if (state->file == nullptr) return false;
      m_state = std::move(state);
      return true;
    }
    state->temp = state->target + ".XXXXXX";
    const int fd = mkostemp(state->temp.data(), O_CLOEXEC);
    if (fd < 0) {
      state->temp.clear();
      return false;
    }
    m_state = std::move(state);  // from here on the destructor removes the temporary file
    // Best effort: some file systems keep no permission bits.
    (void)fchmod(fd, exists ? (info.st_mode & 07777) : (0666 & ~CurrentUmask()));
    m_state->file = fdopen(fd, "w+b");
    if (m_state->file == nullptr) close(fd);
    return m_state->file != nullptr;
  } catch (...) {
    return false;
  }
}

std::FILE* SaveFile::stream() const noexcept { return m_state != nullptr ? m_state->file : nullptr; }

bool SaveFile::Commit() noexcept {
  if (m_state == nullptr || m_state->file == nullptr) return false;
  State& s = *m_state;
  bool ok = std::fflush(s.file) == 0 && std::ferror(s.file) == 0;
  if (ok && !s.temp.empty()) ok = fsync(fileno(s.file)) == 0;
  if (std::fclose(s.file) != 0) ok = false;
  s.file = nullptr;
  if (s.temp.empty()) return ok;
  if (!ok || rename(s.temp.c_str(), s.target.c_str()) != 0) return false;  // the destructor removes it
  s.temp.clear();
  const int folder = open(FolderOf(s.target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    (void)fsync(folder);
    close(folder);
  }
  return true;
}

}  // namespace MorvexUNIT::platform
