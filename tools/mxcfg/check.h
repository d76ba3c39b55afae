// What the library's reader makes of a configuration text, line by line:
// the lines it ignores, the names it cuts, the comments it drops and the
// lines that make the whole load fail. `mxcfg check` prints these findings;
// the other commands use them to say why a file does not load and to warn
// before a save loses lines.
#ifndef MXUNIT_TOOLS_MXCFG_CHECK_H_
#define MXUNIT_TOOLS_MXCFG_CHECK_H_

#include <vector>

#include "mxunit/platform.h"

namespace mxcfg {

using MorvexUNIT::MXString;

struct Finding {
  int line;    // 1-based, counting line breaks as the reader does
  bool fatal;  // the reader refuses the text: the load fails
  MXString message;
};

// Scans `text`, the decoded contents of a file (up to its first NUL), with
// the reader's rules: the header line first, then the levels of sections.
// The findings come in line order, except that a dropped comment is
// reported when its level ends.
std::vector<Finding> CheckText(MXString text);

}  // namespace mxcfg

#endif  // MXUNIT_TOOLS_MXCFG_CHECK_H_
