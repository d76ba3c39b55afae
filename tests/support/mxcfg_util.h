// The table runner of the mxcfg tests: each case writes a file (or none),
// runs the built tool (MXCFG_PATH) as a child process with arguments and
// compares the exit code, stdout, a part of stderr and the file afterwards.
// The same tables run natively and, with mxcfg.exe, under Wine; the
// platform's own cases (special files, signals, limits) add setups of their
// own through MakeSpecial and CheckSpecial.
#ifndef MXUNIT_TESTS_SUPPORT_MXCFG_UTIL_H_
#define MXUNIT_TESTS_SUPPORT_MXCFG_UTIL_H_

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/config_text.h"
#include "support/mxunit_test.h"
#include "support/process.h"

namespace MorvexUNIT::test {

// The header line and its line break: what every file starts with.
inline const std::string kTop = kHeader + "\r\n";

// A small file with a comment, a non-ASCII value and a key with two values.
inline const std::string kBase = kTop +
                                 "; window settings\r\n"
                                 "[window]\r\n"
                                 "  width=1024\r\n"
                                 "  title=Caf\xC3\xA9 \xE2\x98\x95\r\n"
                                 "[recent]\r\n"
                                 "  file=a.txt\r\n"
                                 "  file=b.txt\r\n"
                                 "[END]";

inline const std::string kUnchanged = "\x01unchanged";  // `after`: the file as it was
inline const std::string kNoFile = kMissing;            // `before`/`after`: no file

// What stands at the path besides (or instead of) the file's bytes.
enum class Setup {
  kFile,     // the bytes of `before`, or nothing for kNoFile
  kLocked,   // the bytes of `before`, and a lock file left by another edit
  kSpecial,  // what the fixture's MakeSpecial puts there (`special` tells which)
};

struct Case {
  std::string before;             // the file's bytes, or kNoFile
  std::vector<std::string> args;  // "{F}" stands for the file's path
  int exit;
  std::string out;  // exact stdout; "{F}" stands for the path
  std::string err;  // a part of stderr; empty: stderr is empty
  std::string after = kUnchanged;
  Setup setup = Setup::kFile;
  int special = 0;
  // The case is about UTF-8 files (the encoding's own rules, or text the
  // tool escapes by character): it runs where files are UTF-8, natively
  // and where the Windows ANSI code page is UTF-8.
  bool utf8 = false;
};

inline std::string ReplacePath(std::string text, const std::string& path) {
  for (std::size_t at; (at = text.find("{F}")) != std::string::npos;) text.replace(at, 3, path);
  return text;
}

// Whether mxcfg reads and writes files as UTF-8 here.
inline bool FilesAreUtf8() {
#if defined(_WIN32)
  return GetACP() == CP_UTF8;
#else
  return true;
#endif
}

// The tool's output as the tables write it: Windows ends its lines with CR
// LF, which comes out as LF.
inline std::string Output(const std::string& path) {
  std::string text = ReadBytes(path);
#if defined(_WIN32)
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
  }
  text = out;
#endif
  return text;
}

// Runs mxcfg with `args`, output to `out` and `err`; its exit code.
inline int RunMxcfg(const std::vector<std::string>& args, const std::string& out = "", const std::string& err = "") {
  return RunProgram(MXCFG_PATH, args, out, err);
}

// Each test works in a scratch folder of its own, which holds the file and
// what the tool prints.
class MxcfgTest : public ::testing::Test {
 protected:
  MxcfgTest() : m_folder(TestName()), m_dir(m_folder.path().string()), m_file(m_folder.Path("test.cfg").string()) {}

  // Puts special case `which` at the path; checks what stands there after.
  virtual void MakeSpecial(int /*which*/) { FAIL() << "no special setups here"; }
  virtual void CheckSpecial(int /*which*/) {}

  // Runs every case from a fresh file.
  void RunCases(const std::vector<Case>& cases) {
    int skipped = 0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const Case& c = cases[i];
      if (c.utf8 && !FilesAreUtf8()) {
        ++skipped;
        continue;
      }
      std::string shown;
      for (const std::string& arg : c.args) shown += " " + arg;
      SCOPED_TRACE("case " + std::to_string(i) + ": mxcfg" + shown);
      const std::string lock = m_file + ".lock";
      std::error_code ignored;
      std::filesystem::remove(m_file, ignored);
      std::filesystem::remove(lock, ignored);
      if (c.setup == Setup::kSpecial) {
        MakeSpecial(c.special);
      } else if (c.before != kNoFile) {
        WriteBytes(m_file, c.before);
      }
      if (c.setup == Setup::kLocked) WriteBytes(lock, "");

      std::vector<std::string> args;
      for (const std::string& arg : c.args) args.push_back(ReplacePath(arg, m_file));
      EXPECT_EQ(RunMxcfg(args, m_dir + "/out", m_dir + "/err"), c.exit);
      EXPECT_EQ(Output(m_dir + "/out"), ReplacePath(c.out, m_file));
      const std::string err = Output(m_dir + "/err");
      if (c.err.empty()) {
        EXPECT_EQ(err, "");
      } else {
        EXPECT_NE(err.find(ReplacePath(c.err, m_file)), std::string::npos) << err;
      }
      if (c.setup == Setup::kSpecial) {
        CheckSpecial(c.special);
      } else {
        EXPECT_EQ(ReadBytes(m_file), c.after == kUnchanged ? c.before : c.after);
      }
      // An edit removes its lock on every path; a lock of another edit stays.
      EXPECT_EQ(Exists(lock), c.setup == Setup::kLocked);
    }
    if (skipped == static_cast<int>(cases.size())) GTEST_SKIP() << "every case is about UTF-8 files, not used here";
    if (skipped > 0) std::printf("%d case(s) about UTF-8 files skipped: files here are not UTF-8\n", skipped);
  }

  const ScratchFolder m_folder;
  const std::string m_dir;
  const std::string m_file;
};

}  // namespace MorvexUNIT::test

#endif  // MXUNIT_TESTS_SUPPORT_MXCFG_UTIL_H_
