// mxcfg, run as a program: each case writes a file (or none), runs the built
// tool with arguments and compares the exit code, stdout, a part of stderr
// and the file afterwards (support/mxcfg_util.h); then concurrent edits and
// their lock. Natively and, with mxcfg.exe, under Wine; the cases about one
// platform's own files, signals and limits are in posix/ and win/.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/mxcfg_util.h"

namespace MorvexUNIT::test {
namespace {

using namespace std::string_literals;

// A repeated key is one key with several values: get prints the first and --all prints each, list
// names the key once, and the JSON dump gathers the values in one array while the text dump
// repeats the key line. Names are matched by case, so Window is not window. Exit code 1 means that
// the section, key or value is not there.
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
       "",
       kUnchanged,
       Setup::kFile,
       0,
       true},
      {kTop + "[q\"\\]\r\n  k=\t\xF0\x9F\x98\x80\r\n[e]\r\n[END]",
       {"dump", "{F}", "--json"},
       0,
       "[\n"
       "  {\"section\": \"q\\\"\\\\\", \"keys\": [\n"
       "    {\"key\": \"k\", \"values\": [\"\\u0009\\ud83d\\ude00\"]}\n"
       "  ]},\n"
       "  {\"section\": \"e\", \"keys\": []}\n"
       "]\n",
       "",
       kUnchanged,
       Setup::kFile,
       0,
       true},
      {kTop + "[END]", {"dump", "{F}", "--json"}, 0, "[]\n", ""},
  });
}

TEST_F(MxcfgTest, EditingCommandsRewriteTheFile) {
  // Both set and add create a file that does not exist, header line included. The junk row exits
  // with 0 although a line is lost: the file still loads, so the edit goes ahead and stderr only
  // warns.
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

// Exit code 1 stands for a section or key that is not there. Code 2 covers names and values that
// the format cannot hold, files that do not load and files that cannot be opened or locked.
TEST_F(MxcfgTest, EditsThatCannotBeDoneLeaveTheFile) {
  // One character over the limit of 63 that applies to section and key names alike.
  const std::string longName(64, 'n');
  // The name "end" is refused in lower case too, although the marker is written [END]. An edit of
  // a file without the header line is refused, so that a file of some other kind is not rewritten.
  // In the last row the folder does not exist, and the edit already stops at its lock file.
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
  // Seven characters more than the 63 that a name may have.
  const std::string longName(70, 'b');
  // The middle part that the messages about a wrong first line and about an empty file share.
  const std::string header = "the header line \"" + kHeader + "\"; ";
  // Builds a row that expects exit code 2, an empty stderr and exactly one finding on stdout, so a
  // second finding in the same file would fail it. `finding` starts with the line number, as in
  // "3: ...". `utf8` marks the rows whose result depends on the text being read as UTF-8.
  auto check = [](std::string before, std::string finding, bool utf8 = false) {
    return Case{std::move(before), {"check", "{F}"}, 2, "{F}:" + finding + "\n", "", kUnchanged, Setup::kFile, 0, utf8};
  };
  RunCases({
      check(kHeader + " \r\n[END]", "1: the first line is not " + header + "the file does not load"),
      check("", "1: the file does not start with " + header + "it does not load"),
      check("\xEF\xBB\xBF" + kTop + "[END]",
            "1: a byte order mark stands before the header line; the file does not load", true),
      check("\xFF\xFE;\0c\0"s, "1: the file is UTF-16 (byte order mark FF FE), not UTF-8 text; it does not load", true),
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
            "3: bytes that are not valid UTF-8: an edit would write them back as replacement characters", true),
  });
}

