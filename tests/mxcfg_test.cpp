// mxcfg, run as a program: each case writes a file (or none), runs the built
// tool with arguments and compares the exit code, stdout, a part of stderr
// and the file afterwards.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

const std::string kHeader = ";cfg file created by tovrelin 2007.\r\n";

// A small file with a comment, a non-ASCII value and a key with two values.
const std::string kBase = kHeader +
                          "; window settings\r\n"
                          "[window]\r\n"
                          "  width=1024\r\n"
                          "  title=Caf\xC3\xA9 \xE2\x98\x95\r\n"
                          "[recent]\r\n"
                          "  file=a.txt\r\n"
                          "  file=b.txt\r\n"
                          "[END]";

const std::string kUnchanged = "\x01unchanged";  // `after`: the file as it was
const std::string kNoFile = "\x01none";          // `before`/`after`: no file

struct Case {
  std::string before;             // the file's bytes, or kNoFile
  std::vector<std::string> args;  // "{F}" stands for the file's path
  int exit;
  std::string out;  // exact stdout; "{F}" stands for the path
  std::string err;  // a part of stderr; empty: stderr is empty
  std::string after = kUnchanged;
};

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return kNoFile;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string Replace(std::string text, const std::string& path) {
  for (std::size_t at; (at = text.find("{F}")) != std::string::npos;) text.replace(at, 3, path);
  return text;
}

std::string Quote(const std::string& arg) {
  std::string quoted = "'";
  for (char c : arg) quoted += c == '\'' ? "'\\''"s : std::string(1, c);
  return quoted + "'";
}

class MxcfgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = ::testing::TempDir() + "mxcfg-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    ASSERT_EQ(std::system(("rm -rf " + Quote(dir_) + " && mkdir -p " + Quote(dir_)).c_str()), 0);
    file_ = dir_ + "/test.cfg";
  }
  void TearDown() override { std::system(("rm -rf " + Quote(dir_)).c_str()); }

  // Runs every case from a fresh file; `label` names the table in failures.
  void RunCases(const std::vector<Case>& cases) {
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const Case& c = cases[i];
      std::string shown;
      for (const std::string& arg : c.args) shown += " " + arg;
      SCOPED_TRACE("case " + std::to_string(i) + ": mxcfg" + shown);
      std::remove(file_.c_str());
      if (c.before != kNoFile) WriteFile(file_, c.before);

      std::string command = "timeout 20 " + Quote(MXCFG_PATH);
      for (const std::string& arg : c.args) command += " " + Quote(Replace(arg, file_));
      command += " >" + Quote(dir_ + "/out") + " 2>" + Quote(dir_ + "/err");
      const int status = std::system(command.c_str());
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), c.exit);
      EXPECT_EQ(Read(dir_ + "/out"), Replace(c.out, file_));
      const std::string err = Read(dir_ + "/err");
      if (c.err.empty()) {
        EXPECT_EQ(err, "");
      } else {
        EXPECT_NE(err.find(Replace(c.err, file_)), std::string::npos) << err;
      }
      EXPECT_EQ(Read(file_), c.after == kUnchanged ? c.before : c.after);
    }
  }

  std::string dir_;
  std::string file_;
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
      {kHeader + "[s]\r\n  k=\r\n[END]", {"get", "{F}", "s", "k"}, 1, "", "has no value"},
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
      {kHeader + "[q\"\\]\r\n  k=\t\xF0\x9F\x98\x80\r\n[e]\r\n[END]",
       {"dump", "{F}", "--json"},
       0,
       "[\n"
       "  {\"section\": \"q\\\"\\\\\", \"keys\": [\n"
       "    {\"key\": \"k\", \"values\": [\"\\u0009\\ud83d\\ude00\"]}\n"
       "  ]},\n"
       "  {\"section\": \"e\", \"keys\": []}\n"
       "]\n",
       ""},
      {kHeader + "[END]", {"dump", "{F}", "--json"}, 0, "[]\n", ""},
  });
}

