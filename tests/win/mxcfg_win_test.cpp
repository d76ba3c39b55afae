// mxcfg on Windows's own files and locks: a device is refused as not a
// regular file, and an edit lock held by a live process names it, while one
// whose holder is killed goes with its handle (delete on close) and lets the
// next edit go ahead at once.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>

#include "platform/savefile.h"
#include "support/mxcfg_util.h"

namespace MorvexUNIT::test {
namespace {

TEST_F(MxcfgTest, DevicesAreRefused) {
  RunCases({
      {kNoFile, {"get", "NUL", "s", "k"}, 2, "", "NUL: not a regular file"},
      {kNoFile, {"check", "NUL"}, 2, "", "NUL: not a regular file"},
  });
}

// The variable that makes this program, started again by the test below, a
// process that takes the edit lock of the file it names and waits to be
// killed.
constexpr char kHolderVariable[] = "MXUNIT_TEST_HOLD_EDIT_LOCK";

TEST(MxcfgLockHolder, HoldsTheLockWhenStartedByTheKillTest) {
  const char* path = std::getenv(kHolderVariable);
  if (path == nullptr) GTEST_SKIP() << "a helper of MxcfgTest.LockOfAKilledHolderGoesWithIt";
  platform::EditLock lock;
  if (lock.TryTake(Wide(path).c_str()) != platform::EditLock::kTaken) std::exit(3);
  for (;;) Sleep(1000);
}

TEST_F(MxcfgTest, LockOfAKilledHolderGoesWithIt) {
  WriteBytes(m_file, kBase);
  const std::string lock = m_file + ".lock";
  ASSERT_TRUE(SetEnvironmentVariableA(kHolderVariable, m_file.c_str()));
  wchar_t self[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
  std::wstring command =
      std::wstring(L"\"") + self + L"\" --gtest_filter=MxcfgLockHolder.HoldsTheLockWhenStartedByTheKillTest";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION holder{};
  ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &holder));
  SetEnvironmentVariableA(kHolderVariable, nullptr);
  const bool taken = Eventually([&] { return Exists(lock); });
  if (taken) {
    // Held by a live process: named, and refused.
    EXPECT_EQ(RunMxcfg({"set", m_file, "window", "width", "1", "--wait", "50"}, "", m_dir + "/err"), 2);
    const std::string err = Output(m_dir + "/err");
    EXPECT_NE(err.find("is held by the edit of process " + std::to_string(holder.dwProcessId) + " on "),
              std::string::npos)
        << err;
  }
  TerminateProcess(holder.hProcess, 9);
  WaitForSingleObject(holder.hProcess, INFINITE);
  CloseHandle(holder.hThread);
  CloseHandle(holder.hProcess);
  ASSERT_TRUE(taken) << "the holder never took the lock";
  // Killed: the lock file goes as its handle closes, and the next edit goes
  // ahead at once.
  EXPECT_TRUE(Eventually([&] { return !Exists(lock); }));
  EXPECT_EQ(RunMxcfg({"set", m_file, "window", "width", "2", "--wait", "0"}), 0);
  EXPECT_FALSE(Exists(lock));
  EXPECT_NE(ReadBytes(m_file).find("  width=2\r\n"), std::string::npos);
}

}  // namespace
}  // namespace MorvexUNIT::test
