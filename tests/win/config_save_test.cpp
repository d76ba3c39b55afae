// Saves and loads on Windows: a target held open with and without sharing,
// the target's attributes, hard links, paths that the temporary name takes
// past MAX_PATH, and a file too large for a 32-bit process.
#include <gtest/gtest.h>
#include <windows.h>

#include "support/config_util.h"

namespace MorvexUNIT {
namespace {

using test::kHeader;
using test::kNewFile;
using test::NewDocument;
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
  EXPECT_EQ(file.folder().Names(), std::vector<std::string>{file.name()});  // no temporary file left
  EXPECT_EQ(doc.Save(file.wide().c_str()), 0);
}

TEST(CfgWinSave, TargetOpenWithoutDeleteSharingIsWrittenInPlace) {
  TempFile file;
  file.Write(kHeader + "\r\n[Old]\r\n  k=a longer old text\r\n[END]");
  HANDLE open = CreateFileW(file.wide().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(open, INVALID_HANDLE_VALUE);
  EXPECT_EQ(NewDocument().Save(file.wide().c_str()), 0);
  CloseHandle(open);
  EXPECT_EQ(file.Read(), kNewFile);
  EXPECT_EQ(file.folder().Names(), std::vector<std::string>{file.name()});
}

TEST(CfgWinSave, AttributesAreKeptAndReadOnlyIsRefused) {
  TempFile file;
  const DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
  file.Write("old");
  ASSERT_TRUE(SetFileAttributesW(file.wide().c_str(), kept));
  ASSERT_EQ(NewDocument().Save(file.wide().c_str()), 0);
  EXPECT_EQ(GetFileAttributesW(file.wide().c_str()) & kept, kept);
  EXPECT_EQ(file.Read(), kNewFile);

  ASSERT_TRUE(SetFileAttributesW(file.wide().c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(NewDocument().Save(file.wide().c_str()), -1);
  ASSERT_TRUE(SetFileAttributesW(file.wide().c_str(), FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(file.Read(), kNewFile);
  EXPECT_EQ(file.folder().Names(), std::vector<std::string>{file.name()});
}

TEST(CfgWinSave, HardLinksStayShared) {
  TempFile file;
  TempFile other(".link");
  file.Write("old");
  ASSERT_TRUE(CreateHardLinkW(other.wide().c_str(), file.wide().c_str(), nullptr));
  ASSERT_EQ(NewDocument().Save(file.wide().c_str()), 0);
  EXPECT_EQ(other.Read(), kNewFile);
}

// The bytes of the file at the absolute `path`, read through its long form.
std::string ReadLong(const std::wstring& path) {
  const HANDLE handle =
      CreateFileW((L"\\\\?\\" + path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return "<missing>";
  std::string bytes(4096, '\0');
  DWORD read = 0;
  ReadFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
  CloseHandle(handle);
  bytes.resize(read);
  return bytes;
}

TEST(CfgWinSave, LongPathsAndNames) {
  // A folder whose path leaves room for the file's name but not for the
  // temporary name beside it, and names of 250 and 255 characters, whose
  // temporary names must be shortened.
  const test::ScratchFolder scratch;
  std::wstring folder = scratch.path().wstring() + L"\\";
  folder += std::wstring(MAX_PATH - 30 - folder.size(), L'd');
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  const std::wstring paths[] = {folder + L"\\settings.cfg", folder + L"\\" + std::wstring(250, L'n'),
                                folder + L"\\" + std::wstring(255, L'n')};
  for (const std::wstring& path : paths) {
    SCOPED_TRACE(path.size());
    EXPECT_EQ(NewDocument().Save(path.c_str()), 0);
    EXPECT_EQ(ReadLong(path), kNewFile);
    DeleteFileW((L"\\\\?\\" + path).c_str());
  }
  EXPECT_TRUE(RemoveDirectoryW(folder.c_str()));  // fails when a temporary file was left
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
