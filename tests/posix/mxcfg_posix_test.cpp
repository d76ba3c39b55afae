// mxcfg on POSIX's own files, signals and limits: paths that are not
// regular files (a FIFO, a loop of symbolic links, a device), edits stopped
// by a signal or killed (also while they write a file in place), a write cut
// by the file size limit, an address space too small for the file, a file
// too large for a document, one lock whatever the path, the longest names, a
// file replaced or a link swapped in while an edit runs, and the reports of
// what interrupted saves left.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/mxcfg_util.h"
#include "support/save_util.h"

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
  // The stop signals at their defaults, as from a terminal, whatever this
  // program was started with (a background job ignores SIGINT).
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t stops;
  sigemptyset(&stops);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops, signal);
  posix_spawnattr_setsigdefault(&attributes, &stops);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  const int error = posix_spawn(&pid, MXCFG_PATH, &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return error == 0 ? pid : -1;
}

// Waits for the process and returns its exit code, or -1 when it did not
// exit normally.
int Finish(pid_t pid) {
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int Spawn(const std::vector<std::string>& args) { return Finish(Start(args)); }

// A pipe whose buffer is full, so that a program writing to `fds[1]` blocks
// until `fds[0]` is read (or closed).
bool FullPipe(int fds[2]) {
  if (pipe(fds) != 0) return false;
  fcntl(fds[1], F_SETFL, O_NONBLOCK);
  const std::string fill(4096, 'x');
  for (std::size_t size = fill.size(); size > 0; size /= 2) {
    while (write(fds[1], fill.data(), size) > 0) {
    }
  }
  return fcntl(fds[1], F_SETFL, 0) == 0;
}

// Waits up to 20 seconds for something to stand at `path`.
bool AppearsSoon(const std::string& path) {
  struct stat info {};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (stat(path.c_str(), &info) != 0) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

// A file of about `bytes` bytes: one section "s", key k with `value`, and
// keys f0, f1, ... with fill values, as many whatever the value, so that
// the file an edit of k writes is BigFile with the new value.
std::string BigFile(std::size_t bytes, const std::string& value) {
  constexpr std::size_t kFillLine = 50;
  std::string text = kTop + "[s]\r\n  k=" + value + "\r\n";
  for (std::size_t i = 0; i < bytes / kFillLine; ++i) {
    text += "  f" + std::to_string(i) + "=" + std::string(40, 'x') + "\r\n";
  }
  return text + "[END]";
}

// The names in the folder at `path`, sorted.
std::vector<std::string> NamesIn(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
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
    ASSERT_TRUE(FullPipe(fds));
    const pid_t pid = Start({"set", m_file, "s", "k", "w"}, fds[1]);
    ASSERT_GT(pid, 0);
    close(fds[1]);
    ASSERT_TRUE(AppearsSoon(lock)) << "the edit never took its lock";
    struct stat info {};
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
    // Written in place or replaced, a failed save keeps the old content.
    const std::string err = ReadBytes(m_dir + "/err");
    EXPECT_NE(err.find("File too large; it is unchanged"), std::string::npos) << err;
    EXPECT_EQ(ReadBytes(m_file), before);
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

TEST_F(MxcfgPosixTest, NamesUpToTheLongestAFolderTakesCanBeEdited) {
  // The lock file's name is shortened as the temporary file's is.
  for (const std::size_t length : {250, 251, 252, 253, 254, 255}) {
    SCOPED_TRACE(length);
    const std::string name = std::string(length - 4, 'n') + ".cfg";
    const std::string path = m_dir + "/" + name;
    EXPECT_EQ(Spawn({"set", path, "s", "k", "v"}), 0);
    EXPECT_EQ(ReadBytes(path), kTop + "[s]\r\n  k=v\r\n[END]");
    const std::vector<std::string> names = NamesIn(m_dir);
    EXPECT_EQ(names, std::vector<std::string>{name});
    ASSERT_EQ(unlink(path.c_str()), 0);
  }
}

TEST_F(MxcfgPosixTest, FileTooLargeForADocumentIsRefusedAtOnce) {
  // A sparse file of 100 GiB: refused from its size, before any read.
  WriteBytes(m_file, kBase);
  ASSERT_EQ(truncate(m_file.c_str(), 100LL << 30), 0);
  for (const char* command : {"check {F}", "get {F} window width", "set {F} window width 1"}) {
    SCOPED_TRACE(command);
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(("timeout 20 " + Quote(MXCFG_PATH) + " " + ReplacePath(command, Quote(m_file)) +
                                    " >/dev/null 2>" + Quote(m_dir + "/err"))
                                       .c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_NE(ReadBytes(m_dir + "/err").find(": the file holds 107374182400 bytes, more than a document can hold"),
              std::string::npos)
        << ReadBytes(m_dir + "/err");
  }
  struct stat info {};
  ASSERT_EQ(stat(m_file.c_str(), &info), 0);
  EXPECT_EQ(info.st_size, 100LL << 30);
  ASSERT_EQ(unlink(m_file.c_str()), 0);
}

TEST_F(MxcfgPosixTest, OneLockForAFileWhateverThePath) {
  // The file, a symbolic link to it from another folder, and a hard link.
  WriteBytes(m_file, kBase);
  const std::string links = m_dir + "/links";
  ASSERT_EQ(mkdir(links.c_str(), 0755), 0);
  ASSERT_EQ(symlink(m_file.c_str(), (links + "/link.cfg").c_str()), 0);
  ASSERT_EQ(link(m_file.c_str(), (m_dir + "/hard.cfg").c_str()), 0);
  platform::EditLock holder;
  ASSERT_EQ(holder.TryTake(Wide(links + "/link.cfg").c_str()), platform::EditLock::kTaken);
  for (const std::string& path : {m_file, links + "/link.cfg", m_dir + "/hard.cfg"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(Spawn({"set", path, "window", "width", "1", "--wait", "0"}), 2);
  }
  EXPECT_EQ(ReadBytes(m_file), kBase);
}

// Whether the process is blocked writing to a pipe.
bool BlockedOnAPipe(pid_t pid) {
  return ReadBytes("/proc/" + std::to_string(pid) + "/wchan").find("pipe_write") != std::string::npos;
}

TEST_F(MxcfgPosixTest, FileReplacedWhileItIsEditedIsNotWrittenOver) {
  // The edit has read the file and blocks on its warning about a dropped
  // line (a full stderr pipe); meanwhile another file takes the name.
  WriteBytes(m_file, kTop + "junk\r\n[s]\r\n  k=v\r\n[END]");
  int fds[2];
  ASSERT_TRUE(FullPipe(fds));
  const pid_t pid = Start({"set", m_file, "s", "k", "w"}, fds[1]);
  ASSERT_GT(pid, 0);
  close(fds[1]);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!BlockedOnAPipe(pid) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(BlockedOnAPipe(pid));
  const std::string replacement = kTop + "[other]\r\n  k=kept\r\n[END]";
  WriteBytes(m_dir + "/other.cfg", replacement);
  ASSERT_EQ(rename((m_dir + "/other.cfg").c_str(), m_file.c_str()), 0);
  std::string err;
  char chunk[4096];
  for (ssize_t n; (n = read(fds[0], chunk, sizeof chunk)) > 0;) err.append(chunk, static_cast<std::size_t>(n));
  close(fds[0]);
  EXPECT_EQ(Finish(pid), 2);
  EXPECT_NE(err.find("the path no longer names the file that was read"), std::string::npos)
      << err.substr(err.find('m'));
  EXPECT_EQ(ReadBytes(m_file), replacement);
}

TEST_F(MxcfgPosixTest, LinkSwappedInDuringARootEditWritesNothingOutsideTheFile) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to edit another user's file";
  // Root edits a file of nobody's in a folder like /tmp; nobody keeps
  // putting a link in its place, to a file only root may write or to a
  // missing file in a folder only root may write.
  ASSERT_EQ(chmod(m_dir.c_str(), 0755), 0);
  const std::string shared = m_dir + "/shared";
  const std::string secret = m_dir + "/private/secret.cfg";
  ASSERT_EQ(mkdir(shared.c_str(), 01777), 0);
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  ASSERT_EQ(mkdir((m_dir + "/private").c_str(), 0700), 0);
  WriteBytes(secret, kBase);
  const std::string file = shared + "/app.cfg";
  WriteBytes(file, kBase);
  ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
  const pid_t attacker = fork();
  ASSERT_GE(attacker, 0);
  if (attacker == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(10);
    const std::string decoy = shared + "/decoy.cfg";
    const std::string link = shared + "/link.cfg";
    for (unsigned i = 0;; ++i) {
      WriteBytes(decoy, kBase);
      rename(decoy.c_str(), file.c_str());
      std::this_thread::sleep_for(std::chrono::microseconds(200 + i % 7 * 150));
      symlink(i % 2 == 0 ? secret.c_str() : (m_dir + "/private/new.cfg").c_str(), link.c_str());
      rename(link.c_str(), file.c_str());
      std::this_thread::sleep_for(std::chrono::microseconds(200 + i % 5 * 150));
    }
  }
  constexpr int kTries = 20;
  for (int i = 0; i < kTries; ++i) Spawn({"set", file, "window", "width", std::to_string(i)});
  kill(attacker, SIGKILL);
  waitpid(attacker, nullptr, 0);
  EXPECT_EQ(ReadBytes(secret), kBase);
  const std::vector<std::string> names = NamesIn(m_dir + "/private");
  EXPECT_EQ(names, std::vector<std::string>{"secret.cfg"});
}

// An in-place edit (the file has a second hard link) of about 1 MB, stopped
// by `signal` `rounds` times, in turn as soon as its first bytes reach the
// file and at a random moment: each time the next edit goes ahead, the file
// holds the old or the new value once read again (the values grow, so that
// a mix of old and new bytes shows), and nothing is left beside it but,
// after SIGKILL, the lock file. Returns the reports of the reads after the
// stops.
std::string StopInPlaceEdits(const std::string& folder, int signal, int rounds) {
  const std::string path = folder + "/doc.cfg";
  WriteBytes(path, BigFile(1 << 20, "0"));
  EXPECT_EQ(link(path.c_str(), (folder + "/link.cfg").c_str()), 0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Spawn({"set", path, "s", "k", "1"}), 0);
  const auto edit = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
  std::mt19937 random(static_cast<unsigned>(signal));
  std::uniform_int_distribution<long> pause(edit.count() / 4, edit.count());
  std::string reports;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE(round);
    const std::string old = ReadBytes(path);
    const std::string value(static_cast<std::size_t>(round + 2), 'v');
    const std::string head = old.substr(0, 64);
    const pid_t pid = Start({"set", path, "s", "k", value});
    if (round % 2 == 0) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (Head(path, 64) == head && std::chrono::steady_clock::now() < deadline) {
      }
    } else {
      std::this_thread::sleep_for(std::chrono::microseconds(pause(random)));
    }
    kill(pid, signal);
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    // Stopped by the signal, or done before it came.
    EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == signal) || (WIFEXITED(status) && WEXITSTATUS(status) == 0));
    const std::string err = folder + "/../err";
    const std::string command = Quote(MXCFG_PATH) + " get " + Quote(path) + " s k >/dev/null 2>" + Quote(err);
    EXPECT_EQ(std::system(command.c_str()), 0);
    reports += ReadBytes(err);
    const std::string now = ReadBytes(path);
    EXPECT_TRUE(now == old || now == BigFile(1 << 20, value));
    const std::vector<std::string> names = NamesIn(folder);
    // A killed edit leaves its lock file, which holds nothing.
    const std::vector<std::string> kept{"doc.cfg", "link.cfg"};
    const std::vector<std::string> killed{"doc.cfg", "doc.cfg.lock", "link.cfg"};
    EXPECT_TRUE(names == kept || (signal == SIGKILL && names == killed));
  }
  return reports;
}

