// Saves and loads on Windows: a target held open with and without sharing,
// the target's attributes, hard links, paths that the temporary name takes
// past MAX_PATH, a file too large for a 32-bit process, kills of an in-place
// copy, and files replaced while a save runs.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "platform/savefile.h"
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

// The path of `name` in the scratch folder, as Win32 calls take it.
std::wstring PathIn(const test::ScratchFolder& folder, const char* name) { return folder.Path(name).wstring(); }

std::string ReadWide(const std::wstring& path) {
  const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return test::kMissing;
  std::string bytes;
  char chunk[65536];
  DWORD read = 0;
  while (ReadFile(handle, chunk, sizeof chunk, &read, nullptr) && read > 0) bytes.append(chunk, read);
  CloseHandle(handle);
  return bytes;
}

void WriteWide(const std::wstring& path, const std::string& bytes) {
  const HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_ALWAYS, 0, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
  ASSERT_TRUE(SetEndOfFile(handle));
  CloseHandle(handle);
}

// A document of `keys` keys in one section, each with the value `fill`
// repeated 40 times.
void Fill(CMXCfg& doc, int keys, char fill) {
  std::string text = "[S]\r\n";
  const std::string value(40, fill);
  for (int i = 0; i < keys; ++i) text += "  k" + std::to_string(i) + "=" + value + "\r\n";
  ASSERT_EQ(doc.LoadStream(test::Wide(text).c_str()), 0);
}

// The variable that makes this program, started again by the kill test, a
// process that saves two documents in turn into the file it names.
constexpr char kSaverVariable[] = "MXUNIT_TEST_SAVE_FOREVER";

TEST(CfgWinInPlace, SavesForeverWhenStartedByTheKillTest) {
  const char* path = std::getenv(kSaverVariable);
  if (path == nullptr) GTEST_SKIP() << "a helper of CfgWinInPlace.KillOfTheCopyLeavesTheOldOrTheNewDocument";
  CMXCfg a;
  CMXCfg b;
  Fill(a, 17000, 'a');
  Fill(b, 21000, 'b');
  const MXString wide = test::Wide(path);
  for (int i = 0;; ++i) (i % 2 == 0 ? b : a).Save(wide.c_str());
}

TEST(CfgWinInPlace, KillOfTheCopyLeavesTheOldOrTheNewDocument) {
  // The file has a second hard link, so every save copies into it; a child
  // saving in a loop is terminated at random moments.
  test::ScratchFolder folder;
  const std::wstring path = PathIn(folder, "doc.cfg");
  CMXCfg a;
  CMXCfg b;
  Fill(a, 17000, 'a');
  Fill(b, 21000, 'b');
  ASSERT_EQ(b.Save(path.c_str()), 0);
  const std::string textB = ReadWide(path);
  const DWORD start = GetTickCount();
  ASSERT_EQ(a.Save(path.c_str()), 0);
  const DWORD save = GetTickCount() - start + 1;
  const std::string textA = ReadWide(path);
  ASSERT_TRUE(CreateHardLinkW(PathIn(folder, "link.cfg").c_str(), path.c_str(), nullptr));
  wchar_t self[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
  wchar_t full[MAX_PATH];
  ASSERT_GT(GetFullPathNameW(path.c_str(), MAX_PATH, full, nullptr), 0u);
  std::string narrow;
  for (const wchar_t* c = full; *c != 0; ++c) narrow += static_cast<char>(*c);
  ASSERT_TRUE(SetEnvironmentVariableA(kSaverVariable, narrow.c_str()));
  std::mt19937 random(2024);
  std::uniform_int_distribution<DWORD> pause(0, 4 * save);
  constexpr int kKills = 12;
  int torn = 0;
  int hot = 0;  // kills inside the copy, which left a journal
  for (int round = 0; round < kKills; ++round) {
    std::wstring command =
        std::wstring(L"\"") + self + L"\" --gtest_filter=CfgWinInPlace.SavesForeverWhenStartedByTheKillTest";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    ASSERT_TRUE(
        CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child));
    // Waits until the child has begun to save, then a little more.
    while (ReadWide(path) == textA && WaitForSingleObject(child.hProcess, 0) == WAIT_TIMEOUT) {
    }
    Sleep(pause(random));
    TerminateProcess(child.hProcess, 9);
    WaitForSingleObject(child.hProcess, INFINITE);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    hot += GetFileAttributesW(PathIn(folder, ".doc.cfg.journal").c_str()) != INVALID_FILE_ATTRIBUTES ? 1 : 0;
    CMXCfg probe;
    EXPECT_EQ(probe.Load(path.c_str()), 0);
    const std::string now = ReadWide(path);
    torn += now != textA && now != textB ? 1 : 0;
    WriteWide(path, textA);
    // The temporary file of a save killed before its copy may stay.
    for (const std::string& name : folder.Names()) {
      if (name != "doc.cfg" && name != "link.cfg") DeleteFileW(PathIn(folder, name.c_str()).c_str());
    }
  }
  SetEnvironmentVariableA(kSaverVariable, nullptr);
  std::printf("%d kills, %d inside the copy, %d torn\n", kKills, hot, torn);
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(ReadWide(PathIn(folder, "link.cfg")), ReadWide(path));
}

