// Saves that write a file in place (it has a second hard link, or its folder
// refuses new files) as a kill, a full disk or another user meets them: the
// next load of the path gives the old document or the new one, never a mix,
// and makes the file whole again. The counts here are small; the script
// scripts/save-safety.sh runs the full ones. What holds on both platforms
// (concurrent loads, a writing callback) is in config_inplace_test.cpp.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/config_util.h"
#include "support/inplace_util.h"
#include "support/save_util.h"

namespace MorvexUNIT {
namespace {

using test::BecomeNobody;
using test::Fill;
using test::Head;
using test::InChild;
using test::kHeader;
using test::kMissing;
using test::ReadBytes;
using test::ScratchFolder;
using test::Wide;
using test::WriteBytes;

using Clock = std::chrono::steady_clock;

// Waits until the file at `path` is at least `size` bytes long; false when
// that does not happen within 20 seconds.
bool GrowsTo(const std::string& path, off_t size) {
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  struct stat info {};
  while (stat(path.c_str(), &info) != 0 || info.st_size < size) {
    if (Clock::now() > deadline) return false;
  }
  return true;
}

// The in-place fixture (support/inplace_util.h) with a saver in a child
// process, to be killed.
class InPlace : public test::InPlaceFiles {
 protected:
  // Starts a child that saves A and B in turn, `saves` times (forever for
  // 0), as user nobody when `nobody`.
  pid_t StartSaving(int saves, bool nobody = false) {
    const pid_t pid = fork();
    if (pid == 0) {
      if (nobody && !BecomeNobody()) _exit(10);
      for (int i = 0; saves == 0 || i < saves; ++i) {
        if ((i % 2 == 0 ? m_b : m_a).Save(m_wide.c_str()) != 0) _exit(11);
      }
      _exit(0);
    }
    return pid;
  }

