// mxcfg, run as a program: each case writes a file (or none), runs the built
// tool with arguments and compares the exit code, stdout, a part of stderr
// and the file afterwards; then concurrent edits and their lock.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/config_text.h"
#include "support/mxunit_test.h"

extern char** environ;

namespace {

using namespace std::string_literals;

using MorvexUNIT::test::kHeader;

// The header line and its line break: what every file starts with.
const std::string kTop = kHeader + "\r\n";

// A small file with a comment, a non-ASCII value and a key with two values.
const std::string kBase = kTop +
                          "; window settings\r\n"
                          "[window]\r\n"
                          "  width=1024\r\n"
                          "  title=Caf\xC3\xA9 \xE2\x98\x95\r\n"
                          "[recent]\r\n"
                          "  file=a.txt\r\n"
                          "  file=b.txt\r\n"
                          "[END]";

const std::string kUnchanged = "\x01unchanged";          // `after`: the file as it was
const std::string kNoFile = MorvexUNIT::test::kMissing;  // `before`/`after`: no file

// What stands at the path besides (or instead of) the file's bytes.
enum class Setup {
  kFile,    // the bytes of `before`, or nothing for kNoFile
  kFifo,    // a FIFO without a writer
  kLoop,    // a symbolic link to itself
  kLocked,  // the bytes of `before`, and a lock file left by another edit
};

struct Case {
  std::string before;             // the file's bytes, or kNoFile
  std::vector<std::string> args;  // "{F}" stands for the file's path
  int exit;
  std::string out;  // exact stdout; "{F}" stands for the path
  std::string err;  // a part of stderr; empty: stderr is empty
  std::string after = kUnchanged;
  Setup setup = Setup::kFile;
};

using MorvexUNIT::test::ReadBytes;
using MorvexUNIT::test::WriteBytes;

std::string Replace(std::string text, const std::string& path) {
  for (std::size_t at; (at = text.find("{F}")) != std::string::npos;) text.replace(at, 3, path);
  return text;
}

std::string Quote(const std::string& arg) {
  std::string quoted = "'";
  for (char c : arg) quoted += c == '\'' ? "'\\''"s : std::string(1, c);
  return quoted + "'";
}

// Each test works in a scratch folder of its own, which holds the file and
// what the tool prints.
class MxcfgTest : public ::testing::Test {
 protected:
  MxcfgTest() : m_folder(MorvexUNIT::test::TestName()), m_dir(m_folder.path().string()), m_file(m_dir + "/test.cfg") {}

  // Runs every case from a fresh file; `label` names the table in failures.
  void RunCases(const std::vector<Case>& cases) {
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const Case& c = cases[i];
      std::string shown;
      for (const std::string& arg : c.args) shown += " " + arg;
      SCOPED_TRACE("case " + std::to_string(i) + ": mxcfg" + shown);
      const std::string lock = m_file + ".lock";
      std::remove(m_file.c_str());
      std::remove(lock.c_str());
      if (c.setup == Setup::kFifo) {
        ASSERT_EQ(mkfifo(m_file.c_str(), 0600), 0);
      } else if (c.setup == Setup::kLoop) {
        ASSERT_EQ(symlink(m_file.c_str(), m_file.c_str()), 0);
      } else if (c.before != kNoFile) {
        WriteBytes(m_file, c.before);
      }
      if (c.setup == Setup::kLocked) WriteBytes(lock, "");

      std::string command = "timeout 20 " + Quote(MXCFG_PATH);
      for (const std::string& arg : c.args) command += " " + Quote(Replace(arg, m_file));
      command += " >" + Quote(m_dir + "/out") + " 2>" + Quote(m_dir + "/err");
      const int status = std::system(command.c_str());
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), c.exit);
      EXPECT_EQ(ReadBytes(m_dir + "/out"), Replace(c.out, m_file));
      const std::string err = ReadBytes(m_dir + "/err");
      if (c.err.empty()) {
        EXPECT_EQ(err, "");
      } else {
        EXPECT_NE(err.find(Replace(c.err, m_file)), std::string::npos) << err;
      }
      struct stat info {};
      if (c.setup == Setup::kFifo || c.setup == Setup::kLoop) {
        ASSERT_EQ(lstat(m_file.c_str(), &info), 0);
        EXPECT_TRUE(c.setup == Setup::kFifo ? S_ISFIFO(info.st_mode) : S_ISLNK(info.st_mode));
      } else {
        EXPECT_EQ(ReadBytes(m_file), c.after == kUnchanged ? c.before : c.after);
      }
      // An edit removes its lock on every path; a lock of another edit stays.
      EXPECT_EQ(lstat(lock.c_str(), &info) == 0, c.setup == Setup::kLocked);
    }
  }

  const MorvexUNIT::test::ScratchFolder m_folder;
  const std::string m_dir;
  const std::string m_file;
};

