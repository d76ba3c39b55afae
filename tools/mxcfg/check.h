// What the library's reader makes of a configuration text, line by line:
// the lines and the parts of lines it ignores (text after a section line's
// "]" included), the names it cuts, the comments it drops, the end markers
// whose effect a save cannot keep, and the lines that make the whole load
// fail. Layout is not a finding: a save writes its own line breaks and
// indentation, and no blank lines but those within comments. `mxcfg check`
// prints these findings; the other commands use them to say why a file does
// not load and to warn before a save loses lines.
#ifndef MXUNIT_TOOLS_MXCFG_CHECK_H_
#define MXUNIT_TOOLS_MXCFG_CHECK_H_

#include <string>
#include <vector>

#include "mxunit/types.h"

namespace mxcfg {

using MorvexUNIT::MXString;

struct Finding {
  int line;    // 1-based, counting line breaks as the reader does
  bool fatal;  // the reader refuses the text: the load fails
  MXString message;
};

// Scans the bytes of a file with the reader's rules: decoded from the
// library's multibyte encoding and cut at the first NUL (a finding of its
// own), then the header line and the levels of sections. The findings come
// in line order.
std::vector<Finding> CheckFile(const std::string& bytes);

// True for "END" in any case: a section line of that name is the end marker.
bool IsEndMarker(const MXWCHAR* name, std::size_t length);

}  // namespace mxcfg

#endif  // MXUNIT_TOOLS_MXCFG_CHECK_H_
