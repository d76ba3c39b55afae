// The three loaders: a file (bytes in the ANSI code page), a "CFG_TEXT"
// resource (UTF-16) and a wide text in memory. Each ends in cfg::Read.
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

#include "config/internal.h"
#include "config/reader.h"
#include "platform/file.h"
#include "platform/filesize.h"
#include "platform/resource.h"
#include "platform/text.h"

namespace MorvexUNIT {

namespace cfg {

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// A new NUL-terminated copy of `length` units at `text`; null when it cannot
// be allocated.
std::unique_ptr<MXWCHAR[]> Copy(const MXWCHAR* text, std::size_t length) {
  std::unique_ptr<MXWCHAR[]> copy(new (std::nothrow) MXWCHAR[length + 1]);
  if (copy != nullptr) {
    std::memcpy(copy.get(), text, length * sizeof(MXWCHAR));
    copy[length] = 0;
  }
  return copy;
}

// The whole content of the file at `path` in `size` bytes; null when it
// cannot be opened, sized, held or read in full.
std::unique_ptr<char[]> ReadFile(const MXWCHAR* path, std::size_t& size) {
  std::unique_ptr<std::FILE, FileCloser> file(platform::OpenFile(path, "rb"));
  std::uint64_t length = 0;
  if (file == nullptr || !platform::FileSize(file.get(), length)) return nullptr;
  if (length >= std::numeric_limits<std::size_t>::max() / sizeof(MXWCHAR)) return nullptr;
  size = static_cast<std::size_t>(length);
  std::unique_ptr<char[]> bytes(new (std::nothrow) char[size + 1]);
  if (bytes == nullptr || std::fread(bytes.get(), 1, size, file.get()) != size) return nullptr;
  return bytes;
}

}  // namespace

MXWCHAR* AfterHeader(MXWCHAR* text) {
  MXWCHAR* end = nullptr;
  MXWCHAR* rest = CMXCfg::GetLine(text, end);
  const bool header = static_cast<std::size_t>(end - text) == kHeaderLength &&
                      std::memcmp(text, kHeader, kHeaderLength * sizeof(MXWCHAR)) == 0;
  return header ? rest : nullptr;
}

std::unique_ptr<MXWCHAR[]> Decode(const char* bytes, std::size_t size) {
  if (const void* nul = std::memchr(bytes, 0, size))
    size = static_cast<std::size_t>(static_cast<const char*>(nul) - bytes);
  if (size >= std::numeric_limits<std::size_t>::max() / sizeof(MXWCHAR)) return nullptr;
  std::unique_ptr<MXWCHAR[]> text(new (std::nothrow) MXWCHAR[size + 1]);
  if (text == nullptr) return nullptr;
  const std::ptrdiff_t length = platform::AnsiToWide(bytes, size, text.get());
  if (length < 0) return nullptr;
  text[length] = 0;
  return text;
}

int ReadWithHeader(CMXCfg& doc, MXWCHAR* text, CMXCfg::ReadCallback callback) {
  MXWCHAR* body = text != nullptr ? AfterHeader(text) : nullptr;
  return body != nullptr ? Read(doc, body, callback) : -1;
}

int LoadBytes(CMXCfg& doc, const char* bytes, std::size_t size, CMXCfg::ReadCallback callback) {
  return ReadWithHeader(doc, Decode(bytes, size).get(), callback);
}

}  // namespace cfg

int CMXCfg::Load(const MXWCHAR* path, ReadCallback callback) {
  Clear();
  if (path == nullptr || path[0] == 0) return -1;
  std::size_t size = 0;
  std::unique_ptr<char[]> bytes = cfg::ReadFile(path, size);
  if (bytes == nullptr) return -1;
  std::unique_ptr<MXWCHAR[]> text = cfg::Decode(bytes.get(), size);
  bytes.reset();  // the bytes are not needed while the text is read
  return cfg::ReadWithHeader(*this, text.get(), callback);
}

int CMXCfg::Load(HINSTANCE module, UINT id, ReadCallback callback) {
  std::unique_ptr<MXWCHAR[]> text = platform::LoadResourceText(module, id, "CFG_TEXT");
  MXWCHAR* body = text != nullptr ? cfg::AfterHeader(text.get()) : nullptr;
  if (body == nullptr) return -1;
  Clear();
  return cfg::Read(*this, body, callback);
}

int CMXCfg::LoadStream(const MXWCHAR* text, ReadCallback callback) {
  if (text == nullptr || text[0] == 0) return -1;
  std::size_t length = 0;
  while (text[length] != 0) ++length;
  std::unique_ptr<MXWCHAR[]> copy = cfg::Copy(text, length);
  if (copy == nullptr) return -1;
  Clear();
  return cfg::Read(*this, copy.get(), callback);
}

}  // namespace MorvexUNIT
