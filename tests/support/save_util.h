// Helpers of the POSIX save tests (the library's and mxcfg's), in
// MorvexUNIT::test: work in a child process, optionally as another user, and
// the start of a file read at once. Scratch folders are in support/files.h.
#ifndef MXUNIT_TESTS_SUPPORT_SAVE_UTIL_H_
#define MXUNIT_TESTS_SUPPORT_SAVE_UTIL_H_

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace MorvexUNIT::test {

// The unprivileged user and group the tests run other users' work as.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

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

// Makes the calling (child) process user nobody; false when it cannot.
inline bool BecomeNobody() { return setgroups(0, nullptr) == 0 && setgid(kNogroup) == 0 && setuid(kNobody) == 0; }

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

}  // namespace MorvexUNIT::test

#endif  // MXUNIT_TESTS_SUPPORT_SAVE_UTIL_H_
