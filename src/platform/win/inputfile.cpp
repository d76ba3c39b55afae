// Files read with CreateFileW (the wide path as it is), GetFileSizeEx,
// ReadFile and CloseHandle.
#include "platform/inputfile.h"

#include <cerrno>

namespace MorvexUNIT::platform {

namespace {

HANDLE AsHandle(std::intptr_t file) { return reinterpret_cast<HANDLE>(file); }

// The most bytes one ReadFile is asked for.
constexpr DWORD kMostPerRead = 1u << 30;

// The errno value that stands for why a file could not be opened, as the C
// runtime's own opening maps it for the errors a loader tells apart.
int ErrnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    default:
      return EACCES;
  }
}

}  // namespace

InputFile::~InputFile() { Close(); }

void InputFile::Close() noexcept {
  if (m_file != -1) CloseHandle(AsHandle(m_file));
  m_file = -1;
}

bool InputFile::Open(const MXWCHAR* path) {
  if (path == nullptr || path[0] == 0 || m_file != -1) return false;
  const HANDLE handle = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    errno = ErrnoOf(GetLastError());
    return false;
  }
  m_file = reinterpret_cast<std::intptr_t>(handle);
  return true;
}

bool InputFile::Size(std::uint64_t& size) noexcept {
  LARGE_INTEGER bytes;
  if (m_file == -1 || GetFileType(AsHandle(m_file)) != FILE_TYPE_DISK || !GetFileSizeEx(AsHandle(m_file), &bytes) ||
      bytes.QuadPart < 0) {
    return false;
  }
  size = static_cast<std::uint64_t>(bytes.QuadPart);
  return true;
}

std::ptrdiff_t InputFile::Read(void* buffer, std::size_t size) noexcept {
  if (m_file == -1) return -1;
  const DWORD want = size < kMostPerRead ? static_cast<DWORD>(size) : kMostPerRead;
  DWORD got = 0;
  if (!ReadFile(AsHandle(m_file), buffer, want, &got, nullptr)) return -1;
  return static_cast<std::ptrdiff_t>(got);
}

}  // namespace MorvexUNIT::platform