  static void Kill(pid_t pid) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
};

TEST_F(InPlace, KillAtAnyMomentLeavesTheOldOrTheNewDocument) {
  Prepare(1 << 20);
  // How long a save takes here, to spread the kills over a few of them.
  const auto start = Clock::now();
  ASSERT_EQ(m_a.Save(m_wide.c_str()), 0);
  const auto save = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
  std::mt19937 random(12345);
  std::uniform_int_distribution<long> pause(0, 3 * save.count());
  constexpr int kKills = 15;
  int torn = 0;
  for (int round = 0; round < kKills; ++round) {
    const pid_t pid = StartSaving(0);
    std::this_thread::sleep_for(std::chrono::microseconds(pause(random)));
    Kill(pid);
    const std::string after = LoadAndRead();
    torn += after != m_textA && after != m_textB ? 1 : 0;
    EXPECT_EQ(m_folder.Names(), (std::vector<std::string>{"doc.cfg", "link.cfg"}));
  }
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(ReadBytes(m_link), ReadBytes(m_path));  // still one file
}

TEST_F(InPlace, KillWhileTheJournalExistsLeavesTheOldDocument) {
  Prepare(1 << 20);
  // Killed at once or a little later once the journal appears: while it is
  // written, while the file is overwritten, cut or synced.
  constexpr int kKills = 12;
  int hot = 0;
  for (int round = 0; round < kKills; ++round) {
    SCOPED_TRACE(round);
    WriteBytes(m_path, m_textA);
    const pid_t pid = StartSaving(1);
    struct stat info {};
    if (!GrowsTo(Journal(), 0)) {
      Kill(pid);
      FAIL() << "the save made no journal";
    }
    std::this_thread::sleep_for(std::chrono::microseconds(round * 500));
    Kill(pid);
    // A journal still there means the save had not finished: the old
    // document; none, that it had.
    const bool killedInside = stat(Journal().c_str(), &info) == 0;
    hot += killedInside ? 1 : 0;
    CMXCfg probe;
    ASSERT_EQ(probe.Load(m_wide.c_str()), 0);
    EXPECT_EQ(ReadBytes(m_path) == m_textA, killedInside);
    EXPECT_EQ(ReadBytes(m_path) == m_textB, !killedInside);
    EXPECT_EQ(m_folder.Names(), (std::vector<std::string>{"doc.cfg", "link.cfg"}));
  }
  EXPECT_GT(hot, 0);
}

TEST_F(InPlace, AnotherUserReadsTheOldContentFromAHotJournal) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to read as another user";
  Prepare(1 << 20);
  ASSERT_EQ(chmod(m_path.c_str(), 0644), 0);
  ASSERT_EQ(chmod(m_folder.path().c_str(), 0755), 0);
  // A save killed while it overwrote the file: the journal is hot.
  std::string torn;
  for (int attempt = 0; attempt < 50 && (torn.empty() || torn == m_textA); ++attempt) {
    WriteBytes(m_path, m_textA);
    std::remove(Journal().c_str());
    const pid_t pid = StartSaving(1);
    struct stat info {};
    if (!GrowsTo(Journal(), 0)) {
      Kill(pid);
      FAIL() << "the save made no journal";
    }
    // Waits for the first bytes of the file to change.
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (Head(m_path, 64) != m_textB.substr(0, 64) && Clock::now() < deadline) {
    }
    Kill(pid);
    torn = stat(Journal().c_str(), &info) == 0 ? ReadBytes(m_path) : std::string();
  }
  ASSERT_FALSE(torn.empty());
  ASSERT_NE(torn, m_textA);
  // nobody may not write the file: it reads the old document from the
  // journal and leaves both as they are.
  const std::string dumpA = test::Dump(m_a);
  EXPECT_EQ(InChild([&] {
              if (!BecomeNobody()) return 10;
              CMXCfg doc;
              if (doc.Load(m_wide.c_str()) != 0) return 11;
              return test::Dump(doc) == dumpA ? 0 : 12;
            }),
            0);
  EXPECT_EQ(ReadBytes(m_path), torn);
  EXPECT_NE(ReadBytes(Journal()), kMissing);
  // Root may: it copies the journal back.
  EXPECT_EQ(LoadAndRead(), m_textA);
  EXPECT_EQ(ReadBytes(Journal()), kMissing);
}

TEST_F(InPlace, JournalsThatCannotBeUsedAreRemoved) {
  Prepare(64 << 10);
  // A whole journal, made by a save killed once it was written.
  std::string journal;
  for (int attempt = 0; attempt < 100 && journal.size() != m_textA.size() + 48; ++attempt) {
    WriteBytes(m_path, m_textA);
    const pid_t pid = StartSaving(1);
    const bool whole = GrowsTo(Journal(), static_cast<off_t>(m_textA.size() + 48));
    Kill(pid);
    ASSERT_TRUE(whole) << "the save made no journal";
    journal = ReadBytes(Journal());
  }
  ASSERT_EQ(journal.size(), m_textA.size() + 48);

  // Cut short: its save never changed the file, which stays as it is.
  WriteBytes(m_path, m_textA);
  WriteBytes(Journal(), journal.substr(0, journal.size() - 1));
  EXPECT_EQ(LoadAndRead(), m_textA);
  EXPECT_EQ(ReadBytes(Journal()), kMissing);

  // For another file at the path (the old one was replaced): not copied
  // into the new one.
  const std::string other = m_folder.path().string() + "/other.cfg";
  WriteBytes(other, m_textB);
  ASSERT_EQ(rename(other.c_str(), m_path.c_str()), 0);
  WriteBytes(Journal(), journal);
  EXPECT_EQ(LoadAndRead(), m_textB);
  EXPECT_EQ(ReadBytes(Journal()), kMissing);

  // Whole and for this file: copied back.
  ASSERT_EQ(unlink(m_link.c_str()), 0);
  ASSERT_EQ(link(m_path.c_str(), m_link.c_str()), 0);
  WriteBytes(m_path, m_textA);
  const pid_t pid = StartSaving(1);
  (void)GrowsTo(Journal(), static_cast<off_t>(m_textA.size() + 48));
  Kill(pid);
  struct stat info {};
  EXPECT_EQ(LoadAndRead(), stat(Journal().c_str(), &info) == 0 ? m_textA : m_textB);
}

TEST_F(InPlace, KillInAFolderThatRefusesNewFilesLeavesTheOldDocument) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to save as a user the folder refuses";
  Prepare(1 << 20);
  // nobody may write the file but not its folder: the journal goes to
  // /var/tmp, named after the file's device and inode.
  ASSERT_EQ(unlink(m_link.c_str()), 0);
  ASSERT_EQ(chmod(m_path.c_str(), 0666), 0);
  ASSERT_EQ(chmod(m_folder.path().c_str(), 0755), 0);
  struct stat info {};
  ASSERT_EQ(stat(m_path.c_str(), &info), 0);
  char name[96];
  std::snprintf(name, sizeof name, "/var/tmp/.mxunit-%" PRIx64 "-%" PRIx64 ".journal",
                static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino));
  const std::string journal = name;
  int hot = 0;
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    WriteBytes(m_path, m_textA);
    const pid_t pid = StartSaving(1, true);
    ASSERT_TRUE(GrowsTo(journal, 0)) << "the save made no journal";
    std::this_thread::sleep_for(std::chrono::microseconds(round * 1000));
    Kill(pid);
    const bool killedInside = stat(journal.c_str(), &info) == 0;
    hot += killedInside ? 1 : 0;
    EXPECT_EQ(InChild([&] {
                if (!BecomeNobody()) return 10;
                CMXCfg doc;
                return doc.Load(m_wide.c_str()) == 0 ? 0 : 11;
              }),
              0);
    EXPECT_EQ(ReadBytes(m_path), killedInside ? m_textA : m_textB);
    EXPECT_NE(stat(journal.c_str(), &info), 0);
    EXPECT_EQ(m_folder.Names(), std::vector<std::string>{"doc.cfg"});
  }
  EXPECT_GT(hot, 0);
}

