// What mxcfg needs from the platform: its command-line arguments as UTF-16,
// a regular file opened by a UTF-16 path, a way to print UTF-16 text, and
// the lock file that serialises edits. Linux takes the arguments as UTF-8
// and prints UTF-8; Windows takes the wide command line and prints to a
// console as wide text, to a pipe or file in the thread's ANSI code page (the
// encoding of the configuration files themselves).
#ifndef MXUNIT_TOOLS_MXCFG_CONSOLE_H_
#define MXUNIT_TOOLS_MXCFG_CONSOLE_H_

#include <cstdio>
#include <string>
#include <vector>

#include "mxunit/types.h"

namespace mxcfg {

using MorvexUNIT::MXString;

// ASCII text as UTF-16.
inline MXString Wide(const char* ascii) { return MXString(ascii, ascii + std::char_traits<char>::length(ascii)); }

// A number in decimal, as UTF-16.
inline MXString Number(long long value) { return Wide(std::to_string(value).c_str()); }

// The arguments after the program name. `argc` and `argv` are main's; the
// Windows form ignores them and reads the wide command line.
std::vector<MXString> Arguments(int argc, char** argv);

// Opens the file at `path` for reading bytes. Null with errno set on
// failure; null with `notRegular` set when the path names something other
// than a regular file (a FIFO, a device, a console), which is found without
// blocking and without reading from it.
std::FILE* OpenForReading(const MXString& path, bool& notRegular);

// Writes `text` to `stream` (stdout or stderr) as described above.
void Write(std::FILE* stream, const MXString& text);

// The name of the multibyte encoding of configuration files here ("UTF-8",
// or "code page N" on Windows), for messages.
MXString FileEncodingName();

// The lock of one edit, in the way git locks its files: a lock file created
// exclusively (O_CREAT | O_EXCL, CREATE_NEW on Windows) and removed when the
// edit ends, also when the process is stopped by SIGINT, SIGTERM or SIGHUP
// (Windows: Ctrl+C, Ctrl+Break or closing the console). A process killed
// outright (SIGKILL, a crash) leaves the file behind; it is removed by hand.
// One lock at a time per process; for the main thread.
class EditLock {
 public:
  enum Result { kTaken, kBusy, kFailed };

  EditLock() = default;
  EditLock(const EditLock&) = delete;
  EditLock& operator=(const EditLock&) = delete;
  ~EditLock() { Release(); }

  // Creates the lock file `path`: kTaken, kBusy when it exists already, or
  // kFailed with errno set when it cannot be made.
  Result TryTake(const MXString& path);

  // Removes the lock file when this object holds it.
  void Release();

 private:
  bool m_held = false;
};

}  // namespace mxcfg

#endif  // MXUNIT_TOOLS_MXCFG_CONSOLE_H_
