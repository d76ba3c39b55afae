// Load, Save and SaveKey with the C library's allocator failing (see
// posix/failing_malloc.h), so that the failures inside fopen, fdopen and
// the library's other calls into the C library are met as well as those of
// operator new: the N-th call fails for N = 1, 2, ... until an attempt
// completes. Every attempt before must give -1 (or, for SaveKey, the
// allocation failure as an exception) with the file byte for byte as it was
// and nothing left beside it; a failed save leaves errno ENOMEM.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "support/config_util.h"
#include "support/failing_malloc.h"

namespace MorvexUNIT {
namespace {

using test::FailMalloc;
using test::MallocFailed;
using test::ReadBytes;
using test::ScratchFolder;
using test::Wide;
using test::WriteBytes;

// A text with comments, several sections, non-ASCII values and a key with
// many values, longer than the reader's and the writer's buffers.
std::string Text() {
  std::string text =
      test::kHeader + "\r\n; first\r\n[A]\r\n  x=1\r\n; on y\r\n  y=\xC3\xA9\xE6\x97\xA5\r\n[B]\r\n  z=2\r\n[Many]\r\n";
  for (int i = 0; i < 3000; ++i) text += "  v=value number " + std::to_string(i) + "\r\n";
  return text + "[END]";
}

const std::string kOld = test::kHeader + "\r\n[Old]\r\n  k=v\r\n[END]";

int WriteTail(CMXCfg*, std::FILE* file) { return std::fputs("[END]", file) >= 0 ? 7 : -1; }

// Sweeps `attempt`, which runs with the N-th allocation failing, after
// `prepare`; `check` looks at every attempt, told whether the failing
// allocation was reached. Returns the number of attempts.
template <class Prepare, class Attempt, class Check>
int Sweep(Prepare prepare, Attempt attempt, Check check) {
  for (int n = 1;; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    prepare();
    FailMalloc(n);
    attempt();
    FailMalloc(0);
    const bool failed = MallocFailed();
    check(failed);
    if (!failed || ::testing::Test::HasFailure()) return n;
  }
}

TEST(MallocFailure, LoadGivesTheWholeDocumentOrNothing) {
  ScratchFolder folder;
  const std::string path = folder.path().string() + "/doc.cfg";
  const MXString wide = Wide(path);
  WriteBytes(path, Text());
  CMXCfg expected;
  ASSERT_EQ(expected.Load(wide.c_str()), 0);
  const std::string dump = test::Dump(expected);
  CMXCfg doc;
  int result = 0;
  const int attempts = Sweep([] {}, [&] { result = doc.Load(wide.c_str()); },
                             [&](bool failed) {
                               if (result == 0) {
                                 EXPECT_EQ(test::Dump(doc), dump);
                               } else {
                                 EXPECT_TRUE(failed);
                                 EXPECT_EQ(result, -1);
                                 EXPECT_EQ(doc.Size(), 0);
                               }
                               EXPECT_EQ(ReadBytes(path), Text());
                             });
  std::printf("Load: %d attempts\n", attempts);
}

// (a writing callback is used, the file has a second hard link)
class MallocFailureSave : public ::testing::TestWithParam<std::tuple<bool, bool>> {};

TEST_P(MallocFailureSave, EveryFailedAttemptKeepsTheOldFile) {
  const bool withCallback = std::get<0>(GetParam());
  const bool linked = std::get<1>(GetParam());
  ScratchFolder folder;
  const std::string path = folder.path().string() + "/doc.cfg";
  const MXString wide = Wide(path);
  CMXCfg doc;
  ASSERT_EQ(doc.LoadStream(Wide(Text()).c_str()), 0);
  const int success = withCallback ? 7 : 0;
  ASSERT_EQ(doc.Save(wide.c_str(), withCallback ? WriteTail : nullptr), success);
  const std::string expected = ReadBytes(path);
  if (linked) {
    ASSERT_EQ(link(path.c_str(), (folder.path().string() + "/link.cfg").c_str()), 0);
  }
  const std::vector<std::string> names = folder.Names();
  int result = 0;
  int error = 0;
  const int attempts = Sweep([&] { WriteBytes(path, kOld); },
                             [&] {
                               errno = 0;
                               result = doc.Save(wide.c_str(), withCallback ? WriteTail : nullptr);
                               error = errno;
                             },
                             [&](bool failed) {
                               // A failure the C library works around (an
                               // unbuffered stream) may still give the whole save.
                               if (result == success) {
                                 EXPECT_EQ(ReadBytes(path), expected);
                               } else {
                                 EXPECT_TRUE(failed);
                                 EXPECT_EQ(result, -1);
                                 EXPECT_EQ(error, ENOMEM);
                                 EXPECT_EQ(ReadBytes(path), kOld);
                               }
                               EXPECT_EQ(folder.Names(), names);  // no temporary file or journal left
                             });
  std::printf("Save%s%s: %d attempts\n", withCallback ? " with a callback" : "", linked ? " in place" : "", attempts);
}

INSTANTIATE_TEST_SUITE_P(WritersAndPaths, MallocFailureSave, ::testing::Combine(::testing::Bool(), ::testing::Bool()));

TEST(MallocFailure, SaveKeyKeepsTheFileWhenItCannotReadOrWriteIt) {
  ScratchFolder folder;
  const std::string path = folder.path().string() + "/doc.cfg";
  const MXString wide = Wide(path);
  CMXCfg source;
  ASSERT_EQ(source.LoadStream(MXTEXT("[A]\r\n  x=changed\r\n")), 0);
  WriteBytes(path, Text());
  ASSERT_EQ(source.SaveKey(wide.c_str(), nullptr, MXTEXT("A"), MXTEXT("x"), false), 0);
  const std::string expected = ReadBytes(path);
  ASSERT_NE(expected.find("x=changed"), std::string::npos);
  int result = 0;
  bool threw = false;
  const int attempts = Sweep([&] { WriteBytes(path, Text()); },
                             [&] {
                               threw = false;
                               try {
                                 result = source.SaveKey(wide.c_str(), nullptr, MXTEXT("A"), MXTEXT("x"), false);
                               } catch (const std::bad_alloc&) {
                                 threw =
                                     true;  // an allocation failure outside the read and the save reaches the caller
                               }
                             },
                             [&](bool failed) {
                               if (!threw && result == 0) {
                                 EXPECT_EQ(ReadBytes(path), expected);
                               } else {
                                 EXPECT_TRUE(failed);
                                 EXPECT_TRUE(threw || result == -1);
                                 EXPECT_EQ(ReadBytes(path), Text());
                               }
                               EXPECT_EQ(folder.Names(), std::vector<std::string>{"doc.cfg"});
                             });
  std::printf("SaveKey: %d attempts\n", attempts);
}

TEST(MallocFailure, LoadOfAFileWithAHotJournalLosesNothing) {
  ScratchFolder folder;
  const std::string path = folder.path().string() + "/doc.cfg";
  const std::string journal = folder.path().string() + "/.doc.cfg.journal";
  const MXString wide = Wide(path);
  CMXCfg old;
  CMXCfg next;
  ASSERT_EQ(old.LoadStream(MXTEXT("; kept\r\n[Old]\r\n  k=v\r\n  j=w\r\n")), 0);
  ASSERT_EQ(next.LoadStream(MXTEXT("[New]\r\n  k=v\r\n")), 0);
  ASSERT_EQ(old.Save(wide.c_str()), 0);
  const std::string before = ReadBytes(path);
  ASSERT_EQ(link(path.c_str(), (folder.path().string() + "/link.cfg").c_str()), 0);
  // A save killed once its journal was whole.
  std::string hot;
  for (int attempt = 0; attempt < 100 && hot.size() != before.size() + 48; ++attempt) {
    WriteBytes(path, before);
    const pid_t pid = fork();
    if (pid == 0) _exit(next.Save(wide.c_str()) == 0 ? 0 : 1);
    struct stat info {};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (stat(journal.c_str(), &info) != 0 || info.st_size < static_cast<off_t>(before.size() + 48)) {
      if (waitpid(pid, nullptr, WNOHANG) == pid || std::chrono::steady_clock::now() > deadline) break;
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    hot = ReadBytes(journal);
  }
  ASSERT_EQ(hot.size(), before.size() + 48);
  const std::string torn = ReadBytes(path);
  const std::string dump = test::Dump(old);
  CMXCfg doc;
  int result = 0;
  const int attempts = Sweep(
      [&] {
        WriteBytes(path, torn);
        WriteBytes(journal, hot);
      },
      [&] { result = doc.Load(wide.c_str()); },
      [&](bool failed) {
        if (failed) {
          EXPECT_EQ(result, -1);
          // Either nothing was done or the journal was copied back: a load
          // then gives the old document.
          const std::string now = ReadBytes(path);
          EXPECT_TRUE(now == before || (now == torn && ReadBytes(journal) == hot));
          CMXCfg again;
          EXPECT_EQ(again.Load(wide.c_str()), 0);
          EXPECT_EQ(test::Dump(again), dump);
        } else {
          EXPECT_EQ(test::Dump(doc), dump);
          EXPECT_EQ(ReadBytes(path), before);
        }
      });
  std::printf("Load with a hot journal: %d attempts\n", attempts);
}

}  // namespace
}  // namespace MorvexUNIT
