// What mxcfg needs from the platform: its command-line arguments as UTF-16,
// a file opened by a UTF-16 path, and a way to print UTF-16 text. Linux takes the arguments as UTF-8
// and prints UTF-8; Windows takes the wide command line and prints to a
// console as wide text, to a pipe or file in the thread's ANSI code page (the
// encoding of the configuration files themselves).
#ifndef MXUNIT_TOOLS_MXCFG_CONSOLE_H_
#define MXUNIT_TOOLS_MXCFG_CONSOLE_H_

#include <cstdio>
#include <string>
#include <vector>

#include "mxunit/platform.h"

namespace mxcfg {

using MorvexUNIT::MXString;

// ASCII text as UTF-16.
inline MXString Wide(const char* ascii) { return MXString(ascii, ascii + std::char_traits<char>::length(ascii)); }

// The arguments after the program name. `argc` and `argv` are main's; the
// Windows form ignores them and reads the wide command line.
std::vector<MXString> Arguments(int argc, char** argv);

// Opens the file at `path` for reading bytes; null with errno set on failure.
std::FILE* OpenForReading(const MXString& path);

// Writes `text` to `stream` (stdout or stderr) as described above.
void Write(std::FILE* stream, const MXString& text);

}  // namespace mxcfg

#endif  // MXUNIT_TOOLS_MXCFG_CONSOLE_H_
