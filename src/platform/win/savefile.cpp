// Atomic saves on Windows: a temporary file beside the target, flushed with
// FlushFileBuffers and moved over the target with MoveFileExW.
#include "platform/savefile.h"

#include <fcntl.h>
#include <io.h>

#include <cstdint>
#include <cwchar>
#include <string>

namespace MorvexUNIT::platform {

namespace {

constexpr int kMoveRetries = 5;
constexpr DWORD kFirstRetryDelayMs = 10;

LONG volatile g_counter = 0;

}  // namespace

struct SaveFile::State {
  std::wstring target;
  std::wstring temp;
  std::FILE* file = nullptr;
};

SaveFile::SaveFile() noexcept = default;

SaveFile::~SaveFile() {
  if (m_state == nullptr) return;
  if (m_state->file != nullptr) std::fclose(m_state->file);
  if (!m_state->temp.empty()) DeleteFileW(m_state->temp.c_str());
}

bool SaveFile::Open(const MXWCHAR* path) noexcept {
  try {
    auto state = std::make_unique<State>();
    state->target = path;
    HANDLE handle = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100 && handle == INVALID_HANDLE_VALUE; ++attempt) {
      wchar_t suffix[48];
      std::swprintf(suffix, sizeof suffix / sizeof suffix[0], L".%lx-%lx-%lx.tmp", GetCurrentProcessId(),
                    static_cast<unsigned long>(InterlockedIncrement(&g_counter)), GetTickCount());
      state->temp = state->target + suffix;
      handle = CreateFileW(state->temp.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
      if (handle == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS &&
          GetLastError() != ERROR_ALREADY_EXISTS) {
        return false;
      }
    }
    if (handle == INVALID_HANDLE_VALUE) return false;
    m_state = std::move(state);  // from here on the destructor removes the temporary file
    const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_RDWR | _O_BINARY);
    if (fd < 0) {
      CloseHandle(handle);
      return false;
    }
    m_state->file = _fdopen(fd, "w+b");
    if (m_state->file == nullptr) _close(fd);
    return m_state->file != nullptr;
  } catch (...) {
    return false;
  }
}

std::FILE* SaveFile::stream() const noexcept { return m_state != nullptr ? m_state->file : nullptr; }

bool SaveFile::Commit() noexcept {
  if (m_state == nullptr || m_state->file == nullptr) return false;
  State& s = *m_state;
  bool ok = std::fflush(s.file) == 0 && std::ferror(s.file) == 0;
  if (ok) ok = FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(s.file)))) != 0;
  if (std::fclose(s.file) != 0) ok = false;
  s.file = nullptr;
  if (!ok) return false;  // the destructor removes the temporary file
  DWORD delay = kFirstRetryDelayMs;
  for (int attempt = 0;; ++attempt) {
    if (MoveFileExW(s.temp.c_str(), s.target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      s.temp.clear();
      return true;
    }
    const DWORD error = GetLastError();
    if (attempt == kMoveRetries || (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION)) return false;
    Sleep(delay);
    delay *= 2;
  }
}

}  // namespace MorvexUNIT::platform