TEST_F(MxcfgTest, ReadingCommands) {
  RunCases({
      {kBase, {"get", "{F}", "window", "width"}, 0, "1024\n", ""},
      {kBase, {"get", "{F}", "window", "title"}, 0, "Caf\xC3\xA9 \xE2\x98\x95\n", ""},
      {kBase, {"get", "{F}", "recent", "file"}, 0, "a.txt\n", ""},
      {kBase, {"get", "{F}", "recent", "file", "--all"}, 0, "a.txt\nb.txt\n", ""},
      {kBase, {"get", "--all", "{F}", "recent", "file"}, 0, "a.txt\nb.txt\n", ""},
      {kBase, {"get", "{F}", "Window", "width"}, 1, "", "{F}: no section [Window]"},
      {kBase, {"get", "{F}", "window", "height"}, 1, "", "{F}: no key height in section [window]"},
      {kTop + "[s]\r\n  k=\r\n[END]", {"get", "{F}", "s", "k"}, 1, "", "has no value"},
      {kBase, {"list", "{F}"}, 0, "window\nrecent\n", ""},
      {kBase, {"list", "{F}", "window"}, 0, "width\ntitle\n", ""},
      {kBase, {"list", "{F}", "fonts"}, 1, "", "no section [fonts]"},
      {kBase,
       {"dump", "{F}"},
       0,
       "[window]\n  width=1024\n  title=Caf\xC3\xA9 \xE2\x98\x95\n[recent]\n  file=a.txt\n  file=b.txt\n",
       ""},
      {kBase,
       {"dump", "{F}", "--json"},
       0,
       "[\n"
       "  {\"section\": \"window\", \"keys\": [\n"
       "    {\"key\": \"width\", \"values\": [\"1024\"]},\n"
       "    {\"key\": \"title\", \"values\": [\"Caf\\u00e9 \\u2615\"]}\n"
       "  ]},\n"
       "  {\"section\": \"recent\", \"keys\": [\n"
       "    {\"key\": \"file\", \"values\": [\"a.txt\", \"b.txt\"]}\n"
       "  ]}\n"
       "]\n",
       ""},
      {kTop + "[q\"\\]\r\n  k=\t\xF0\x9F\x98\x80\r\n[e]\r\n[END]",
       {"dump", "{F}", "--json"},
       0,
       "[\n"
       "  {\"section\": \"q\\\"\\\\\", \"keys\": [\n"
       "    {\"key\": \"k\", \"values\": [\"\\u0009\\ud83d\\ude00\"]}\n"
       "  ]},\n"
       "  {\"section\": \"e\", \"keys\": []}\n"
       "]\n",
       ""},
      {kTop + "[END]", {"dump", "{F}", "--json"}, 0, "[]\n", ""},
  });
}

