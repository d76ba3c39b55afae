// The loaders' pieces that other files use: the lines of a file's bytes,
// read in pieces (the byte reader of config/reader.h runs over them), the
// largest file a document is read from, the load that a rewrite of the file
// starts from (SaveKey) and the load of bytes already read (mxcfg). The
// loaders themselves are CMXCfg's Load and LoadStream. Internal to the
// library.
#ifndef MXUNIT_SRC_CONFIG_LOADER_H_
#define MXUNIT_SRC_CONFIG_LOADER_H_

#include <cstddef>
#include <cstdint>
#include <memory>

#include "mxunit/config.h"
#include "platform/inputfile.h"

namespace MorvexUNIT::config {

// The lines of a file's bytes, read in pieces into one reused buffer. A line
// is held whole (the buffer grows for a longer one) and stays valid until the
// next call. The text ends at the first NUL byte or after `size` bytes. A
// small file is held in the object itself, so that its load allocates only
// what the document keeps. Line breaks are looked for a word of bytes at a
// time.
class FileLines {
 public:
  FileLines(platform::InputFile& file, std::uint64_t size);
  FileLines(const FileLines&) = delete;
  FileLines& operator=(const FileLines&) = delete;
  ~FileLines();

  // The next line, without its line break, in [begin, end); false at the end
  // of the text. Throws std::bad_alloc when a line cannot be held.
  bool Next(const char*& begin, const char*& end);

  // Reads what is left of the `size` bytes; false when the file gave fewer
  // (a short read or a read error).
  bool Complete();

  // Whether a read so far gave fewer bytes than asked (the file ended early
  // or failed).
  bool ShortRead() const noexcept { return m_short; }

 private:
  // Reads more bytes behind those held; false when none came.
  bool Fill();

  static constexpr std::size_t kInlineBytes = 4096;

  platform::InputFile& m_file;
  std::uint64_t m_left;  // bytes not yet read
  char m_inline[kInlineBytes];
  std::unique_ptr<char[]> m_heap;  // the buffer when it outgrows m_inline
  char* m_buffer;
  std::size_t m_capacity;
  std::size_t m_begin = 0;  // the start of the line being cut
  std::size_t m_scan = 0;   // where the search for its end goes on
  std::size_t m_end = 0;    // the end of the bytes held
  bool m_textEnded = false;
  bool m_short = false;
};

// The largest file a document is read from: the reader measures lines and
// counts items in int. A larger file is refused before it is read.
constexpr std::uint64_t kMaxFileBytes = 0x7FFFFFFF;

// CMXCfg::Load of the file at `path` without a callback, for a caller that
// writes the document back over the file: `unread` tells a file that is
// there but could not be opened, read in full or decoded, or a load that ran
// out of memory (-1, `doc` empty, though the file may hold more), from every
// other result (a missing file, a file without the header line, the
// reader's own result).
int LoadForUpdate(CMXCfg& doc, const MXWCHAR* path, bool& unread);

// Load of a file's `size` bytes already in memory (mxcfg reads each file
// once and loads what it read): the same result as CMXCfg::Load of a file
// holding them, without a callback.
int LoadBytes(CMXCfg& doc, const char* bytes, std::size_t size);

}  // namespace MorvexUNIT::config

#endif  // MXUNIT_SRC_CONFIG_LOADER_H_
