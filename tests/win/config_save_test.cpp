// Saves and loads on Windows: a target held open without sharing, and a
// file too large for a 32-bit process.
#include <gtest/gtest.h>
#include <windows.h>

#include "config_test_util.h"

namespace MorvexUNIT {
namespace {

using test::kHeader;
using test::TempFile;

TEST(CfgWinSave, LockedTargetKeepsItsBytes) {
  TempFile file;
  const std::string old = kHeader + "\r\n[Old]\r\n[END]";
  file.Write(old);
  HANDLE lock = CreateFileW(file.wide().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(lock, INVALID_HANDLE_VALUE);
  CMXCfg doc;
  doc.Add(MXTEXT("New"));
  EXPECT_EQ(doc.Save(file.wide().c_str()), -1);
  CloseHandle(lock);
  EXPECT_EQ(file.Read(), old);
  EXPECT_EQ(test::FilesStartingWith(file.path()), 1);  // no temporary file left
  EXPECT_EQ(doc.Save(file.wide().c_str()), 0);
}

TEST(CfgWinLoad, FileBeyondFourGibibytesIsRefused) {
  TempFile file;
  file.Write(kHeader + "\r\n[S]\r\n[END]");
  HANDLE handle = CreateFileW(file.wide().c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  LARGE_INTEGER size;
  size.QuadPart = 5LL << 30;  // 5 GiB, which a 32-bit offset sees as 1 GiB
  DWORD returned = 0;
  DeviceIoControl(handle, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
  ASSERT_TRUE(SetFilePointerEx(handle, size, nullptr, FILE_BEGIN));
  ASSERT_TRUE(SetEndOfFile(handle));
  CloseHandle(handle);
  CMXCfg doc;
  EXPECT_EQ(doc.Load(file.wide().c_str()), -1);
  EXPECT_EQ(doc.Size(), 0);
}

}  // namespace
}  // namespace MorvexUNIT