TEST_F(MxcfgTest, EditingCommandsRewriteTheFile) {
  RunCases({
      {kBase,
       {"set", "{F}", "window", "width", "800"},
       0,
       "",
       "",
       kTop + "; window settings\r\n[window]\r\n  width=800\r\n  title=Caf\xC3\xA9 \xE2\x98\x95\r\n"
              "[recent]\r\n  file=a.txt\r\n  file=b.txt\r\n[END]"},
      {kBase,
       {"set", "{F}", "recent", "file", "c.txt"},
       0,
       "",
       "",
       kTop + "; window settings\r\n[window]\r\n  width=1024\r\n  title=Caf\xC3\xA9 \xE2\x98\x95\r\n"
              "[recent]\r\n  file=c.txt\r\n  file=b.txt\r\n[END]"},
      {kBase,
       {"add", "{F}", "recent", "file", "c.txt"},
       0,
       "",
       "",
       kTop + "; window settings\r\n[window]\r\n  width=1024\r\n  title=Caf\xC3\xA9 \xE2\x98\x95\r\n"
              "[recent]\r\n  file=a.txt\r\n  file=b.txt\r\n  file=c.txt\r\n[END]"},
      {kBase,
       {"set", "{F}", "fonts", "size", "12"},
       0,
       "",
       "",
       kTop + "; window settings\r\n[window]\r\n  width=1024\r\n  title=Caf\xC3\xA9 \xE2\x98\x95\r\n"
              "[recent]\r\n  file=a.txt\r\n  file=b.txt\r\n[fonts]\r\n  size=12\r\n[END]"},
      {kBase,
       {"del", "{F}", "window", "title"},
       0,
       "",
       "",
       kTop + "; window settings\r\n[window]\r\n  width=1024\r\n[recent]\r\n  file=a.txt\r\n  file=b.txt\r\n[END]"},
      {kBase, {"del", "{F}", "window"}, 0, "", "", kTop + "[recent]\r\n  file=a.txt\r\n  file=b.txt\r\n[END]"},
      {kTop + "[only]\r\n  k=v\r\n[END]", {"del", "{F}", "only"}, 0, "", "", kTop + "[END]"},
      {kNoFile, {"set", "{F}", "s", "k", "v"}, 0, "", "", kTop + "[s]\r\n  k=v\r\n[END]"},
      {kNoFile, {"add", "{F}", "s", "k", "v"}, 0, "", "", kTop + "[s]\r\n  k=v\r\n[END]"},
      // "--" ends the options, so a value may start with dashes.
      {kNoFile, {"set", "--", "{F}", "s", "k", "--v"}, 0, "", "", kTop + "[s]\r\n  k=--v\r\n[END]"},
      // A single space survives, as the first character of a value always does.
      {kNoFile, {"set", "{F}", "s", "k", " "}, 0, "", "", kTop + "[s]\r\n  k= \r\n[END]"},
      // Lines that the reader drops are lost by an edit, with a warning.
      {kTop + "junk\r\n[s]\r\n  k=v\r\n[END]",
       {"set", "{F}", "s", "k", "w"},
       0,
       "",
       "warning: {F}: 1 finding(s)",
       kTop + "[s]\r\n  k=w\r\n[END]"},
  });
}

TEST_F(MxcfgTest, EditsThatCannotBeDoneLeaveTheFile) {
  const std::string longName(64, 'n');
  RunCases({
      {kBase, {"del", "{F}", "fonts"}, 1, "", "no section [fonts]"},
      {kBase, {"del", "{F}", "window", "height"}, 1, "", "no key height in section [window]"},
      {kBase, {"set", "{F}", "a]b", "k", "v"}, 2, "", "{F}: a section name cannot hold \"]\""},
      {kBase, {"set", "{F}", "end", "k", "v"}, 2, "", "end marker"},
      {kBase, {"set", "{F}", longName, "k", "v"}, 2, "", "at most 63 characters"},
      {kBase, {"set", "{F}", "s", "k=x", "v"}, 2, "", "a key name cannot hold \"=\""},
      {kBase, {"set", "{F}", "s", "; k", "v"}, 2, "", "a key name cannot start with"},
      {kBase, {"set", "{F}", "s", longName, "v"}, 2, "", "at most 63 characters"},
      {kBase, {"set", "{F}", "s", "k", ""}, 2, "", "a value cannot be empty"},
      {kBase, {"add", "{F}", "s", "k", "v "}, 2, "", "a value cannot end with a space"},
      {kBase, {"set", "{F}", "s", "k", "a\nb"}, 2, "", "a value cannot hold a line break"},
      {"; not a configuration file\r\n[s]\r\n",
       {"set", "{F}", "s", "k", "v"},
       2,
       "",
       "{F}: line 1: the first line is not the header line"},
      {kTop + "[s\r\n[END]", {"add", "{F}", "s", "k", "v"}, 2, "", "line 2: section line without \"]\""},
      {kNoFile, {"get", "{F}", "s", "k"}, 2, "", "{F}: No such file or directory"},
      {kNoFile, {"set", "{F}.d/y.cfg", "s", "k", "v"}, 2, "", "cannot create the lock file {F}.d/y.cfg.lock"},
  });
}

