// Saves on Windows: a temporary file beside the target with the target's
// attributes, flushed with FlushFileBuffers and moved over the target with
// MoveFileExW; copied into the target in place where the move cannot be
// done (the target held open elsewhere) or would split hard links.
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
constexpr int kNameAttempts = 100;

// The temporary name: "." + base name + "." + eight hex digits + ".tmp".
constexpr wchar_t kTempPrefix = L'.';
constexpr wchar_t kTempFormat[] = L".%08lx.tmp";
constexpr std::size_t kTempFixedLength = 1 + 1 + 8 + 4;
// The longest name of one path component on Windows file systems.
constexpr std::size_t kMaxComponent = 255;
// Attributes a replacement carries over from the file it replaces.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
// The copy buffer of an in-place write.
constexpr DWORD kCopyChunk = 16384;

LONG volatile g_counter = 0;

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// The absolute form of `path` that Win32 calls take at any length: with the
// "\\?\" prefix ("\\?\UNC\" for a network path) when it reaches MAX_PATH.
// Empty when the path cannot be made absolute.
std::wstring CallablePath(const std::wstring& full, bool longForm) {
  if (!longForm || full.compare(0, 4, L"\\\\?\\") == 0) return full;
  if (full.compare(0, 2, L"\\\\") == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

std::wstring FullPath(const wchar_t* path) {
  const DWORD size = GetFullPathNameW(path, 0, nullptr, nullptr);
  if (size == 0) return std::wstring();
  std::wstring full(size, L'\0');
  const DWORD n = GetFullPathNameW(path, size, full.data(), nullptr);
  if (n == 0 || n >= size) return std::wstring();
  full.resize(n);
  return full;
}

// The number of hard links of the file at `path`; 1 when it cannot be told.
DWORD LinksOf(const std::wstring& path) {
  const HANDLE handle = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return 1;
  BY_HANDLE_FILE_INFORMATION info{};
  const DWORD links = GetFileInformationByHandle(handle, &info) ? info.nNumberOfLinks : 1;
  CloseHandle(handle);
  return links;
}

// Copies the file `from` over the start of `to` and cuts `to` there, then
// flushes it. The target keeps its identity; a failure midway leaves part of
// the new content in it.
bool CopyInPlace(const std::wstring& from, const std::wstring& to) {
  const HANDLE source = CreateFileW(from.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (source == INVALID_HANDLE_VALUE) return false;
  const HANDLE target = CreateFileW(to.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
  bool ok = target != INVALID_HANDLE_VALUE;
  char buffer[kCopyChunk];
  for (DWORD read = 0; ok;) {
    ok = ReadFile(source, buffer, sizeof buffer, &read, nullptr) != 0;
    if (!ok || read == 0) break;
    DWORD written = 0;
    ok = WriteFile(target, buffer, read, &written, nullptr) != 0 && written == read;
  }
  if (ok) ok = SetEndOfFile(target) != 0 && FlushFileBuffers(target) != 0;
  if (target != INVALID_HANDLE_VALUE) CloseHandle(target);
  CloseHandle(source);
  return ok;
}

}  // namespace

struct SaveFile::State {
  std::wstring target;
  std::wstring temp;
  bool inPlace = false;  // copy into the target rather than move over it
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
    const std::wstring full = FullPath(path);
    if (full.empty()) return false;
    std::size_t slash = full.size();
    while (slash > 0 && !IsSeparator(full[slash - 1])) --slash;
    std::wstring base = full.substr(slash);
    if (base.empty()) return false;
    if (base.size() + kTempFixedLength > kMaxComponent) {
      std::size_t cut = kMaxComponent - kTempFixedLength;
      if (base[cut] >= 0xDC00 && base[cut] <= 0xDFFF) --cut;  // keep surrogate pairs whole
      base.resize(cut);
    }
    // Both names in the long form when the temporary one would need it.
    const bool longForm = slash + 1 + base.size() + kTempFixedLength >= MAX_PATH;
    state->target = CallablePath(full, longForm);
    const std::wstring folder = CallablePath(full.substr(0, slash), longForm);

    const DWORD attributes = GetFileAttributesW(state->target.c_str());
    DWORD kept = FILE_ATTRIBUTE_NORMAL;
    if (attributes != INVALID_FILE_ATTRIBUTES) {
      if (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
      }
      if (attributes & kKeptAttributes) kept = attributes & kKeptAttributes;
      state->inPlace = LinksOf(state->target) > 1;
    }
    HANDLE handle = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < kNameAttempts && handle == INVALID_HANDLE_VALUE; ++attempt) {
      const unsigned long random = (GetCurrentProcessId() << 16) ^ GetTickCount() ^
                                   (static_cast<unsigned long>(InterlockedIncrement(&g_counter)) * 2654435761u);
      wchar_t suffix[16];
      std::swprintf(suffix, sizeof suffix / sizeof suffix[0], kTempFormat, random);
      state->temp = folder + kTempPrefix + base + suffix;
      handle = CreateFileW(state->temp.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, kept, nullptr);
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
  } catch (...) {  // only allocation failures can come here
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
  if (s.inPlace) return CopyInPlace(s.temp, s.target);
  DWORD delay = kFirstRetryDelayMs;
  for (int attempt = 0;; ++attempt) {
    if (MoveFileExW(s.temp.c_str(), s.target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      s.temp.clear();
      return true;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) return false;
    // Held open elsewhere without delete sharing: the content goes in place.
    if (attempt == kMoveRetries) return CopyInPlace(s.temp, s.target);
    Sleep(delay);
    delay *= 2;
  }
}

}  // namespace MorvexUNIT::platform