TEST(CfgWinSave, FileReplacedDuringTheSaveIsNotWrittenOver) {
  // The writing callback moves another file over the target, as a second
  // program could while the save runs: the save does not replace or copy
  // over a file it did not begin with.
  test::ScratchFolder folder;
  static std::wstring s_path;
  static std::wstring s_other;
  s_path = PathIn(folder, "doc.cfg");
  s_other = PathIn(folder, "other.cfg");
  const CMXCfg::WriteCallback swap = [](CMXCfg*, std::FILE* file) {
    WriteWide(s_other, "someone else's");
    MoveFileExW(s_other.c_str(), s_path.c_str(), MOVEFILE_REPLACE_EXISTING);
    std::fputs("[END]", file);
    return 0;
  };
  for (const bool linked : {false, true}) {
    SCOPED_TRACE(linked ? "copied in place" : "moved");
    WriteWide(s_path, kHeader + "\r\n[Old]\r\n[END]");
    if (linked) {
      ASSERT_TRUE(CreateHardLinkW(PathIn(folder, "link.cfg").c_str(), s_path.c_str(), nullptr));
    }
    errno = 0;
    EXPECT_EQ(NewDocument().Save(s_path.c_str(), swap), -1);
    EXPECT_EQ(errno, platform::kFileReplaced);
    EXPECT_EQ(ReadWide(s_path), "someone else's");
    if (linked) {
      EXPECT_EQ(ReadWide(PathIn(folder, "link.cfg")), kHeader + "\r\n[Old]\r\n[END]");
      ASSERT_TRUE(DeleteFileW(PathIn(folder, "link.cfg").c_str()));
    }
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"doc.cfg"});
  }
}

TEST(CfgWinSave, SaveOverAnExpectedFileRefusesAnother) {
  // What a program that read the file (mxcfg) asks of the save: the
  // identity it read (volume serial number and file index).
  test::ScratchFolder folder;
  const std::wstring path = PathIn(folder, "doc.cfg");
  WriteWide(path, kHeader + "\r\n[Old]\r\n[END]");
  platform::FileIdentity read;
  {
    platform::LoadSource source;
    ASSERT_TRUE(source.Open(path.c_str()));
    read = source.identity();
  }
  WriteWide(PathIn(folder, "other.cfg"), "other");
  ASSERT_TRUE(MoveFileExW(PathIn(folder, "other.cfg").c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING));
  platform::SaveFile save;
  errno = 0;
  EXPECT_FALSE(save.Open(path.c_str(), &read));
  EXPECT_EQ(errno, platform::kFileReplaced);
  platform::FileIdentity now;
  {
    platform::LoadSource source;
    ASSERT_TRUE(source.Open(path.c_str()));
    now = source.identity();
  }
  EXPECT_NE(now, read);
  platform::SaveFile again;
  ASSERT_TRUE(again.Open(path.c_str(), &now));
  std::fputs("saved", again.stream());
  EXPECT_TRUE(again.Commit());
  EXPECT_EQ(ReadWide(path), "saved");
}

}  // namespace
}  // namespace MorvexUNIT
