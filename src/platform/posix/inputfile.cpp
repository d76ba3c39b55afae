// Files read with open, fstat, read and close; the path in its UTF-8 form,
// converted in a buffer on the stack unless it is long.
#include "platform/inputfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

#include "platform/text.h"

namespace MorvexUNIT::platform {

namespace {

// Paths of up to this many units are converted on the stack.
constexpr std::size_t kShortPath = 256;

int OpenConverted(const char* bytes) {
  int fd;
  do {
    fd = ::open(bytes, O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

InputFile::~InputFile() { Close(); }

void InputFile::Close() noexcept {
  if (m_file >= 0) ::close(static_cast<int>(m_file));
  m_file = -1;
}

bool InputFile::Open(const MXWCHAR* path) {
  if (path == nullptr || path[0] == 0 || m_file >= 0) return false;
  const std::size_t length = WideLength(path);
  int fd;
  if (length <= kShortPath) {
    char bytes[MaxAnsiBytes(kShortPath) + 1];
    const std::ptrdiff_t n = WideToAnsi(path, length, bytes);
    if (n <= 0) return false;
    bytes[n] = 0;
    fd = OpenConverted(bytes);
  } else {
    const std::string bytes = ToAnsi(path, length);
    if (bytes.empty()) return false;
    fd = OpenConverted(bytes.c_str());
  }
  m_file = fd;
  return fd >= 0;
}

bool InputFile::Size(std::uint64_t& size) noexcept {
  static_assert(sizeof(off_t) >= 8, "64-bit file sizes are needed");
  struct stat status;
  if (m_file < 0 || ::fstat(static_cast<int>(m_file), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  size = static_cast<std::uint64_t>(status.st_size);
  return true;
}

std::ptrdiff_t InputFile::Read(void* buffer, std::size_t size) noexcept {
  if (m_file < 0) return -1;
  if (size > static_cast<std::size_t>(SSIZE_MAX)) size = static_cast<std::size_t>(SSIZE_MAX);
  ssize_t got;
  do {
    got = ::read(static_cast<int>(m_file), buffer, size);
  } while (got < 0 && errno == EINTR);
  return got;
}

}  // namespace MorvexUNIT::platform
