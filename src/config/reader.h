// The built-in reader, over wide text and over the bytes of a file, and the
// pieces of a file it reads them from. Internal to the library.
//
// The reader is one template over the code unit: the grammar looks only at
// ASCII characters, so it runs on UTF-16 and equally on bytes in a code page
// where ASCII bytes stand for themselves and no other byte decodes to ASCII
// (UTF-8, and the single-byte code pages). There names, values and comments
// are decoded span by span; every span ends at an ASCII byte or at the end of
// the text, so the result is the one decoding the whole text would give.
#ifndef MXUNIT_SRC_CONFIG_READER_H_
#define MXUNIT_SRC_CONFIG_READER_H_

#include <cstddef>
#include <cstdint>
#include <memory>

#include "mxunit/config.h"
#include "platform/inputfile.h"

namespace MorvexUNIT::config {

// Thrown by the reader when bytes cannot be decoded.
struct DecodeError {};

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

// Runs the built-in reader over the NUL-terminated wide `text` (which it does
// not change), adding to `doc`. Returns 0 or -1 as the grammar says; throws
// std::bad_alloc when memory runs out, leaving in `doc` what was added.
int ReadWide(CMXCfg& doc, const MXWCHAR* text);

// The same over the lines that `lines` gives after the header line, as bytes
// in the thread's ANSI code page, of a file of `size` bytes; also throws
// DecodeError when bytes cannot be decoded.
int ReadBytes(CMXCfg& doc, FileLines& lines, std::uint64_t size);

// CMXCfg::Load of the file at `path` without a callback, for a caller that
// writes the document back over the file: `exhausted` tells a load that ran
// out of memory (-1, `doc` empty, though the file may hold more) from every
// other result.
int LoadForUpdate(CMXCfg& doc, const MXWCHAR* path, bool& exhausted);

}  // namespace MorvexUNIT::config

#endif  // MXUNIT_SRC_CONFIG_READER_H_
