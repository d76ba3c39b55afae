// What the reader's decoding does to a file's bytes: a UTF-16 byte order
// mark (the file is not in the multibyte encoding at all), and lines holding
// bytes that are not valid in the encoding, which a load turns into
// replacement characters and an edit would therefore write back changed.
#ifndef MXUNIT_TOOLS_MXCFG_ENCODING_H_
#define MXUNIT_TOOLS_MXCFG_ENCODING_H_

#include <string>
#include <vector>

#include "check.h"

namespace mxcfg {

// The findings about the bytes before the first NUL, in line order (lines
// counted as the reader counts them). A UTF-16 byte order mark (FF FE or
// FE FF) is the one, fatal, finding; otherwise there is one finding, not
// fatal, for each line holding bytes that do not survive decoding and
// encoding again unchanged.
std::vector<Finding> CheckEncoding(const std::string& bytes);

}  // namespace mxcfg

#endif  // MXUNIT_TOOLS_MXCFG_ENCODING_H_
