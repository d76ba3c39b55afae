// The record of an edit lock's holder, which both platforms' savefile.cpp
// write into the lock file and read back for the "busy" report:
//
//   pid=<process id>\nhost=<computer name>\nstarted=<ms since 1970>\n
//
// A lock file is emptied before its record is written, so a reader may find
// it empty or cut short (the holder had not finished writing it); that reads
// as "not known".
#ifndef MXUNIT_SRC_PLATFORM_HOLDER_H_
#define MXUNIT_SRC_PLATFORM_HOLDER_H_

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace MorvexUNIT::platform::lockholder {

// The most bytes of a record that are written or read.
constexpr std::size_t kMaxBytes = 512;

// Formats the record into `text`: its length, 0 when it does not fit.
inline std::size_t Format(char (&text)[kMaxBytes], long pid, const char* host, long long startedMs) {
  const int n = std::snprintf(text, sizeof text, "pid=%ld\nhost=%s\nstarted=%lld\n", pid, host, startedMs);
  return n > 0 && static_cast<std::size_t>(n) < sizeof text ? static_cast<std::size_t>(n) : 0;
}

// Parses the NUL-terminated `text`: false, nothing set, unless it is a
// whole record with a positive process id and numbers in range. Changes
// errno.
inline bool Parse(const char* text, long& pid, std::string& host, long long& startedMs) {
  auto field = [&text](const char* name) {
    const std::size_t length = std::strlen(name);
    if (std::strncmp(text, name, length) != 0) return false;
    text += length;
    return true;
  };
  char* end = nullptr;
  errno = 0;
  if (!field("pid=")) return false;
  const long readPid = std::strtol(text, &end, 10);
  if (end == text || *end != '\n' || readPid <= 0 || errno == ERANGE) return false;
  text = end + 1;
  if (!field("host=")) return false;
  const char* const hostEnd = std::strchr(text, '\n');
  if (hostEnd == nullptr) return false;
  const std::string readHost(text, hostEnd);
  text = hostEnd + 1;
  if (!field("started=")) return false;
  const long long readStarted = std::strtoll(text, &end, 10);
  if (end == text || *end != '\n' || errno == ERANGE) return false;
  pid = readPid;
  host = readHost;
  startedMs = readStarted;
  return true;
}

}  // namespace MorvexUNIT::platform::lockholder

#endif  // MXUNIT_SRC_PLATFORM_HOLDER_H_
