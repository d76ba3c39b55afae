// Saves on POSIX: a save that fails midway, symbolic links, what the file is
// (owner, group, permission bits, hard links), folders closed to the process,
// long and temporary names, devices, and the UTF-8 bytes that stand for the
// ANSI code page here.
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/config_util.h"

namespace MorvexUNIT {
namespace {

using test::Dump;
using test::kHeader;
using test::kNewFile;
using test::Narrow;
using test::NewDocument;
using test::ReadBytes;
using test::ScratchFolder;
using test::TempFile;
using test::Wide;
using test::WriteBytes;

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
  EXPECT_EQ(file.folder().Names(), std::vector<std::string>{file.name()});  // no temporary file left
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
  errno = 0;
  EXPECT_EQ(doc.Save(loopA.wide().c_str()), -1);
  EXPECT_EQ(errno, ELOOP);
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

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

const std::string kOld = kHeader + "\r\n[Old]\r\n[END]";

TEST(CfgPosixSave, OwnerGroupAndModeAreKept) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
  ScratchFolder folder;
  const std::string path = folder.Path("owned.cfg").string();
  WriteBytes(path, kOld);
  ASSERT_EQ(chown(path.c_str(), kNobody, kNogroup), 0);
  ASSERT_EQ(chmod(path.c_str(), 0600), 0);
  ASSERT_EQ(NewDocument().Save(Wide(path).c_str()), 0);
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, kNobody);
  EXPECT_EQ(info.st_gid, kNogroup);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_EQ(ReadBytes(path), kNewFile);
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"owned.cfg"});
}

TEST(CfgPosixSave, HardLinksStayShared) {
  ScratchFolder folder;
  const std::string path = folder.Path("a.cfg").string();
  const std::string other = folder.Path("b.cfg").string();
  WriteBytes(path, kOld + std::string(100, ';'));
  ASSERT_EQ(link(path.c_str(), other.c_str()), 0);
  ASSERT_EQ(NewDocument().Save(Wide(path).c_str()), 0);
  EXPECT_EQ(ReadBytes(other), kNewFile);  // cut to the new length
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_nlink, 2u);
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"a.cfg", "b.cfg"}));

  // In place, a failed write still fails the save.
  CMXCfg big;
  CMXKey* section = big.Add(MXTEXT("Big"));
  for (int i = 0; i < 2000; ++i) section->Add(Wide("k" + std::to_string(i)).c_str())->Add(MXString(100, 'v').c_str());
  const int code = InChild([&] {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{16384, 16384};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
    return big.Save(Wide(path).c_str()) == -1 ? 0 : 11;
  });
  EXPECT_EQ(code, 0);
}

TEST(CfgPosixSave, WritableFileInClosedFolderIsWrittenInPlace) {
  ScratchFolder folder;
  const std::string path = folder.Path("open.cfg").string();
  WriteBytes(path, kOld);
  ASSERT_EQ(chmod(path.c_str(), 0666), 0);
  ASSERT_EQ(chmod(folder.path().c_str(), 0555), 0);
  // Root writes any folder: the save runs as nobody in a child.
  const int code = InChild([&] {
    if (geteuid() == 0 && (setgid(kNogroup) != 0 || setuid(kNobody) != 0)) return 10;
    if (NewDocument().Save(Wide(path).c_str()) != 0) return 11;
    // A new file cannot be made there.
    return NewDocument().Save(Wide(folder.Path("new.cfg").string()).c_str()) == -1 ? 0 : 12;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ReadBytes(path), kNewFile);
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"open.cfg"});
}

TEST(CfgPosixSave, OwnerThatCannotBeKeptIsWrittenInPlace) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make a file of another user";
  // A file of root's that anyone may write, in a folder anyone may write,
  // saved by nobody: a replacement would belong to nobody.
  ScratchFolder folder;
  ASSERT_EQ(chmod(folder.path().c_str(), 0777), 0);
  const std::string path = folder.Path("shared.cfg").string();
  WriteBytes(path, kOld);
  ASSERT_EQ(chmod(path.c_str(), 0666), 0);
  const int code = InChild([&] {
    if (setgid(kNogroup) != 0 || setuid(kNobody) != 0) return 10;
    return NewDocument().Save(Wide(path).c_str()) == 0 ? 0 : 11;
  });
  EXPECT_EQ(code, 0);
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 0u);
  EXPECT_EQ(info.st_gid, 0u);
  EXPECT_EQ(info.st_mode & 07777, 0666u);
  EXPECT_EQ(ReadBytes(path), kNewFile);
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"shared.cfg"});
}

TEST(CfgPosixSave, GroupOfAMemberIsKeptByTheReplacement) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make a process of another user";
  // nobody, also a member of a second group, saves its file of that group:
  // the replacement gets the group and takes the old file's place.
  constexpr gid_t kSecondGroup = 100;
  ScratchFolder folder;
  ASSERT_EQ(chmod(folder.path().c_str(), 0777), 0);
  const std::string path = folder.Path("grouped.cfg").string();
  WriteBytes(path, kOld);
  ASSERT_EQ(chown(path.c_str(), kNobody, kSecondGroup), 0);
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  struct stat before {};
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  const int code = InChild([&] {
    const gid_t groups[] = {kSecondGroup};
    if (setgroups(1, groups) != 0 || setgid(kNogroup) != 0 || setuid(kNobody) != 0) return 10;
    return NewDocument().Save(Wide(path).c_str()) == 0 ? 0 : 11;
  });
  EXPECT_EQ(code, 0);
  struct stat after {};
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino);  // replaced, not written in place
  EXPECT_EQ(after.st_uid, kNobody);
  EXPECT_EQ(after.st_gid, kSecondGroup);
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadBytes(path), kNewFile);
}