TEST_F(MxcfgTest, CheckReportsWhatTheReaderDrops) {
  const std::string longName(70, 'b');
  RunCases({
      {kBase, {"check", "{F}"}, 0, "", ""},
      {kTop + "k=v\r\n[a]\r\njunk\r\n  x=1   \r\n; orphan\r\n[END]\r\ny=2\r\n[" + longName +
           "]\r\n  z=\r\n[END]\r\n[END]\r\ntail\r\n",
       {"check", "{F}"},
       2,
       "{F}:2: key line outside any section: ignored\n"
       "{F}:4: line without \"=\" in a section: ignored\n"
       "{F}:5: trailing spaces of the value are dropped\n"
       "{F}:6: comment dropped: no section line or value follows it in section [a]\n"
       "{F}:8: key line outside any section: ignored\n"
       "{F}:9: section name longer than 63 characters: it is cut\n"
       "{F}:10: nothing after \"=\": the key gets no value\n"
       "{F}:13: text after the end marker is not read\n",
       ""},
      {kTop + "[a]\r\n  " + longName + "=1\r\n[a\r\n  k=v\r\n[END]",
       {"check", "{F}"},
       2,
       "{F}:3: key name longer than 63 characters: it is cut, and the line makes a key of its own\n"
       "{F}:4: section line without \"]\": it ends section [a] here\n"
       "{F}:5: key line outside any section: ignored\n",
       ""},
      {kTop + "[a\r\n[b]\r\n",
       {"check", "{F}"},
       2,
       "{F}:2: section line without \"]\" outside any section: the reading stops and the file does not load\n",
       ""},
      {kHeader + " \r\n[END]",
       {"check", "{F}"},
       2,
       "{F}:1: the first line is not the header line \"" + kHeader + "\"; the file does not load\n",
       ""},
      {kTop + "[a]\r\n  k=v\0  j=w\r\n[END]"s,
       {"check", "{F}"},
       2,
       "{F}:3: NUL byte: the rest of the file is not read\n",
       ""},
      {kNoFile, {"check", "{F}"}, 2, "", "No such file or directory"},
  });
}