// A small file system of its own, mounted on a folder of the test's; empty
// path() when this process may not mount (not root, or in a container that
// forbids it).
class SmallDisk {
 public:
  explicit SmallDisk(const std::string& folder, const char* size) : m_path(folder + "/disk") {
    const std::string options = std::string("size=") + size;
    if (mkdir(m_path.c_str(), 0755) != 0 || mount("mxunit-test", m_path.c_str(), "tmpfs", 0, options.c_str()) != 0) {
      m_path.clear();
    }
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  ~SmallDisk() {
    if (!m_path.empty()) umount2(m_path.c_str(), MNT_DETACH);
  }
  const std::string& path() const { return m_path; }

 private:
  std::string m_path;
};

// Fills the file system at `folder` up to `free` bytes left.
void FillUp(const std::string& folder, long free) {
  const std::string filler = folder + "/filler";
  const int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  const std::string block(4096, 'f');
  while (write(fd, block.data(), block.size()) > 0) {
  }
  close(fd);
  struct stat info {};
  ASSERT_EQ(stat(filler.c_str(), &info), 0);
  ASSERT_EQ(truncate(filler.c_str(), info.st_size > free ? info.st_size - free : 0), 0);
}

TEST(CfgInPlaceDisk, FullDiskKeepsTheOldDocument) {
  ScratchFolder folder;
  SmallDisk disk(folder.path().string(), "8m");
  if (disk.path().empty()) GTEST_SKIP() << "cannot mount a small file system here";
  CMXCfg old;
  CMXCfg larger;
  Fill(old, 30000, 'o', 40);     // about 1.5 MB
  Fill(larger, 45000, 'n', 40);  // about 2.3 MB
  const std::string path = disk.path() + "/doc.cfg";
  const MXString wide = Wide(path);
  ASSERT_EQ(old.Save(wide.c_str()), 0);
  const std::string before = ReadBytes(path);
  ASSERT_EQ(link(path.c_str(), (disk.path() + "/link.cfg").c_str()), 0);
  // No room for the journal, then room for the journal but not for the
  // longer file: both fail before the file changes.
  for (const long free : {64L << 10, static_cast<long>(before.size()) + (256 << 10)}) {
    SCOPED_TRACE(free);
    std::remove((disk.path() + "/filler").c_str());
    FillUp(disk.path(), free);
    errno = 0;
    EXPECT_EQ(larger.Save(wide.c_str()), -1);
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_EQ(ReadBytes(path), before);
    CMXCfg back;
    EXPECT_EQ(back.Load(wide.c_str()), 0);
    EXPECT_EQ(test::Dump(back), test::Dump(old));
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(disk.path())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"doc.cfg", "filler", "link.cfg"}));
  }
}

}  // namespace
}  // namespace MorvexUNIT