TEST(CfgPosixSave, LongAndTemporaryNames) {
  ScratchFolder folder;
  const long nameMax = pathconf(folder.path().c_str(), _PC_NAME_MAX);
  ASSERT_GE(nameMax, 255);
  // The temporary file, seen from a writing callback while the save runs.
  static std::string s_folder;
  static std::vector<std::string> s_seen;
  s_folder = folder.path();
  const CMXCfg::WriteCallback look = [](CMXCfg*, std::FILE*) {
    for (const auto& entry : fs::directory_iterator(s_folder)) s_seen.push_back(entry.path().filename().string());
    return 0;
  };
  for (const std::size_t length : {8, 249, 250, 251, 252, 253, 254, 255}) {
    SCOPED_TRACE(length);
    const std::string base(length - 4, 'n');
    const std::string path = folder.Path(base + ".cfg").string();
    WriteBytes(path, kOld);
    ASSERT_EQ(NewDocument().Save(Wide(path).c_str()), 0);
    EXPECT_EQ(ReadBytes(path), kNewFile);
    s_seen.clear();
    ASSERT_EQ(NewDocument().Save(Wide(path).c_str(), look), 0);
    ASSERT_EQ(s_seen.size(), 2u);
    const std::string temp = s_seen[0] == base + ".cfg" ? s_seen[1] : s_seen[0];
    // ".<base name, shortened>.<six characters>.tmp"
    const std::size_t kept = std::min(length, static_cast<std::size_t>(nameMax) - 12);
    EXPECT_EQ(temp.size(), kept + 12) << temp;
    EXPECT_EQ(temp.substr(0, kept + 2), "." + (base + ".cfg").substr(0, kept) + ".") << temp;
    EXPECT_EQ(temp.substr(temp.size() - 4), ".tmp") << temp;
    EXPECT_EQ(folder.Names(), std::vector<std::string>{base + ".cfg"});
    fs::remove(path);
  }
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
  const MXWCHAR name[] = {'/', 'c', 'f', 'g', 't', 'e', 's', 't', '_', 0x00E9, '.', 'c', 'f', 'g', 0};
  const MXString path = Wide(file.folder().path().string()) + name;
  ASSERT_EQ(doc.Save(path.c_str()), 0);
  EXPECT_TRUE(fs::exists(file.folder().Path("cfgtest_\xC3\xA9.cfg")));
  EXPECT_EQ(back.Load(path.c_str()), 0);
}

// A file's bytes decoded as UTF-8: three-byte sequences led by E0 (U+0800
// to U+0FFF, whose second byte must be at least A0), encoded surrogates
// (invalid: a replacement for each maximal subpart, so three for ED A0 80)
// and four-byte sequences, which give a surrogate pair.
TEST(CfgPosixText, FilesDecodeAsUtf8) {
  struct Case {
    std::string bytes;
    std::vector<MXWCHAR> units;
  };
  const Case cases[] = {
      {"\xE0\xA0\x80", {0x0800}},
      {"\xE0\xA4\xB9", {0x0939}},
      {"\xE0\xBF\xBF", {0x0FFF}},
      {"\xE0\x9F\xBF", {0xFFFD, 0xFFFD, 0xFFFD}},  // U+07FF, overlong
      {"\xED\x9F\xBF", {0xD7FF}},
      {"\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},  // U+D800
      {"\xED\xBF\xBF", {0xFFFD, 0xFFFD, 0xFFFD}},  // U+DFFF
      {"\xEE\x80\x80", {0xE000}},
      {"\xF0\x90\x80\x80", {0xD800, 0xDC00}},
      {"\xF0\x9F\x98\x80", {0xD83D, 0xDE00}},
      {"\xF4\x8F\xBF\xBF", {0xDBFF, 0xDFFF}},
  };
  TempFile file;
  for (const Case& c : cases) {
    file.Write(kHeader + "\n[S]\nk=" + c.bytes + "x\n");
    CMXCfg doc;
    ASSERT_EQ(doc.Load(file.wide().c_str()), 0);
    CMXKeyChild* key = doc.At(MXTEXT("S")) != nullptr ? doc.At(MXTEXT("S"))->At(MXTEXT("k")) : nullptr;
    ASSERT_NE(key, nullptr);
    MXString expected(c.units.begin(), c.units.end());
    expected += 'x';
    std::string shown;
    for (const unsigned char b : c.bytes) shown += " " + std::to_string(b);
    EXPECT_EQ(*key->At(0)->LHString(), expected) << "bytes" << shown;
  }
}

}  // namespace
}  // namespace MorvexUNIT