TEST_F(MxcfgTest, EditingCommandsRewriteTheFile) {
  RunCases({
      {kBase,
       {"set", "{F}", "window", "width", "800"},
       0,
       "",
       "",
       kHeader + "; window settings\r\n[window]\r\n  width=800\r\n  title=Caf\xC3\xA9 \xE2\x98\x95\r\n"
                 "[recent]\r\n  file=a.txt\r\n  file=b.txt\r\n[END]"},
      {kBase,
       {"set", "{F}", "recent", "file", "c.txt"},
       0,
       "",
       "",
       kHeader + "; window settings\r\n[window]\r\n  width=1024\r\n  title=Caf\xC3\xA9 \xE2\x98\x95\r\n"
                 "[recent]\r\n  file=c.txt\r\n  file=b.txt\r\n[END]"},
      {kBase,
       {"add", "{F}", "recent", "file", "c.txt"},
       0,
       "",
       "",
       kHeader + "; window settings\r\n[window]\r\n  width=1024\r\n  title=Caf\xC3\xA9 \xE2\x98\x95\r\n"
                 "[recent]\r\n  file=a.txt\r\n  file=b.txt\r\n  file=c.txt\r\n[END]"},
      {kBase,
       {"set", "{F}", "fonts", "size", "12"},
       0,
       "",
       "",
       kHeader + "; window settings\r\n[window]\r\n  width=1024\r\n  title=Caf\xC3\xA9 \xE2\x98\x95\r\n"
                 "[recent]\r\n  file=a.txt\r\n  file=b.txt\r\n[fonts]\r\n  size=12\r\n[END]"},
      {kBase,
       {"del", "{F}", "window", "title"},
       0,
       "",
       "",
       kHeader + "; window settings\r\n[window]\r\n  width=1024\r\n[recent]\r\n  file=a.txt\r\n  file=b.txt\r\n[END]"},
      {kBase, {"del", "{F}", "window"}, 0, "", "", kHeader + "[recent]\r\n  file=a.txt\r\n  file=b.txt\r\n[END]"},
      {kHeader + "[only]\r\n  k=v\r\n[END]", {"del", "{F}", "only"}, 0, "", "", kHeader + "[END]"},
      {kNoFile, {"set", "{F}", "s", "k", "v"}, 0, "", "", kHeader + "[s]\r\n  k=v\r\n[END]"},
      {kNoFile, {"add", "{F}", "s", "k", "v"}, 0, "", "", kHeader + "[s]\r\n  k=v\r\n[END]"},
      // "--" ends the options, so a value may start with dashes.
      {kNoFile, {"set", "--", "{F}", "s", "k", "--v"}, 0, "", "", kHeader + "[s]\r\n  k=--v\r\n[END]"},
      // A single space survives, as the first character of a value always does.
      {kNoFile, {"set", "{F}", "s", "k", " "}, 0, "", "", kHeader + "[s]\r\n  k= \r\n[END]"},
      // Lines that the reader drops are lost by an edit, with a warning.
      {kHeader + "junk\r\n[s]\r\n  k=v\r\n[END]",
       {"set", "{F}", "s", "k", "w"},
       0,
       "",
       "warning: {F}: 1 finding(s)",
       kHeader + "[s]\r\n  k=w\r\n[END]"},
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
      {kHeader + "[s\r\n[END]", {"add", "{F}", "s", "k", "v"}, 2, "", "line 2: section line without \"]\""},
      {kNoFile, {"get", "{F}", "s", "k"}, 2, "", "{F}: No such file or directory"},
      {kNoFile, {"set", "{F}.d/y.cfg", "s", "k", "v"}, 2, "", "cannot write the file"},
  });
}

TEST_F(MxcfgTest, CheckReportsWhatTheReaderDrops) {
  const std::string longName(70, 'b');
  RunCases({
      {kBase, {"check", "{F}"}, 0, "", ""},
      {kHeader + "k=v\r\n[a]\r\njunk\r\n  x=1   \r\n; orphan\r\n[END]\r\ny=2\r\n[" + longName +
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
      {kHeader + "[a]\r\n  " + longName + "=1\r\n[a\r\n  k=v\r\n[END]",
       {"check", "{F}"},
       2,
       "{F}:3: key name longer than 63 characters: it is cut, and the line makes a key of its own\n"
       "{F}:4: section line without \"]\": it ends section [a] here\n"
       "{F}:5: key line outside any section: ignored\n",
       ""},
      {kHeader + "[a\r\n[b]\r\n",
       {"check", "{F}"},
       2,
       "{F}:2: section line without \"]\" outside any section: the reading stops and the file does not load\n",
       ""},
      {";cfg file created by tovrelin 2007. \r\n[END]",
       {"check", "{F}"},
       2,
       "{F}:1: the first line is not the header line \";cfg file created by tovrelin 2007.\"; the file does not "
       "load\n",
       ""},
      {kHeader + "[a]\r\n  k=v\0  j=w\r\n[END]"s,
       {"check", "{F}"},
       2,
       "{F}:3: NUL byte: the rest of the file is not read\n",
       ""},
      {kNoFile, {"check", "{F}"}, 2, "", "No such file or directory"},
  });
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
    const std::string out = dir_ + "/help";
    const int status = std::system(("timeout 20 " + Quote(MXCFG_PATH) + " " + args + " >" + Quote(out)).c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Read(out).rfind("usage: mxcfg ", 0), 0u) << Read(out);
  }
}

}  // namespace
