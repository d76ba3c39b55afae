// Arguments from the wide command line; output as wide text to a console and
// in the thread's ANSI code page to anything else; a console control handler
// that lets a save finish before a stop ends the process.
#include "console.h"

#include <shellapi.h>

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

// Stops held back, and the event a held-back stop waits on. The control
// handler runs on a thread of its own.
LONG volatile g_deferrals = 0;
HANDLE g_resumed = nullptr;

BOOL WINAPI WaitForDeferredWork(DWORD) {
  // A stop that comes while a save runs waits for it and its lock's
  // release; then the default handler ends the process. The lock file is
  // deleted as its handle closes.
  if (g_resumed != nullptr && InterlockedCompareExchange(&g_deferrals, 0, 0) != 0) {
    WaitForSingleObject(g_resumed, INFINITE);
  }
  return FALSE;
}

}  // namespace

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
  // The runtime buffers stderr when it is not a console: a message is due
  // when it is written, not when the process ends.
  if (stream == stderr) std::fflush(stream);
}

MXString FileEncodingName() { return Wide(("code page " + std::to_string(GetACP())).c_str()); }

RemoveLockOnStop::RemoveLockOnStop(MorvexUNIT::platform::EditLock&) {
  if (g_resumed == nullptr) g_resumed = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  SetConsoleCtrlHandler(WaitForDeferredWork, TRUE);
}

RemoveLockOnStop::~RemoveLockOnStop() = default;

StopsDeferred::StopsDeferred() {
  if (InterlockedIncrement(&g_deferrals) == 1 && g_resumed != nullptr) ResetEvent(g_resumed);
}

StopsDeferred::~StopsDeferred() {
  if (InterlockedDecrement(&g_deferrals) == 0 && g_resumed != nullptr) SetEvent(g_resumed);
}

}  // namespace mxcfg
