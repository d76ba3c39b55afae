// Arguments from the wide command line; output as wide text to a console and
// in the thread's ANSI code page to anything else; the edit lock as a file
// made with CREATE_NEW, removed by a console control handler when the
// process is stopped.
#include "console.h"

#include <io.h>
#include <shellapi.h>

#include <cerrno>
#include <string>

#include "platform/text.h"

namespace mxcfg {

std::vector<MXString> Arguments(int, char**) {
  std::vector<MXString> args;
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
  if (argv == nullptr) return args;
  for (int i = 1; i < count; ++i) args.emplace_back(argv[i]);
  LocalFree(argv);
  return args;
}

namespace {

// The held lock file, for the control handler, which runs on a thread of
// its own.
std::wstring g_lockPath;
LONG volatile g_lockHeld = 0;

BOOL WINAPI RemoveLockAndStop(DWORD) {
  if (InterlockedExchange(&g_lockHeld, 0) != 0) DeleteFileW(g_lockPath.c_str());
  return FALSE;  // the default handler ends the process
}

// errno for a Win32 error of CreateFileW.
int ErrnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      return EACCES;
    default:
      return EIO;
  }
}

}  // namespace

std::FILE* OpenForReading(const MXString& path, bool& notRegular) {
  notRegular = false;
  std::FILE* file = nullptr;
  const errno_t error = _wfopen_s(&file, path.c_str(), L"rb");
  if (error != 0) {
    errno = error;
    return nullptr;
  }
  if (GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)))) != FILE_TYPE_DISK) {
    std::fclose(file);
    notRegular = true;
    return nullptr;
  }
  return file;
}

void Write(std::FILE* stream, const MXString& text) {
  if (text.empty()) return;
  HANDLE handle = GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode)) {
    std::fflush(stream);
    DWORD written = 0;
    WriteConsoleW(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    return;
  }
  const std::string bytes = MorvexUNIT::platform::ToAnsi(text);
  std::fwrite(bytes.data(), 1, bytes.size(), stream);
}

MXString FileEncodingName() { return Wide(("code page " + std::to_string(GetACP())).c_str()); }

EditLock::Result EditLock::TryTake(const MXString& path) {
  if (m_held) return kTaken;
  g_lockPath = path;
  SetConsoleCtrlHandler(RemoveLockAndStop, TRUE);
  const HANDLE handle =
      CreateFileW(g_lockPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return kBusy;
    // A lock file that its holder is deleting refuses access until it is gone.
    if (error == ERROR_ACCESS_DENIED && GetFileAttributesW(g_lockPath.c_str()) != INVALID_FILE_ATTRIBUTES) {
      return kBusy;
    }
    errno = ErrnoOf(error);
    return kFailed;
  }
  CloseHandle(handle);
  InterlockedExchange(&g_lockHeld, 1);
  m_held = true;
  return kTaken;
}

void EditLock::Release() {
  if (!m_held) return;
  if (InterlockedExchange(&g_lockHeld, 0) != 0) DeleteFileW(g_lockPath.c_str());
  m_held = false;
}

}  // namespace mxcfg
