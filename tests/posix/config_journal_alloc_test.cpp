// A load that finds the hot journal of an in-place save killed midway, with
// its N-th allocation failing (support/alloc_fault.h: the library's and, on
// Linux, the C library's) for N = 1, 2, ... until a load completes: every
// attempt gives the old document, or -1 with nothing lost (the file and its
// journal as they were, or the journal already copied back), so that a load
// after it gives the old document.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "support/alloc_fault.h"
#include "support/config_util.h"

namespace MorvexUNIT {
namespace {

TEST(JournalOutOfMemory, LoadOfAFileWithAHotJournalLosesNothing) {
  const test::ScratchFolder scratch;
  const std::string path = scratch.Path("doc.cfg").string();
  const std::string journal = scratch.Path(".doc.cfg.journal").string();
  const MXString wide = scratch.WidePath("doc.cfg");
  CMXCfg old;
  CMXCfg next;
  ASSERT_EQ(old.LoadStream(MXTEXT("; kept\r\n[Old]\r\n  k=v\r\n  j=w\r\n")), 0);
  ASSERT_EQ(next.LoadStream(MXTEXT("[New]\r\n  k=v\r\n")), 0);
  ASSERT_EQ(old.Save(wide.c_str()), 0);
  const std::string before = test::ReadBytes(path);
  ASSERT_EQ(link(path.c_str(), scratch.Path("link.cfg").c_str()), 0);
  // A save killed once its journal was whole (40 bytes of header, the old
  // content, 8 of checksum).
  const off_t whole = static_cast<off_t>(before.size() + 48);
  std::string hot;
  for (int attempt = 0; attempt < 100 && hot.size() != static_cast<std::size_t>(whole); ++attempt) {
    test::WriteBytes(path, before);
    const pid_t pid = fork();
    if (pid == 0) _exit(next.Save(wide.c_str()) == 0 ? 0 : 1);
    struct stat info {};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (stat(journal.c_str(), &info) != 0 || info.st_size < whole) {
      if (waitpid(pid, nullptr, WNOHANG) == pid || std::chrono::steady_clock::now() > deadline) break;
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    hot = test::ReadBytes(journal);
  }
  ASSERT_EQ(hot.size(), static_cast<std::size_t>(whole));
  const std::string torn = test::ReadBytes(path);
  const std::string dump = test::Dump(old);

  int attempts = 0;
  for (int n = 1;; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    test::WriteBytes(path, torn);
    test::WriteBytes(journal, hot);
    CMXCfg doc;
    test::FailAllocation(n);
    const int result = doc.Load(wide.c_str());
    test::FailAllocation(0);
    ++attempts;
    if (result == 0) {
      EXPECT_EQ(test::Dump(doc), dump);
      EXPECT_EQ(test::ReadBytes(path), before);
    } else {
      EXPECT_TRUE(test::AllocationFailed());
      EXPECT_EQ(result, -1);
      // Nothing done, or the journal copied back: either way a load now
      // gives the old document.
      const std::string now = test::ReadBytes(path);
      EXPECT_TRUE(now == before || (now == torn && test::ReadBytes(journal) == hot));
      CMXCfg again;
      EXPECT_EQ(again.Load(wide.c_str()), 0);
      EXPECT_EQ(test::Dump(again), dump);
    }
    if (!test::AllocationFailed() || ::testing::Test::HasFailure()) break;
  }
  std::printf("Load with a hot journal: %d attempts\n", attempts);
}

}  // namespace
}  // namespace MorvexUNIT