// One row for each kind of finding, each file holding that one finding.
TEST_F(MxcfgTest, CheckReportsEachKindOfFinding) {
  const std::string longName(70, 'b');
  const std::string header = "the header line \"" + kHeader + "\"; ";
  auto check = [](std::string before, std::string finding) {
    return Case{std::move(before), {"check", "{F}"}, 2, "{F}:" + finding + "\n", ""};
  };
  RunCases({
      check(kHeader + " \r\n[END]", "1: the first line is not " + header + "the file does not load"),
      check("", "1: the file does not start with " + header + "it does not load"),
      check("\xEF\xBB\xBF" + kTop + "[END]",
            "1: a byte order mark stands before the header line; the file does not load"),
      check("\xFF\xFE;\0c\0"s, "1: the file is UTF-16 (byte order mark FF FE), not UTF-8 text; it does not load"),
      check(kTop + "k=v\r\n[s]\r\n  j=w\r\n[END]", "2: key line outside any section: ignored"),
      check(kTop + "stray\r\n[s]\r\n  j=w\r\n[END]", "2: line ignored: not a section, key or comment line"),
      check(kTop + "[s]\r\n  stray\r\n[END]", "3: line without \"=\" in a section: ignored"),
      check(kTop + "[s]\r\n  " + longName + "=1\r\n[END]",
            "3: key name longer than 63 characters: it is cut, and the line makes a key of its own"),
      check(kTop + "[s]\r\n  k=\r\n[END]", "3: nothing after \"=\": the key gets no value"),
      check(kTop + "[s]\r\n  k=v  \r\n[END]", "3: trailing spaces of the value are dropped"),
      check(kTop + "[s]\r\n  k=v\r\n; orphan\r\n[END]",
            "4: comment dropped: no section line or value follows it in section [s]"),
      check(kTop + "; orphan", "2: comment dropped: no section line follows it"),
      check(kTop + "[" + longName + "]\r\n[END]", "2: section name longer than 63 characters: it is cut"),
      check(kTop + "[s]\r\n[t\r\n[END]", "3: section line without \"]\": it ends section [s] here"),
      check(kTop + "[s\r\n",
            "2: section line without \"]\" outside any section: the reading stops and the file does not load"),
      // inih's own example line; an end marker's tail is dropped as well.
      check(kTop + "[protocol]   ; Protocol configuration\r\n  version=6\r\n[END]",
            "2: text after \"]\" is ignored, and a save drops it"),
      check(kTop + "[s]\r\n  k=v\r\n[END] done", "4: text after \"]\" is ignored, and a save drops it"),
      check(kTop + "[s]   \r\n  k=v\r\n[END]", "2: spaces after \"]\" are dropped"),
      // A save writes z with a, before b, and one end marker at the end.
      check(kTop + "[a]\r\n  x=1\r\n[b]\r\n  y=2\r\n[END]\r\n  z=3\r\n[END]",
            "6: end marker of section [b]: the key lines after it go back to section [a], so a save drops this line "
            "and writes them with [a]"),
      check(kTop + "[s]\r\n  k=v\r\n[END]\r\n[END]\r\n  late=1\r\n", "6: text after the end marker is not read"),
      check(kTop + "[s]\r\n  k=v\0  j=w\r\n[END]"s, "3: NUL byte: the rest of the file is not read"),
      check(kTop + "[s]\r\n  k=caf\xE9\r\n[END]",
            "3: bytes that are not valid UTF-8: an edit would write them back as replacement characters"),
  });
}

TEST_F(MxcfgTest, PathsThatAreNotRegularFilesAreRefused) {
  RunCases({
      // Refused at once, without reading or blocking.
      {kNoFile, {"get", "{F}", "s", "k"}, 2, "", "{F}: not a regular file", kUnchanged, Setup::kFifo},
      {kNoFile, {"check", "{F}"}, 2, "", "{F}: not a regular file", kUnchanged, Setup::kFifo},
      {kNoFile, {"set", "{F}", "s", "k", "v"}, 2, "", "{F}: not a regular file", kUnchanged, Setup::kFifo},
      {kNoFile, {"check", "/dev/zero"}, 2, "", "/dev/zero: not a regular file"},
      // A loop of links says why.
      {kNoFile, {"get", "{F}", "s", "k"}, 2, "", "{F}: Too many levels of symbolic links", kUnchanged, Setup::kLoop},
      {kNoFile, {"set", "{F}", "s", "k", "v"}, 2, "", "Too many levels of symbolic links", kUnchanged, Setup::kLoop},
  });
}

