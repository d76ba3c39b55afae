// The built-in reader, over wide text and over the lines of a file's bytes
// (config/loader.h cuts them). Internal to the library.
//
// The reader is one template over the code unit: the grammar looks only at
// ASCII characters, so it runs on UTF-16 and equally on bytes in a code page
// where ASCII bytes stand for themselves and no other byte decodes to ASCII
// (UTF-8, and the single-byte code pages). There names, values and comments
// are decoded span by span; every span ends at an ASCII byte or at the end of
// the text, so the result is the one decoding the whole text would give.
#ifndef MXUNIT_SRC_CONFIG_READER_H_
#define MXUNIT_SRC_CONFIG_READER_H_

#include <cstdint>

#include "mxunit/config.h"

namespace MorvexUNIT::config {

class FileLines;

// Thrown by the reader when bytes cannot be decoded.
struct DecodeError {};

// Runs the built-in reader over the NUL-terminated wide `text` (which it does
// not change), adding to `doc`. Returns 0 or -1 as the grammar says; throws
// std::bad_alloc when memory runs out, leaving in `doc` what was added.
int ReadWide(CMXCfg& doc, const MXWCHAR* text);

// The same over the lines that `lines` gives after the header line, as bytes
// in the thread's ANSI code page, of a file of `size` bytes; also throws
// DecodeError when bytes cannot be decoded.
int ReadBytes(CMXCfg& doc, FileLines& lines, std::uint64_t size);

}  // namespace MorvexUNIT::config

#endif  // MXUNIT_SRC_CONFIG_READER_H_
