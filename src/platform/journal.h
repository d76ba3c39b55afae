// The journal of an in-place save, shared by both platforms' savefile.cpp:
// its format, its checksum and the copies made through it.
//
// A file that must keep its identity (its hard links, an owner that a
// replacement cannot have) is overwritten where it is. Before the first byte
// of it changes, its old content is copied into a journal beside it and
// synced; the journal is removed once the new content is synced. A journal
// found later ("hot": its save was killed, crashed or lost power) holds what
// the file held before that save, and copying it back makes the file whole
// again. A journal is 40 bytes of header, then the old content:
//
//   0  "MXUJRNL1"  format and version
//   8  volume      the file's device (volume serial number on Windows)
//   16 index       the file's inode (file index on Windows)
//   24 created     the file's creation time (0 where none is kept)
//   32 size        the length of the old content
//   40 content     `size` bytes
//   40 + size      checksum: 64-bit FNV-1a over bytes 0 to 40 + size
//
// The checksum comes last, so a journal cut short by a crash while it was
// written fails it; only a complete journal is ever copied back. All numbers
// are little-endian.
#ifndef MXUNIT_SRC_PLATFORM_JOURNAL_H_
#define MXUNIT_SRC_PLATFORM_JOURNAL_H_

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "platform/savefile.h"

namespace MorvexUNIT::platform::journal {

constexpr char kMagic[8] = {'M', 'X', 'U', 'J', 'R', 'N', 'L', '1'};
constexpr std::size_t kHeaderBytes = 40;
constexpr std::size_t kChecksumBytes = 8;
// The buffer every copy goes through.
constexpr std::size_t kCopyBytes = 64 * 1024;

// What a journal says about the file it belongs to.
struct Header {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  std::uint64_t created = 0;
  std::uint64_t size = 0;

  bool SameFile(const Header& other) const {
    return volume == other.volume && index == other.index && created == other.created;
  }
};

// 64-bit FNV-1a, fed in pieces of any size.
class Checksum {
 public:
  void Add(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) m_value = (m_value ^ bytes[i]) * kPrime;
  }
  std::uint64_t value() const { return m_value; }

 private:
  static constexpr std::uint64_t kPrime = 0x100000001B3ull;
  std::uint64_t m_value = 0xCBF29CE484222325ull;
};