TEST_F(MxcfgTest, BytesNotValidInTheEncoding) {
  const std::string latin1 = kTop + "[s]\r\n  name=Ren\xE9\r\n  k=v\r\n[END]";
  const std::string invalid = "bytes that are not valid UTF-8: an edit would write them back as replacement characters";
  const std::string utf16 = "\xFF\xFE;\0c\0f\0g\0"s;
  RunCases({
      {latin1, {"check", "{F}"}, 2, "{F}:3: " + invalid + "\n", ""},
      // In a comment, after LF CR and lone CR breaks, and a stray byte in the header line.
      {kTop + "; caf\xE9\r\n[s]\n\r  a=\xFF\n  b=1\r  c=\xC3\r[END]",
       {"check", "{F}"},
       2,
       "{F}:2: " + invalid + "\n{F}:4: " + invalid + "\n{F}:6: " + invalid + "\n",
       ""},
      // U+FFFD itself is valid.
      {kTop + "[s]\r\n  k=\xEF\xBF\xBD\r\n[END]", {"check", "{F}"}, 0, "", ""},
      // Reads show what the load makes of them; edits are refused unless --force.
      {latin1, {"get", "{F}", "s", "name"}, 0, "Ren\xEF\xBF\xBD\n", ""},
      {latin1, {"set", "{F}", "s", "k", "w"}, 2, "", "{F}: line 3: " + invalid},
      {latin1, {"del", "{F}", "s", "k"}, 2, "", "--force edits it all the same"},
      {latin1,
       {"set", "{F}", "s", "k", "w", "--force"},
       0,
       "",
       "warning: {F}: 1 finding(s)",
       kTop + "[s]\r\n  name=Ren\xEF\xBF\xBD\r\n  k=w\r\n[END]"},
      // A UTF-16 file gets its own message.
      {utf16,
       {"check", "{F}"},
       2,
       "{F}:1: the file is UTF-16 (byte order mark FF FE), not UTF-8 text; it does not load\n",
       ""},
      {"\xFE\xFF\0;"s,
       {"check", "{F}"},
       2,
       "{F}:1: the file is UTF-16 (byte order mark FE FF), not UTF-8 text; it does not load\n",
       ""},
      {utf16, {"set", "{F}", "s", "k", "v"}, 2, "", "{F}: line 1: the file is UTF-16 (byte order mark FF FE)"},
  });
}

TEST_F(MxcfgTest, KeysWithManyValuesAreWalkedOnce) {
  // Quadratic walks take most of a minute here and meet the runner's
  // timeout. The text dump walks as the JSON dump does.
  constexpr int kValues = 200000;
  std::string file = kTop + "[s]\r\n";
  std::string all, json = "[\n  {\"section\": \"s\", \"keys\": [\n    {\"key\": \"v\", \"values\": [";
  for (int i = 0; i < kValues; ++i) {
    const std::string value = std::to_string(i);
    file += "  v=" + value + "\r\n";
    all += value + "\n";
    json += (i == 0 ? "\"" : ", \"") + value + "\"";
  }
  file += "[END]";
  json += "]}\n  ]}\n]\n";
  RunCases({
      {file, {"get", "{F}", "s", "v", "--all"}, 0, all, ""},
      {file, {"dump", "{F}", "--json"}, 0, json, ""},
  });
}

TEST_F(MxcfgTest, BusyLockIsWaitedForThenRefused) {
  RunCases({
      {kBase,
       {"set", "{F}", "window", "width", "800", "--wait", "100"},
       2,
       "",
       "the lock file {F}.lock is held by another edit",
       kUnchanged,
       Setup::kLocked},
      {kBase, {"del", "{F}", "window", "--wait=0"}, 2, "", "remove it by hand", kUnchanged, Setup::kLocked},
      {kBase,
       {"add", "{F}", "window", "width", "800"},
       2,
       "",
       "(waited 2000 ms; see --wait)",
       kUnchanged,
       Setup::kLocked},
      // Reads take no lock.
      {kBase, {"get", "{F}", "window", "width"}, 0, "1024\n", "", kUnchanged, Setup::kLocked},
      {kBase, {"set", "{F}", "s", "k", "v", "--wait", "soon"}, 2, "", "--wait takes a number of milliseconds"},
      {kBase, {"get", "{F}", "window", "width", "--wait", "5"}, 2, "", "unknown option '--wait'"},
  });
}

