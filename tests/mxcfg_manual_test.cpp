// mxcfg's version and its manual page: --version prints the project's
// version, and the page, generated from the built tool's help, holds that
// help whole: the tool's and every command's, so that the two cannot drift.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cctype>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/mxunit_test.h"

namespace {

// The stdout of `mxcfg ARGS`; `status` gets its exit code.
std::string RunTool(const std::string& args, int& status) {
  const std::string command = "'" MXCFG_PATH "' " + args;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), &pclose);
  EXPECT_NE(pipe, nullptr) << command;
  std::string out;
  char chunk[4096];
  for (std::size_t n; pipe && (n = std::fread(chunk, 1, sizeof chunk, pipe.get())) > 0;) out.append(chunk, n);
  const int result = pipe ? pclose(pipe.release()) : -1;
  status = result != -1 && WIFEXITED(result) ? WEXITSTATUS(result) : -1;
  return out;
}

std::string Help(const std::string& args) {
  int status = -1;
  const std::string out = RunTool(args, status);
  EXPECT_EQ(status, 0) << args;
  return out;
}

// Every run of white space as one space, none at the ends.
std::string Collapse(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
    text.replace(at, from.size(), to);
  }
}

// The text of a manual page as a reader sees it: the requests dropped (a
// subsection's title kept), the escapes the page uses undone.
std::string PageText(const std::string& roff) {
  std::istringstream lines(roff);
  std::string text;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(".SS \"", 0) == 0 && line.size() > 6) {
      text += line.substr(5, line.size() - 6) + "\n";
    } else if (line.empty() || line[0] != '.') {
      text += line + "\n";
    }
  }
  ReplaceAll(text, "\\&", "");
  ReplaceAll(text, "\\fB", "");
  ReplaceAll(text, "\\fR", "");
  ReplaceAll(text, "\\-", "-");
  ReplaceAll(text, "\\e", "\\");
  return Collapse(text);
}

// The commands that `mxcfg --help` lists under "commands:".
std::vector<std::string> Commands(const std::string& help) {
  std::vector<std::string> names;
  const std::size_t list = help.find("\ncommands:\n");
  if (list == std::string::npos) return names;
  std::istringstream lines(help.substr(list + 11));
  for (std::string line; std::getline(lines, line) && line.rfind("  ", 0) == 0;) {
    if (std::islower(static_cast<unsigned char>(line[2]))) names.push_back(line.substr(2, line.find(' ', 2) - 2));
  }
  return names;
}

// `help` without its "usage:" and "or:" lines (the page's synopsis).
std::string WithoutUsage(const std::string& help) {
  std::istringstream lines(help);
  std::string rest;
  for (std::string line; std::getline(lines, line);) {
    const std::size_t text = line.find_first_not_of(' ');
    if (text != std::string::npos && (line.compare(text, 7, "usage: ") == 0 || line.compare(text, 4, "or: ") == 0)) {
      continue;
    }
    rest += line + "\n";
  }
  return rest;
}

TEST(MxcfgManual, VersionIsTheProjectVersion) {
  for (const char* option : {"--version", "-V"}) {
    SCOPED_TRACE(option);
    const std::string out = Help(option);
    EXPECT_EQ(out.substr(0, out.find('\n')), "mxcfg (mxunit) " MXUNIT_VERSION);
    EXPECT_NE(out.find("\nCopyright (c) "), std::string::npos) << out;
  }
}

TEST(MxcfgManual, PageHoldsTheHelpOfEveryCommand) {
  const std::string roff = MorvexUNIT::test::ReadBytes(MXCFG_MANUAL);
  EXPECT_NE(roff.find("\n.TH MXCFG 1 \"\" \"mxunit " MXUNIT_VERSION "\""), std::string::npos) << roff;
  const std::string page = PageText(roff);

  const std::string help = Help("--help");
  for (const char* usage : {"usage: ", "or: "}) {
    const std::size_t at = help.find(usage);
    ASSERT_NE(at, std::string::npos) << help;
    const std::size_t start = at + std::string(usage).size();
    const std::string synopsis = help.substr(start, help.find('\n', start) - start);
    EXPECT_NE(page.find(Collapse(synopsis)), std::string::npos) << "the synopsis lacks " << synopsis;
  }
  EXPECT_NE(page.find(Collapse(WithoutUsage(help))), std::string::npos) << "the page lacks the help of mxcfg --help";
  const std::vector<std::string> commands = Commands(help);
  ASSERT_GE(commands.size(), 7u) << help;
  for (const std::string& command : commands) {
    SCOPED_TRACE(command);
    std::string text = Help(command + " --help");
    ASSERT_EQ(text.rfind("usage: ", 0), 0u) << text;
    text = Collapse(text.substr(7));
    EXPECT_NE(page.find(text), std::string::npos) << "the page lacks: " << text;
  }
}

}  // namespace