TEST_F(MxcfgPosixTest, StopSignalsWaitForTheSave) {
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    const std::string folder = m_dir + "/" + std::to_string(signal);
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    // No journal is ever left: a stop waits for the save.
    EXPECT_EQ(StopInPlaceEdits(folder, signal, 8), "");
  }
}

TEST_F(MxcfgPosixTest, KilledInPlaceEditIsMadeWholeByTheNextRead) {
  const std::string folder = m_dir + "/killed";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  StopInPlaceEdits(folder, SIGKILL, 10);
}

TEST_F(MxcfgPosixTest, LeftoversOfInterruptedSavesAreReported) {
  const std::string path = m_dir + "/doc.cfg";
  const std::string journal = m_dir + "/.doc.cfg.journal";
  WriteBytes(path, BigFile(1 << 20, "old"));
  ASSERT_EQ(link(path.c_str(), (m_dir + "/link.cfg").c_str()), 0);
  // An edit killed once its journal is whole.
  const off_t whole = static_cast<off_t>(BigFile(1 << 20, "old").size() + 48);
  bool hot = false;
  for (int attempt = 0; attempt < 20 && !hot; ++attempt) {
    WriteBytes(path, BigFile(1 << 20, "old"));
    const pid_t pid = Start({"set", path, "s", "k", "new"});
    struct stat info {};
    while ((stat(journal.c_str(), &info) != 0 || info.st_size < whole) && waitpid(pid, nullptr, WNOHANG) == 0) {
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    hot = stat(journal.c_str(), &info) == 0;
  }
  ASSERT_TRUE(hot);
  // A temporary file of a save killed before its rename.
  WriteBytes(m_dir + "/.doc.cfg.Ab3dE9.tmp", "partial");
  const std::string command =
      Quote(MXCFG_PATH) + " check " + Quote(path) + " >" + Quote(m_dir + "/out") + " 2>" + Quote(m_dir + "/err");
  EXPECT_EQ(std::system(command.c_str()), 0);
  const std::string err = ReadBytes(m_dir + "/err");
  EXPECT_NE(err.find("mxcfg: " + path +
                     ": note: a save that was interrupted while it wrote the file in place left "
                     "the journal " +
                     journal + "; its old content was copied back"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("note: the temporary file " + m_dir +
                     "/.doc.cfg.Ab3dE9.tmp was left by a save that did not "
                     "finish"),
            std::string::npos)
      << err;
  EXPECT_EQ(ReadBytes(path), BigFile(1 << 20, "old"));
  EXPECT_EQ(ReadBytes(journal), MorvexUNIT::test::kMissing);
  // An edit reports the temporary file too, and leaves it.
  EXPECT_EQ(std::system((Quote(MXCFG_PATH) + " set " + Quote(path) + " s k x 2>" + Quote(m_dir + "/err")).c_str()), 0);
  EXPECT_NE(ReadBytes(m_dir + "/err").find(".doc.cfg.Ab3dE9.tmp was left"), std::string::npos);
  EXPECT_EQ(ReadBytes(m_dir + "/.doc.cfg.Ab3dE9.tmp"), "partial");
}

}  // namespace
}  // namespace MorvexUNIT::test
