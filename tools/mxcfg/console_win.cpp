// Arguments from the wide command line; output as wide text to a console and
// in the thread's ANSI code page to anything else.
#include "console.h"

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

std::FILE* OpenForReading(const MXString& path) {
  std::FILE* file = nullptr;
  const errno_t error = _wfopen_s(&file, path.c_str(), L"rb");
  if (error != 0) errno = error;
  return error == 0 ? file : nullptr;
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
  std::string bytes(MorvexUNIT::platform::MaxAnsiBytes(text.size()), '\0');
  const std::ptrdiff_t n = MorvexUNIT::platform::WideToAnsi(text.data(), text.size(), bytes.data());
  if (n > 0) std::fwrite(bytes.data(), 1, static_cast<std::size_t>(n), stream);
}

}  // namespace mxcfg