TEST_F(MxcfgTest, BytesNotValidInTheEncoding) {
  const std::string latin1 = kTop + "[s]\r\n  name=Ren\xE9\r\n  k=v\r\n[END]";
  const std::string invalid = "bytes that are not valid UTF-8: an edit would write them back as replacement characters";
  // The byte order mark FF FE and four characters of two bytes each, low byte first. The s suffix
  // keeps the zero bytes, at which a plain literal would end.
  const std::string utf16 = "\xFF\xFE;\0c\0f\0g\0"s;
  std::vector<Case> cases({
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
  for (Case& c : cases) c.utf8 = true;  // the rules of UTF-8 itself
  RunCases(cases);
}

TEST_F(MxcfgTest, KeysWithManyValuesAreWalkedOnce) {
  // Quadratic walks take most of a minute here and meet the runner's
  // timeout. The text dump walks as the JSON dump does.
  constexpr int kValues = 200000;
  // The file and both expected outputs grow side by side, so that each value is checked in its
  // place. All values belong to a single key, which is what makes a walk that starts over for each
  // value costly.
  std::string file = kTop + "[s]\r\n";
  std::string all, json = "[\n  {\"section\": \"s\", \"keys\": [\n    {\"key\": \"v\", \"values\": [";
  for (int i = 0; i < kValues; ++i) {
    const std::string value = std::to_string(i);
    file += "  v=" + value + "\r\n";
    all += value + "\n";
    // The first value gets only its opening quote and the later ones a comma before it, so three
    // values would read "0", "1", "2".
    json += (i == 0 ? "\"" : ", \"") + value + "\"";
  }
  file += "[END]";
  json += "]}\n  ]}\n]\n";
  // The whole output is compared, so a value that is left out, repeated or out of order fails the
  // case as well as a slow walk.
  RunCases({
      {file, {"get", "{F}", "s", "v", "--all"}, 0, all, ""},
      {file, {"dump", "{F}", "--json"}, 0, json, ""},
  });
}

// With the lock file already there, an edit gives up after its waiting time, exits with 2 and
// leaves the file as it was. The waiting time is 2000 ms unless --wait sets it, and 0 means one
// try without waiting.
TEST_F(MxcfgTest, BusyLockIsWaitedForThenRefused) {
  // --wait takes its number as the next argument or after "=". Commands that only read do not know
  // the option, because they work while the lock is held.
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

TEST_F(MxcfgTest, ConcurrentEditsAreAllKept) {
  // Each writer w appends its edit numbers to key a<w> and sets key s<w> to
  // each number in turn; the exit code of every command is collected.
  // Processes start slowly under Wine: fewer edits there.
  constexpr int kWriters = 8;
#if defined(_WIN32)
  // 8 writers with 16 rounds of two commands start 256 processes.
  constexpr int kEdits = 16;
#else
  // 8 writers with 40 rounds of two commands start 640 processes.
  constexpr int kEdits = 40;
#endif
  // The environment variable MXCFG_EDITS, when set, replaces the number of rounds for each writer.
  const int edits = std::getenv("MXCFG_EDITS") != nullptr ? std::atoi(std::getenv("MXCFG_EDITS")) : kEdits;
  const auto start = std::chrono::steady_clock::now();
  // Has its full size before the first thread starts. Each thread then touches only the element of
  // its own number, so no lock is needed.
  std::vector<std::vector<std::pair<int, int>>> codes(kWriters);
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    // `w` is captured by value, because the loop changes it while the threads run. The rest is
    // captured by reference and stays valid, since the threads are joined in this function.
    writers.emplace_back([&, w] {
      for (int i = 0; i < edits; ++i) {
        const std::string n = std::to_string(i);
        // The 20 seconds give a writer time to get the lock among seven others. A command that
        // still gives up counts as refused and fails the test at the end.
        const int add = RunMxcfg({"add", m_file, "edits", "a" + std::to_string(w), n, "--wait", "20000"});
        const int set = RunMxcfg({"set", m_file, "edits", "s" + std::to_string(w), n, "--wait", "20000"});
        codes[w].emplace_back(add, set);
      }
    });
  }
  // Both the codes and the file may be read only after this, when no edit is running any more.
  for (std::thread& writer : writers) writer.join();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  // The file's key lines, in order.
  std::map<std::string, std::vector<std::string>> values;
  std::istringstream lines(ReadBytes(m_file));
  for (std::string line; std::getline(lines, line);) {
    // Key lines are the ones indented by two spaces; the header line, section lines and the end
    // marker are skipped.
    if (line.rfind("  ", 0) != 0) continue;
    const std::size_t equals = line.find('=');
    // For "  a3=17" with its CR the size is 8 and `equals` is 4: the key is the 2 characters from
    // 2, a3, and the value the 8 - 4 - 2 = 2 characters from 5, 17.
    values[line.substr(2, equals - 2)].push_back(line.substr(equals + 1, line.size() - equals - 2));  // no CR
  }
  int acknowledged = 0, lost = 0, refused = 0;
  for (int w = 0; w < kWriters; ++w) {
    SCOPED_TRACE("writer " + std::to_string(w));
    // What the file must hold is worked out from the commands that returned 0, not from the number
    // of rounds, so a refused edit is not taken for a lost one.
    std::vector<std::string> added;
    std::string lastSet;
    for (int i = 0; i < static_cast<int>(codes[w].size()); ++i) {
      const auto [add, set] = codes[w][i];
      if (add == 0) added.push_back(std::to_string(i));
      if (set == 0) lastSet = std::to_string(i);
      // Each comparison counts as 0 or 1, so one round adds up to two refusals.
      refused += (add != 0) + (set != 0);
    }
    acknowledged += static_cast<int>(added.size());
    const std::vector<std::string>& kept = values["a" + std::to_string(w)];
    // Counted apart from the comparison below, so that the summary line can say how many
    // acknowledged values are missing and not just that the lists differ.
    for (const std::string& value : added) lost += std::count(kept.begin(), kept.end(), value) == 0 ? 1 : 0;
    EXPECT_EQ(kept, added);  // every acknowledged add, in the order of completion
    // Each set replaces the only value of its key, so exactly one line may remain, with the last
    // number that was acknowledged.
    EXPECT_EQ(values["s" + std::to_string(w)], std::vector<std::string>{lastSet});
  }
  // The total counts adds and sets together, hence the factor 2, while the acknowledged figure
  // covers the adds alone.
  std::printf("%d writers x %d add+set: %d edits, %d adds acknowledged, %d refused, %d lost, %.2f s\n", kWriters, edits,
              2 * kWriters * edits, acknowledged, refused, lost, seconds);
  EXPECT_EQ(refused, 0);
  EXPECT_EQ(lost, 0);
}

// Usage errors leave stdout empty, explain themselves on stderr and exit with 2. They are found
// before the file matters: an unknown command is reported even when the file does not exist.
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
    const std::string out = m_dir + "/help";
    std::vector<std::string> argv{command};
    // The tool's own help takes --help alone; a command's help needs the command name in front of
    // it.
    if (argv[0] != "--help") argv.push_back("--help");
    EXPECT_EQ(RunMxcfg(argv, out), 0);
    // Searching backwards from position 0 can match only at the start, so this checks the prefix.
    // The capture file is written anew for each command.
    EXPECT_EQ(Output(out).rfind("usage: mxcfg ", 0), 0u) << Output(out);
  }
}

}  // namespace
}  // namespace MorvexUNIT::test
