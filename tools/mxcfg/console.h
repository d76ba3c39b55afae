// What mxcfg needs from the platform: its command-line arguments as UTF-16,
// a way to print UTF-16 text, and the handling of stop signals around an
// edit (the lock and the reads and saves themselves are the library's:
// platform/savefile.h). Linux takes the arguments as UTF-8
// and prints UTF-8; Windows takes the wide command line and prints to a
// console as wide text, to a pipe or file in the thread's ANSI code page (the
// encoding of the configuration files themselves).
#ifndef MXUNIT_TOOLS_MXCFG_CONSOLE_H_
#define MXUNIT_TOOLS_MXCFG_CONSOLE_H_

#include <cstdio>
#include <string>
#include <vector>

#include "mxunit/types.h"
#include "platform/savefile.h"

namespace mxcfg {

using MorvexUNIT::MXString;

// ASCII text as UTF-16.
inline MXString Wide(const char* ascii) { return MXString(ascii, ascii + std::char_traits<char>::length(ascii)); }

// A number in decimal, as UTF-16.
inline MXString Number(long long value) { return Wide(std::to_string(value).c_str()); }

// The arguments after the program name. `argc` and `argv` are main's; the
// Windows form ignores them and reads the wide command line.
std::vector<MXString> Arguments(int argc, char** argv);

// Writes `text` to `stream` (stdout or stderr) as described above.
void Write(std::FILE* stream, const MXString& text);

// The name of the multibyte encoding of configuration files here ("UTF-8",
// or "code page N" on Windows), for messages.
MXString FileEncodingName();

// While alive, a stop of the process (SIGINT, SIGTERM, SIGHUP; on Windows
// Ctrl+C, Ctrl+Break or closing the console) removes the lock file of
// `lock`, when held, before the process ends as the stop ends it (Windows
// removes it by itself: see platform::EditLock). One at a time; for the main
// thread.
class RemoveLockOnStop {
 public:
  explicit RemoveLockOnStop(MorvexUNIT::platform::EditLock& lock);
  RemoveLockOnStop(const RemoveLockOnStop&) = delete;
  RemoveLockOnStop& operator=(const RemoveLockOnStop&) = delete;
  ~RemoveLockOnStop();
};

// Holds back stops while alive: one that comes meanwhile acts when the last
// of these ends, so that what runs inside (a save and the lock's release)
// is never cut short. Nests; for the main thread.
class StopsDeferred {
 public:
  StopsDeferred();
  StopsDeferred(const StopsDeferred&) = delete;
  StopsDeferred& operator=(const StopsDeferred&) = delete;
  ~StopsDeferred();
};

}  // namespace mxcfg

#endif  // MXUNIT_TOOLS_MXCFG_CONSOLE_H_