// Starts mxcfg with `args`, its output thrown away (stderr goes to `errFd`
// when given); returns its process id, or -1.
pid_t Start(const std::vector<std::string>& args, int errFd = -1) {
  std::vector<char*> argv{const_cast<char*>(MXCFG_PATH)};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  if (errFd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, errFd, 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  pid_t pid = 0;
  const int error = posix_spawn(&pid, MXCFG_PATH, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return error == 0 ? pid : -1;
}

// Waits for the process and returns its exit code, or -1 when it did not
// exit normally.
int Finish(pid_t pid) {
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int Spawn(const std::vector<std::string>& args) { return Finish(Start(args)); }

TEST_F(MxcfgTest, ConcurrentEditsAreAllKept) {
  // Each writer w appends its edit numbers to key a<w> and sets key s<w> to
  // each number in turn; the exit code of every command is collected.
  constexpr int kWriters = 8;
  const int edits = std::getenv("MXCFG_EDITS") != nullptr ? std::atoi(std::getenv("MXCFG_EDITS")) : 40;
  const auto start = std::chrono::steady_clock::now();
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      std::ofstream codes(m_dir + "/codes" + std::to_string(w));
      for (int i = 0; i < edits; ++i) {
        const std::string n = std::to_string(i);
        codes << Spawn({"add", m_file, "edits", "a" + std::to_string(w), n, "--wait", "20000"}) << ' '
              << Spawn({"set", m_file, "edits", "s" + std::to_string(w), n, "--wait", "20000"}) << '\n';
      }
      codes.close();
      _exit(codes ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  // The file's key lines, in order.
  std::map<std::string, std::vector<std::string>> values;
  std::istringstream lines(ReadBytes(m_file));
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("  ", 0) != 0) continue;
    const std::size_t equals = line.find('=');
    values[line.substr(2, equals - 2)].push_back(line.substr(equals + 1, line.size() - equals - 2));  // no CR
  }
  int acknowledged = 0, lost = 0, refused = 0;
  for (int w = 0; w < kWriters; ++w) {
    SCOPED_TRACE("writer " + std::to_string(w));
    std::ifstream codes(m_dir + "/codes" + std::to_string(w));
    std::vector<std::string> added;
    std::string lastSet;
    int add = 0, set = 0;
    for (int i = 0; codes >> add >> set; ++i) {
      if (add == 0) added.push_back(std::to_string(i));
      if (set == 0) lastSet = std::to_string(i);
      refused += (add != 0) + (set != 0);
    }
    acknowledged += static_cast<int>(added.size());
    const std::vector<std::string>& kept = values["a" + std::to_string(w)];
    for (const std::string& value : added) lost += std::count(kept.begin(), kept.end(), value) == 0 ? 1 : 0;
    EXPECT_EQ(kept, added);  // every acknowledged add, in the order of completion
    EXPECT_EQ(values["s" + std::to_string(w)], std::vector<std::string>{lastSet});
  }
  std::printf("%d writers x %d add+set: %d edits, %d adds acknowledged, %d refused, %d lost, %.2f s\n", kWriters, edits,
              2 * kWriters * edits, acknowledged, refused, lost, seconds);
  EXPECT_EQ(refused, 0);
  EXPECT_EQ(lost, 0);
}

TEST_F(MxcfgTest, InterruptedEditRemovesItsLock) {
  // The edit blocks while it holds the lock: it warns about a dropped line
  // on a stderr pipe that is already full.
  const std::string before = kTop + "junk\r\n[s]\r\n  k=v\r\n[END]";
  WriteBytes(m_file, before);
  const std::string lock = m_file + ".lock";
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    fcntl(fds[1], F_SETFL, O_NONBLOCK);
    const std::string fill(4096, 'x');
    for (std::size_t size = fill.size(); size > 0; size /= 2) {
      while (write(fds[1], fill.data(), size) > 0) {
      }
    }
    fcntl(fds[1], F_SETFL, 0);
    const pid_t pid = Start({"set", m_file, "s", "k", "w"}, fds[1]);
    ASSERT_GT(pid, 0);
    close(fds[1]);
    struct stat info {};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (stat(lock.c_str(), &info) != 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(stat(lock.c_str(), &info), 0) << "the edit never took its lock";
    ASSERT_EQ(kill(pid, signal), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    close(fds[0]);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal);  // it ended as the signal ends it
    EXPECT_NE(stat(lock.c_str(), &info), 0);
    EXPECT_EQ(ReadBytes(m_file), before);
  }
}

TEST_F(MxcfgTest, FailedWriteSaysWhetherTheFileChanged) {
  // Files may grow to 1 KiB; the edit makes the file larger than that.
  const std::string before = kTop + "[s]\r\n  k=" + std::string(700, 'o') + "\r\n[END]";
  const std::string value(600, 'n');
  const std::string link = m_dir + "/link.cfg";
  for (const bool linked : {false, true}) {
    SCOPED_TRACE(linked ? "written in place" : "replaced");
    WriteBytes(m_file, before);
    std::remove(link.c_str());
    if (linked) {
      ASSERT_EQ(::link(m_file.c_str(), link.c_str()), 0);
    }
    const std::string command = "trap '' XFSZ; ulimit -f 2; " + Quote(MXCFG_PATH) + " add " + Quote(m_file) + " s k " +
                                value + " 2>" + Quote(m_dir + "/err");
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    const std::string err = ReadBytes(m_dir + "/err");
    if (linked) {
      EXPECT_NE(err.find("File too large; it was written in place and may hold part of the new text"),
                std::string::npos)
          << err;
      EXPECT_NE(ReadBytes(m_file), before);
    } else {
      EXPECT_NE(err.find("File too large; it is unchanged"), std::string::npos) << err;
      EXPECT_EQ(ReadBytes(m_file), before);
    }
  }
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;  // the sanitizers reserve more address space than the limit below
#else
constexpr bool kSanitized = false;
#endif

TEST_F(MxcfgTest, RunningOutOfMemoryIsAnError) {
  if (kSanitized) GTEST_SKIP() << "an address space limit cannot be set under a sanitizer";
  // An 8 MB value in a process limited to 30 MB of address space.
  const std::string before = kTop + "[s]\r\n  k=" + std::string(8 << 20, 'x') + "\r\n[END]";
  WriteBytes(m_file, before);
  for (const char* command : {"check {F}", "get {F} s k", "set {F} s j v"}) {
    SCOPED_TRACE(command);
    const std::string run = "ulimit -v 30000; " + Quote(MXCFG_PATH) + " " + Replace(command, Quote(m_file)) +
                            " >/dev/null 2>" + Quote(m_dir + "/err");
    const int status = std::system(run.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_EQ(ReadBytes(m_dir + "/err"), "mxcfg: out of memory\n");
  }
  EXPECT_TRUE(ReadBytes(m_file) == before);
  struct stat info {};
  EXPECT_NE(stat((m_file + ".lock").c_str(), &info), 0);
}

TEST_F(MxcfgTest, UsageAndHelp) {
  RunCases({
      {kNoFile, {}, 2, "", "usage: mxcfg COMMAND FILE"},
      {kNoFile, {"frobnicate", "{F}"}, 2, "", "unknown command 'frobnicate'"},
      {kBase, {"get", "{F}", "window"}, 2, "", "too few arguments\nusage: mxcfg get FILE SECTION KEY [--all]"},
      {kBase, {"list", "{F}", "a", "b"}, 2, "", "too many arguments"},
      {kBase, {"get", "{F}", "window", "width", "--json"}, 2, "", "unknown option '--json'"},
      {kBase, {"get", "", "window", "width"}, 2, "", "the file name is empty"},
  });
  // Help goes to stdout with exit code 0: the tool's, and each command's.
  for (const char* command : {"--help", "get", "set", "add", "del", "list", "dump", "check"}) {
    SCOPED_TRACE(command);
    const std::string args = std::string(command) == "--help" ? "--help" : std::string(command) + " --help";
    const std::string out = m_dir + "/help";
    const int status = std::system(("timeout 20 " + Quote(MXCFG_PATH) + " " + args + " >" + Quote(out)).c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadBytes(out).rfind("usage: mxcfg ", 0), 0u) << ReadBytes(out);
  }
}

}  // namespace