inline void Put64(unsigned char* at, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

inline std::uint64_t Get64(const unsigned char* at) {
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = value << 8 | at[i];
  return value;
}

inline void Encode(const Header& header, unsigned char (&bytes)[kHeaderBytes]) {
  std::memcpy(bytes, kMagic, sizeof kMagic);
  Put64(bytes + 8, header.volume);
  Put64(bytes + 16, header.index);
  Put64(bytes + 24, header.created);
  Put64(bytes + 32, header.size);
}

// False when the bytes are not a journal header of this format.
inline bool Decode(const unsigned char (&bytes)[kHeaderBytes], Header& header) {
  if (std::memcmp(bytes, kMagic, sizeof kMagic) != 0) return false;
  header.volume = Get64(bytes + 8);
  header.index = Get64(bytes + 16);
  header.created = Get64(bytes + 24);
  header.size = Get64(bytes + 32);
  return true;
}

// The copies below work on any `File` with these members, each false on
// failure (with the platform's error set):
//   bool Read(std::uint64_t offset, void* data, std::size_t size, std::size_t& got);  // got 0: the end
//   bool Write(std::uint64_t offset, const void* data, std::size_t size);             // all of it
// `buffer` holds kCopyBytes.

// Copies `size` bytes from the start of `from` to `to` at `at`, adding them
// to `sum` when given. False when a read or write fails or `from` ends first.
template <class From, class To>
bool Copy(From& from, To& to, std::uint64_t size, std::uint64_t at, char* buffer, Checksum* sum = nullptr) {
  for (std::uint64_t done = 0; done < size;) {
    const std::size_t want = size - done < kCopyBytes ? static_cast<std::size_t>(size - done) : kCopyBytes;
    std::size_t got = 0;
    if (!from.Read(done, buffer, want, got)) return false;
    if (got == 0) return false;  // shorter than it was said to be
    if (sum != nullptr) sum->Add(buffer, got);
    if (!to.Write(at + done, buffer, got)) return false;
    done += got;
  }
  return true;
}

// Writes the whole journal of `target`, whose old content is `header.size`
// bytes long, into the empty `journal`. The caller syncs it.
template <class File>
bool Write(File& journal, File& target, const Header& header, char* buffer) {
  unsigned char head[kHeaderBytes];
  Encode(header, head);
  Checksum sum;
  sum.Add(head, sizeof head);
  if (!journal.Write(0, head, sizeof head)) return false;
  if (!Copy(target, journal, header.size, kHeaderBytes, buffer, &sum)) return false;
  unsigned char tail[kChecksumBytes];
  Put64(tail, sum.value());
  return journal.Write(kHeaderBytes + header.size, tail, sizeof tail);
}

// Reads a journal of `length` bytes: true with `header` set when it is whole
// (a known header, the length it gives and a checksum that matches). A
// journal cut short or not of this format gives false; so does a read error.
template <class File>
bool ReadWhole(File& journal, std::uint64_t length, Header& header, char* buffer) {
  unsigned char head[kHeaderBytes];
  std::size_t got = 0;
  if (length < kHeaderBytes + kChecksumBytes || !journal.Read(0, head, sizeof head, got) || got != sizeof head ||
      !Decode(head, header) || header.size != length - kHeaderBytes - kChecksumBytes) {
    return false;
  }
  Checksum sum;
  sum.Add(head, sizeof head);
  for (std::uint64_t done = 0; done < header.size;) {
    const std::size_t want =
        header.size - done < kCopyBytes ? static_cast<std::size_t>(header.size - done) : kCopyBytes;
    if (!journal.Read(kHeaderBytes + done, buffer, want, got) || got == 0) return false;
    sum.Add(buffer, got);
    done += got;
  }
  unsigned char tail[kChecksumBytes];
  return journal.Read(kHeaderBytes + header.size, tail, sizeof tail, got) && got == sizeof tail &&
         Get64(tail) == sum.value();
}

// A file that reads the old content out of a journal, as if it were the
// file: offsets start behind the header.
template <class File>
struct Content {
  File& journal;
  bool Read(std::uint64_t offset, void* data, std::size_t size, std::size_t& got) {
    return journal.Read(kHeaderBytes + offset, data, size, got);
  }
};

// Copies the old content of a whole journal back over the start of
// `target`; the caller cuts the target to `header.size` and syncs it.
template <class File>
bool CopyBack(File& journal, File& target, const Header& header, char* buffer) {
  Content<File> content{journal};
  return Copy(content, target, header.size, 0, buffer);
}

// Reads a journal of `length` bytes found for the file `self` (its volume,
// index and creation time; the size is not compared), through a buffer of its
// own, and sets `what`: kRolledBack when it is whole and made for that file
// (hot: its content is to be copied back, with `header` set), kStale when it
// is whole and made for another file, kIncomplete when it is cut short or of
// no format known here. False with errno set when a read fails (the journal
// may well be whole) or memory runs out (ENOMEM).
template <class File>
bool Judge(File& journal, std::uint64_t length, const Header& self, Header& header, Leftover& what) {
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[kCopyBytes]);
  if (buffer == nullptr) {
    errno = ENOMEM;
    return false;
  }
  errno = 0;
  if (!ReadWhole(journal, length, header, buffer.get())) {
    if (errno != 0) return false;
    what = Leftover::kIncomplete;
  } else {
    what = header.SameFile(self) ? Leftover::kRolledBack : Leftover::kStale;
  }
  return true;
}

}  // namespace MorvexUNIT::platform::journal

#endif  // MXUNIT_SRC_PLATFORM_JOURNAL_H_
