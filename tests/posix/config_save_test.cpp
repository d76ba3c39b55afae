// Saves on POSIX: a save that fails midway, symbolic links, permission bits,
// devices, and the UTF-8 bytes that stand for the ANSI code page here.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "config_test_util.h"

namespace MorvexUNIT {
namespace {

using test::Dump;
using test::FilesStartingWith;
using test::kHeader;
using test::Narrow;
using test::TempFile;
using test::Wide;

namespace fs = std::filesystem;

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

TEST(CfgPosixSave, WriteFailingMidwayKeepsTheOldFile) {
  TempFile file;
  const std::string old = kHeader + "\r\n[Old]\r\n  k=v\r\n[END]";
  file.Write(old);
  CMXCfg doc;
  CMXKey* section = doc.Add(MXTEXT("S"));
  for (int i = 0; i < 2000; ++i) {
    section->Add(Wide("key" + std::to_string(i)).c_str())->Add(MXString(100, MXTEXT('v')).c_str());
  }
  // Files of this child may grow to 16 KiB only: the temporary file hits the
  // limit while the document is written.
  const int code = InChild([&] {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{16384, 16384};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
    return doc.Save(file.wide().c_str()) == -1 ? 0 : 11;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(file.Read(), old);
  EXPECT_EQ(FilesStartingWith(file.path()), 1);  // no temporary file left
}

TEST(CfgPosixSave, DeviceIsWrittenInPlaceAndFailuresCount) {
  CMXCfg doc;
  doc.Add(MXTEXT("S"));
  EXPECT_EQ(doc.Save(MXTEXT("/dev/full")), -1);
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
  EXPECT_EQ(doc.Save(MXTEXT("/dev/null")), 0);
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST(CfgPosixSave, SymbolicLinksStayLinks) {
  TempFile target(".target");
  TempFile link1(".link1");
  TempFile link2(".link2");
  target.Write("old");
  fs::create_symlink(target.path(), link1.path());
  fs::create_symlink(link1.path(), link2.path());
  CMXCfg doc;
  doc.Add(MXTEXT("S"));
  ASSERT_EQ(doc.Save(link2.wide().c_str()), 0);
  EXPECT_TRUE(fs::is_symlink(link1.path()));
  EXPECT_TRUE(fs::is_symlink(link2.path()));
  EXPECT_EQ(target.Read(), kHeader + "\r\n[S]\r\n[END]");

  // A loop of links is refused.
  TempFile loopA(".loopA");
  TempFile loopB(".loopB");
  fs::create_symlink(loopB.path(), loopA.path());
  fs::create_symlink(loopA.path(), loopB.path());
  EXPECT_EQ(doc.Save(loopA.wide().c_str()), -1);
  EXPECT_TRUE(fs::is_symlink(loopA.path()));
}

TEST(CfgPosixSave, PermissionBitsAreKept) {
  TempFile file;
  file.Write("old");
  chmod(file.path().c_str(), 0640);
  CMXCfg doc;
  doc.Add(MXTEXT("S"));
  ASSERT_EQ(doc.Save(file.wide().c_str()), 0);
  struct stat info {};
  ASSERT_EQ(stat(file.path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);

  // A file the process may not write stays as it is (root may write any).
  if (geteuid() != 0) {
    chmod(file.path().c_str(), 0440);
    const std::string before = file.Read();
    EXPECT_EQ(doc.Save(file.wide().c_str()), -1);
    EXPECT_EQ(file.Read(), before);
  }

  TempFile fresh(".new");
  const mode_t mask = umask(027);
  const int saved = doc.Save(fresh.wide().c_str());
  umask(mask);
  ASSERT_EQ(saved, 0);
  ASSERT_EQ(stat(fresh.path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST(CfgPosixText, FilesAreUtf8) {
  CMXCfg doc;
  const MXWCHAR value[] = {0x00E9, 0x65E5, 0xD83D, 0xDE00, 0xD800, 'x', 0};
  doc.Add(MXTEXT("S"))->Add(MXTEXT("k"))->Add(value);
  TempFile file;
  ASSERT_EQ(doc.Save(file.wide().c_str()), 0);
  EXPECT_EQ(file.Read(), kHeader + "\r\n[S]\r\n  k=\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80\xEF\xBF\xBDx\r\n[END]");

  file.Write(kHeader + "\n[S]\nk=\xFF\xC3\xA9\xE2\x82");
  CMXCfg back;
  ASSERT_EQ(back.Load(file.wide().c_str()), 0);
  EXPECT_EQ(Dump(back), "[S] k=\\u{FFFD}\\u{00E9}\\u{FFFD}");

  // Paths are UTF-8 too.
  const MXWCHAR path[] = {'c', 'f', 'g', 't', 'e', 's', 't', '_', 0x00E9, '.', 'c', 'f', 'g', 0};
  ASSERT_EQ(doc.Save(path), 0);
  EXPECT_TRUE(fs::exists("cfgtest_\xC3\xA9.cfg"));
  EXPECT_EQ(back.Load(path), 0);
  fs::remove("cfgtest_\xC3\xA9.cfg");
}

}  // namespace
}  // namespace MorvexUNIT
