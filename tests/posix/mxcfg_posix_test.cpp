// mxcfg on POSIX's own files, signals and limits: paths that are not
// regular files (a FIFO, a loop of symbolic links, a device), an edit
// stopped by a signal, a write cut by the file size limit, and an address
// space too small for the file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/mxcfg_util.h"

extern char** environ;

namespace MorvexUNIT::test {
namespace {

// The special setups of these cases.
constexpr int kFifo = 1;  // a FIFO without a writer
constexpr int kLoop = 2;  // a symbolic link to itself

class MxcfgPosixTest : public MxcfgTest {
 protected:
  void MakeSpecial(int which) override {
    if (which == kFifo) {
      ASSERT_EQ(mkfifo(m_file.c_str(), 0600), 0);
    } else {
      ASSERT_EQ(symlink(m_file.c_str(), m_file.c_str()), 0);
    }
  }
  void CheckSpecial(int which) override {
    struct stat info {};
    ASSERT_EQ(lstat(m_file.c_str(), &info), 0);
    EXPECT_TRUE(which == kFifo ? S_ISFIFO(info.st_mode) : S_ISLNK(info.st_mode));
  }
};

std::string Quote(const std::string& arg) {
  std::string quoted = "'";
  for (char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

TEST_F(MxcfgPosixTest, PathsThatAreNotRegularFilesAreRefused) {
  RunCases({
      // Refused at once, without reading or blocking.
      {kNoFile, {"get", "{F}", "s", "k"}, 2, "", "{F}: not a regular file", kUnchanged, Setup::kSpecial, kFifo},
      {kNoFile, {"check", "{F}"}, 2, "", "{F}: not a regular file", kUnchanged, Setup::kSpecial, kFifo},
      {kNoFile, {"set", "{F}", "s", "k", "v"}, 2, "", "{F}: not a regular file", kUnchanged, Setup::kSpecial, kFifo},
      {kNoFile, {"check", "/dev/zero"}, 2, "", "/dev/zero: not a regular file"},
      // A loop of links says why.
      {kNoFile,
       {"get", "{F}", "s", "k"},
       2,
       "",
       "{F}: Too many levels of symbolic links",
       kUnchanged,
       Setup::kSpecial,
       kLoop},
      {kNoFile,
       {"set", "{F}", "s", "k", "v"},
       2,
       "",
       "Too many levels of symbolic links",
       kUnchanged,
       Setup::kSpecial,
       kLoop},
  });
}

// Starts mxcfg with `args`, its output thrown away (stderr goes to `errFd`
// when given); returns its process id, or -1.
pid_t Start(const std::vector<std::string>& args, int errFd = -1) {
  std::vector<char*> argv{const_cast<char*>(MXCFG_PATH)};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  if (errFd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, errFd, 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  pid_t pid = 0;
  const int error = posix_spawn(&pid, MXCFG_PATH, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return error == 0 ? pid : -1;
}

TEST_F(MxcfgPosixTest, InterruptedEditRemovesItsLock) {
  // The edit blocks while it holds the lock: it warns about a dropped line
  // on a stderr pipe that is already full.
  const std::string before = kTop + "junk\r\n[s]\r\n  k=v\r\n[END]";
  WriteBytes(m_file, before);
  const std::string lock = m_file + ".lock";
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    fcntl(fds[1], F_SETFL, O_NONBLOCK);
    const std::string fill(4096, 'x');
    for (std::size_t size = fill.size(); size > 0; size /= 2) {
      while (write(fds[1], fill.data(), size) > 0) {
      }
    }
    fcntl(fds[1], F_SETFL, 0);
    const pid_t pid = Start({"set", m_file, "s", "k", "w"}, fds[1]);
    ASSERT_GT(pid, 0);
    close(fds[1]);
    struct stat info {};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (stat(lock.c_str(), &info) != 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(stat(lock.c_str(), &info), 0) << "the edit never took its lock";
    ASSERT_EQ(kill(pid, signal), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    close(fds[0]);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal);  // it ended as the signal ends it
    EXPECT_NE(stat(lock.c_str(), &info), 0);
    EXPECT_EQ(ReadBytes(m_file), before);
  }
}

TEST_F(MxcfgPosixTest, FailedWriteSaysWhetherTheFileChanged) {
  // Files may grow to 1 KiB; the edit makes the file larger than that.
  const std::string before = kTop + "[s]\r\n  k=" + std::string(700, 'o') + "\r\n[END]";
  const std::string value(600, 'n');
  const std::string link = m_dir + "/link.cfg";
  for (const bool linked : {false, true}) {
    SCOPED_TRACE(linked ? "written in place" : "replaced");
    WriteBytes(m_file, before);
    std::remove(link.c_str());
    if (linked) {
      ASSERT_EQ(::link(m_file.c_str(), link.c_str()), 0);
    }
    const std::string command = "trap '' XFSZ; ulimit -f 2; " + Quote(MXCFG_PATH) + " add " + Quote(m_file) + " s k " +
                                value + " 2>" + Quote(m_dir + "/err");
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    const std::string err = ReadBytes(m_dir + "/err");
    if (linked) {
      EXPECT_NE(err.find("File too large; it was written in place and may hold part of the new text"),
                std::string::npos)
          << err;
      EXPECT_NE(ReadBytes(m_file), before);
    } else {
      EXPECT_NE(err.find("File too large; it is unchanged"), std::string::npos) << err;
      EXPECT_EQ(ReadBytes(m_file), before);
    }
  }
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;  // the sanitizers reserve more address space than the limit below
#else
constexpr bool kSanitized = false;
#endif

TEST_F(MxcfgPosixTest, RunningOutOfMemoryIsAnError) {
  if (kSanitized) GTEST_SKIP() << "an address space limit cannot be set under a sanitizer";
  // An 8 MB value in a process limited to 30 MB of address space.
  const std::string before = kTop + "[s]\r\n  k=" + std::string(8 << 20, 'x') + "\r\n[END]";
  WriteBytes(m_file, before);
  for (const char* command : {"check {F}", "get {F} s k", "set {F} s j v"}) {
    SCOPED_TRACE(command);
    const std::string run = "ulimit -v 30000; " + Quote(MXCFG_PATH) + " " + ReplacePath(command, Quote(m_file)) +
                            " >/dev/null 2>" + Quote(m_dir + "/err");
    const int status = std::system(run.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_EQ(ReadBytes(m_dir + "/err"), "mxcfg: out of memory\n");
  }
  EXPECT_TRUE(ReadBytes(m_file) == before);
  struct stat info {};
  EXPECT_NE(stat((m_file + ".lock").c_str(), &info), 0);
}

}  // namespace
}  // namespace MorvexUNIT::test
