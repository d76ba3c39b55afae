// The three loaders: a file (bytes in the ANSI code page), a "CFG_TEXT"
// resource (UTF-16) and a wide text in memory, and the pieces in which a
// file's bytes are read (FileLines). Each loader runs its reading step
// through Guarded, so that running out of memory anywhere in a load, in the
// built-in reader or in a reading callback, empties the document and gives
// -1. LoadFile is the one place where a file is opened and read.
#include "config/loader.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>

#include "config/grammar.h"
#include "config/internal.h"
#include "config/reader.h"
#include "platform/inputfile.h"
#include "platform/resource.h"
#include "platform/savefile.h"
#include "platform/text.h"

namespace MorvexUNIT {

namespace config {

namespace {

// The most bytes held at once while a file is read in pieces, unless a
// single line needs more.
constexpr std::size_t kPieceBytes = 64 * 1024;

// Reads `size` bytes into `buffer` unless the file ends or fails first:
// the bytes read; `failed` is set on a read error.
std::size_t ReadUpTo(platform::InputFile& file, char* buffer, std::size_t size, bool& failed) {
  std::size_t done = 0;
  while (done < size) {
    const std::ptrdiff_t got = file.Read(buffer + done, size - done);
    if (got <= 0) {
      failed = got < 0;
      break;
    }
    done += static_cast<std::size_t>(got);
  }
  return done;
}

// The first byte in [at, end) of `bytes` that is a CR, an LF or a NUL, or
// `end`: a word of bytes at a time, then byte by byte.
std::size_t BreakOrEnd(const char* bytes, std::size_t at, std::size_t end) {
#if defined(__GNUC__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHighs = 0x8080808080808080ull;
  // The high bit of each byte that is 0 (exact up to the first such byte,
  // which is all that is asked for).
  auto zeros = [](std::uint64_t word) { return (word - kOnes) & ~word & kHighs; };
  for (; at + sizeof(std::uint64_t) <= end; at += sizeof(std::uint64_t)) {
    std::uint64_t word;
    std::memcpy(&word, bytes + at, sizeof word);
    const std::uint64_t hits = zeros(word) | zeros(word ^ (kOnes * static_cast<unsigned char>(kCarriageReturn))) |
                               zeros(word ^ (kOnes * static_cast<unsigned char>(kLineFeed)));
    if (hits != 0) return at + static_cast<std::size_t>(__builtin_ctzll(hits)) / 8;
  }
#endif
  while (at < end && bytes[at] != 0 && !IsBreak(bytes[at])) ++at;
  return at;
}

// The result of `reading`, or -1 with `doc` emptied when it runs out of
// memory or meets bytes that cannot be decoded (then `*unread` is set, when
// given: what could not be read must not be written over).
template <class F>
int Guarded(CMXCfg& doc, F reading, bool* unread = nullptr) {
  try {
    return reading();
  } catch (const std::bad_alloc&) {
    if (unread != nullptr) *unread = true;
  } catch (const DecodeError&) {
    if (unread != nullptr) *unread = true;
  }
  doc.Clear();
  return -1;
}

// The text after the header line of the writable `text` (cut in place), or
// null when the first line is not the header line.
MXWCHAR* AfterHeader(MXWCHAR* text) {
  MXWCHAR* end = nullptr;
  MXWCHAR* rest = CMXCfg::GetLine(text, end);
  return IsHeader(text, static_cast<std::size_t>(end - text)) ? rest : nullptr;
}

// The reading step of every loader: the callback's result for `text`, or the
// built-in reader's.
int Read(CMXCfg& doc, MXWCHAR* text, CMXCfg::ReadCallback callback) {
  return callback != nullptr ? callback(&doc, text) : ReadWide(doc, text);
}

// `size` bytes decoded into a new NUL-terminated wide text that ends where
// the first NUL byte stood; null when they cannot be decoded.
std::unique_ptr<MXWCHAR[]> DecodeText(const char* bytes, std::size_t size) {
  if (const void* nul = std::memchr(bytes, 0, size))
    size = static_cast<std::size_t>(static_cast<const char*>(nul) - bytes);
  std::unique_ptr<MXWCHAR[]> text(new MXWCHAR[size + 1]);
  const std::ptrdiff_t length = platform::AnsiToWide(bytes, size, text.get());
  if (length < 0) return nullptr;
  text[length] = 0;
  return text;
}

// The whole file decoded (see DecodeText); null when it cannot be read in
// full (`failed` set on a read error) or decoded.
std::unique_ptr<MXWCHAR[]> ReadWholeText(platform::InputFile& file, std::size_t size, bool& failed) {
  std::unique_ptr<char[]> bytes(new char[size + 1]);
  if (ReadUpTo(file, bytes.get(), size, failed) != size) return nullptr;
  return DecodeText(bytes.get(), size);
}

// Load with a path, once the document is empty: -1 for a file that cannot be
// opened, held, read in full or decoded, or that does not start with the
// header line. The file is read as the last complete save left it (see
// platform::LoadSource). Without a callback, where the code page allows it,
// the bytes are read in pieces and decoded line by line; otherwise the whole
// text is decoded first (and the file closed before the callback runs).
// `*unread`, when given, is set when the -1 comes from a file that is there
// but whose bytes could not be had: it could not be opened for another
// reason than its absence (no memory, no permission, not a regular file), is
// larger than a document can hold, or could not be read in full.
int LoadFile(CMXCfg& doc, const MXWCHAR* path, CMXCfg::ReadCallback callback, bool* unread = nullptr) {
  auto notRead = [unread] {
    if (unread != nullptr) *unread = true;
    return -1;
  };
  platform::LoadSource source;
  if (!source.Open(path)) return errno == ENOENT ? -1 : notRead();
  if (source.size() > kMaxFileBytes) return notRead();
  const std::size_t size = static_cast<std::size_t>(source.size());
  platform::InputFile& file = source.content();
  if (callback == nullptr && platform::AnsiKeepsAscii()) {
    FileLines lines(file, size);
    const char* begin = nullptr;
    const char* end = nullptr;
    if (!lines.Next(begin, end) || !IsHeader(begin, static_cast<std::size_t>(end - begin))) {
      return lines.ShortRead() ? notRead() : -1;
    }
    const int result = ReadBytes(doc, lines, size);
    if (lines.Complete()) return result;
    doc.Clear();
    return notRead();
  }
  bool failed = false;
  std::unique_ptr<MXWCHAR[]> text = ReadWholeText(file, size, failed);
  if (text == nullptr && failed) return notRead();
  source.Close();
  MXWCHAR* body = text != nullptr ? AfterHeader(text.get()) : nullptr;
  return body != nullptr ? Read(doc, body, callback) : -1;
}

}  // namespace

FileLines::FileLines(platform::InputFile& file, std::uint64_t size)
    : m_file(file), m_left(size), m_buffer(m_inline), m_capacity(kInlineBytes) {
  if (size >= kInlineBytes) {
    m_capacity = size < kPieceBytes ? static_cast<std::size_t>(size) + 1 : kPieceBytes;
    m_heap.reset(new char[m_capacity]);
    m_buffer = m_heap.get();
  }
}

FileLines::~FileLines() = default;

bool FileLines::Fill() {
  if (m_begin > 0) {
    std::memmove(m_buffer, m_buffer + m_begin, m_end - m_begin);
    m_end -= m_begin;
    m_scan -= m_begin;
    m_begin = 0;
  }
  if (m_left == 0) return false;
  if (m_end == m_capacity) {
    std::unique_ptr<char[]> larger(new char[2 * m_capacity]);
    std::memcpy(larger.get(), m_buffer, m_end);
    m_heap = std::move(larger);
    m_buffer = m_heap.get();
    m_capacity *= 2;
  }
  const std::size_t room = m_capacity - m_end;
  const std::size_t want = m_left < room ? static_cast<std::size_t>(m_left) : room;
  bool failed = false;
  const std::size_t got = ReadUpTo(m_file, m_buffer + m_end, want, failed);
  m_end += got;
  m_left -= got;
  if (got < want) {
    m_short = true;
    m_left = 0;
  }
  return got > 0;
}

bool FileLines::Next(const char*& begin, const char*& end) {
  while (!m_textEnded) {
    const char* bytes = m_buffer;
    std::size_t at = BreakOrEnd(bytes, m_scan, m_end);
    m_scan = at;
    // A line whose end, or the second byte of whose line break, is not read
    // yet waits for more bytes (Fill moves the held bytes to the start).
    const bool open = at == m_end || (bytes[at] != 0 && at + 1 == m_end);
    if (open && Fill()) continue;
    bytes = m_buffer;
    at = m_scan;
    begin = bytes + m_begin;
    end = bytes + at;
    if (at == m_end || bytes[at] == 0) {
      m_textEnded = true;
      return at > m_begin;
    }
    const char next = at + 1 < m_end ? bytes[at + 1] : 0;
    m_begin = m_scan = at + BreakLength(bytes[at], next);
    return true;
  }
  return false;
}

bool FileLines::Complete() {
  m_begin = m_scan = m_end = 0;
  while (Fill()) m_begin = m_scan = m_end = 0;
  return !m_short;
}

int LoadForUpdate(CMXCfg& doc, const MXWCHAR* path, bool& unread) {
  unread = false;
  doc.Clear();
  if (path == nullptr || path[0] == 0) return -1;
  return Guarded(
      doc, [&] { return LoadFile(doc, path, nullptr, &unread); }, &unread);
}

int LoadBytes(CMXCfg& doc, const char* bytes, std::size_t size) {
  doc.Clear();
  return Guarded(doc, [&] {
    std::unique_ptr<MXWCHAR[]> text = DecodeText(bytes, size);
    MXWCHAR* body = text != nullptr ? AfterHeader(text.get()) : nullptr;
    return body != nullptr ? Read(doc, body, nullptr) : -1;
  });
}

}  // namespace config

int CMXCfg::Load(const MXWCHAR* path, ReadCallback callback) {
  Clear();
  if (path == nullptr || path[0] == 0) return -1;
  return config::Guarded(*this, [&] { return config::LoadFile(*this, path, callback); });
}

int CMXCfg::Load(HINSTANCE module, UINT id, ReadCallback callback) {
  std::unique_ptr<MXWCHAR[]> text = platform::LoadResourceText(module, id, "CFG_TEXT");
  MXWCHAR* body = text != nullptr ? config::AfterHeader(text.get()) : nullptr;
  if (body == nullptr) return -1;
  Clear();
  return config::Guarded(*this, [&] { return config::Read(*this, body, callback); });
}

int CMXCfg::LoadStream(const MXWCHAR* text, ReadCallback callback) {
  if (text == nullptr || text[0] == 0) return -1;
  Clear();
  return config::Guarded(*this, [&] {
    if (callback == nullptr) return config::ReadWide(*this, text);
    const std::size_t length = platform::WideLength(text);
    std::unique_ptr<MXWCHAR[]> copy(new MXWCHAR[length + 1]);
    std::memcpy(copy.get(), text, (length + 1) * sizeof(MXWCHAR));
    return callback(this, copy.get());
  });
}

}  // namespace MorvexUNIT
