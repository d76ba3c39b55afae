// Helpers of the POSIX save tests (the library's and mxcfg's): a folder of
// its own for each test (mkdtemp), work in a child process (optionally as
// another user), the names in a folder and the start of a file.
#ifndef MXUNIT_TESTS_POSIX_SAVE_TEST_UTIL_H_
#define MXUNIT_TESTS_POSIX_SAVE_TEST_UTIL_H_

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace MorvexUNIT::test {

// The unprivileged user and group the tests run other users' work as.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

// A fresh folder under the test temporary folder, removed when done.
class Folder {
 public:
  Folder() {
    std::string pattern = ::testing::TempDir() + "cfgsave-XXXXXX";
    m_path = mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  ~Folder() {
    if (m_path.empty()) return;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_path, ignored)) {
      if (entry.is_directory(ignored))
        std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all, ignored);
    }
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(m_path, ignored);
  }
  const std::string& path() const { return m_path; }
  // The names in the folder, sorted.
  std::vector<std::string> Names() const { return NamesOf(m_path); }
  // The names in the folder at `path`, sorted.
  static std::vector<std::string> NamesOf(const std::string& path) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::string m_path;
};

// Runs `body` in a child process and returns its exit code (-1 when it did
// not exit within 30 seconds, or crashed).
template <class F>
int InChild(F body) {
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The first `n` bytes of the file at `path` (fewer when it is shorter), read
// at once with one call, to watch a file that a save overwrites.
inline std::string Head(const std::string& path, std::size_t n) {
  std::string bytes(n, '\0');
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const ssize_t got = fd >= 0 ? pread(fd, bytes.data(), n, 0) : -1;
  if (fd >= 0) close(fd);
  bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return bytes;
}

// Makes the calling (child) process user nobody; false when it cannot.
inline bool BecomeNobody() { return setgroups(0, nullptr) == 0 && setgid(kNogroup) == 0 && setuid(kNobody) == 0; }

}  // namespace MorvexUNIT::test

#endif  // MXUNIT_TESTS_POSIX_SAVE_TEST_UTIL_H_
