// The built-in reader and the decoding path shared by every loader.
// Internal to the library.
#ifndef MXUNIT_SRC_CONFIG_READER_H_
#define MXUNIT_SRC_CONFIG_READER_H_

#include <cstddef>
#include <memory>

#include "mxunit/config.h"

namespace MorvexUNIT::cfg {

// Runs the built-in reader over the writable NUL-terminated `text`, which it
// cuts in place, adding to `doc`. Returns 0 or -1.
int ReadText(CMXCfg& doc, MXWCHAR* text);

// The reading step of every loader: the callback's result for `text`, or the
// built-in reader's.
int Read(CMXCfg& doc, MXWCHAR* text, CMXCfg::ReadCallback callback);

// The text after the header line of `text` (cut in place), or null when the
// first line is not the header line.
MXWCHAR* AfterHeader(MXWCHAR* text);

// The header check and reading step of the file and byte loaders: the
// result of reading what follows the header line of `text`; -1 for a null
// text or a first line that is not the header line.
int ReadWithHeader(CMXCfg& doc, MXWCHAR* text, CMXCfg::ReadCallback callback);

// Decodes file bytes from the ANSI code page into a new NUL-terminated wide
// text that ends where the first NUL byte stood. Null when the bytes cannot
// be decoded or the text cannot be held.
std::unique_ptr<MXWCHAR[]> Decode(const char* bytes, std::size_t size);

// What Load does with the bytes of a file: decode them, match the header
// line and read the rest into `doc` (which the caller has emptied). The
// result of the reading, or -1 when decoding or the header fails.
int LoadBytes(CMXCfg& doc, const char* bytes, std::size_t size, CMXCfg::ReadCallback callback);

}  // namespace MorvexUNIT::cfg

#endif  // MXUNIT_SRC_CONFIG_READER_H_
