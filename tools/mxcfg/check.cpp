// The reader's rules replayed over a text, reporting instead of building.
// Lines are cut and trimmed with the library's own CMXCfg::GetLine and
// CMXCfg::TrimLeft, so line numbers and lead characters are the reader's.
#include "check.h"

#include <algorithm>
#include <string>

#include "console.h"
#include "mxunit/config.h"
#include "platform/text.h"

namespace mxcfg {

namespace {

using MorvexUNIT::CMXCfg;

constexpr int kMaxName = 63;

// A level of the reader: the section it reads into (none for the outermost)
// and the first comment line of its pending comment (0: no comment line;
// blank lines alone are not worth a report).
struct Level {
  bool inSection = false;
  MXString section;
  int commentLine = 0;
};

class Checker {
 public:
  std::vector<Finding> Run(MXWCHAR* cursor);

 private:
  void Report(int line, const char* message, bool fatal = false) { findings_.push_back({line, fatal, Wide(message)}); }
  void Report(int line, MXString message) { findings_.push_back({line, false, std::move(message)}); }
  void DropComment(const Level& level);
  // Ends the top level; false when it was the outermost one.
  bool EndLevel();

  std::vector<Finding> findings_;
  std::vector<Level> levels_;
};

void Checker::DropComment(const Level& level) {
  if (level.commentLine == 0) return;
  Report(level.commentLine,
         level.inSection
             ? Wide("comment dropped: no section line or value follows it in section [") + level.section + Wide("]")
             : Wide("comment dropped: no section line follows it"));
}

bool Checker::EndLevel() {
  DropComment(levels_.back());
  levels_.pop_back();
  return !levels_.empty();
}

std::vector<Finding> Checker::Run(MXWCHAR* cursor) {
  static const MXString kHeader = Wide(";cfg file created by tovrelin 2007.");
  MXWCHAR* end = nullptr;
  MXWCHAR* line = cursor;
  cursor = CMXCfg::GetLine(cursor, end);
  if (MXString(line, end) != kHeader) {
    Report(1,
           line[0] == 0xFEFF ? "a byte order mark stands before the header line; the file does not load"
           : line == end     ? "the file does not start with the header line \";cfg file created by tovrelin "
                               "2007.\"; it does not load"
                             : "the first line is not the header line \";cfg file created by tovrelin 2007.\"; "
                               "the file does not load",
           true);
    return std::move(findings_);
  }
  levels_.assign(1, Level());
  for (int number = 2; *cursor != 0; ++number) {
    line = cursor;
    cursor = CMXCfg::GetLine(cursor, end);
    const int n = static_cast<int>(end - line);
    const MXWCHAR* lead = CMXCfg::TrimLeft(line, n, ' ');
    Level& top = levels_.back();

    if (n == 0 || *lead == ' ' || *lead == ';' || (lead[0] == '/' && lead[1] == '/')) {
      if (n != 0 && *lead != ' ' && top.commentLine == 0) top.commentLine = number;
      continue;
    }

    if (*lead == '[') {
      const MXWCHAR* close = lead + 1;
      while (close < end && *close != ']') ++close;
      const MXString name(lead + 1, close);
      if (close == end) {
        if (levels_.size() == 1) {
          Report(number, "section line without \"]\" outside any section: the reading stops and the file does not load",
                 true);
          return std::move(findings_);
        }
        Report(number, Wide("section line without \"]\": it ends section [") + top.section + Wide("] here"));
        EndLevel();
        continue;
      }
      if (IsEndMarker(name.data(), name.size())) {
        if (EndLevel()) continue;
        // The outermost level has ended: nothing after this line is read.
        for (int later = number + 1; *cursor != 0; ++later) {
          line = cursor;
          cursor = CMXCfg::GetLine(cursor, end);
          if (*CMXCfg::TrimLeft(line, static_cast<int>(end - line), ' ') != ' ' && line != end) {
            Report(later, "text after the end marker is not read");
            break;
          }
        }
        return std::move(findings_);
      }
      if (name.size() > kMaxName) Report(number, "section name longer than 63 characters: it is cut");
      top.commentLine = 0;
      Level section;
      section.inSection = true;
      section.section = name.substr(0, kMaxName);
      levels_.push_back(std::move(section));
      continue;
    }

    const MXWCHAR* equals = lead;
    while (equals < end && *equals != '=') ++equals;
    if (!top.inSection) {
      Report(number, equals < end ? "key line outside any section: ignored"
                                  : "line ignored: not a section, key or comment line");
      continue;
    }
    if (equals == end) {
      Report(number, "line without \"=\" in a section: ignored");
      continue;
    }
    if (equals - lead > kMaxName) {
      Report(number, "key name longer than 63 characters: it is cut, and the line makes a key of its own");
    }
    const MXWCHAR* value = equals + 1;
    if (value == end) {
      Report(number, "nothing after \"=\": the key gets no value");
      continue;
    }
    const MXWCHAR* last = end - 1;
    while (last > value && *last == ' ') --last;
    if (last + 1 != end) Report(number, "trailing spaces of the value are dropped");
    top.commentLine = 0;
  }
  while (!levels_.empty()) EndLevel();
  return std::move(findings_);
}

}  // namespace

bool IsEndMarker(const MXWCHAR* name, std::size_t length) {
  return length == 3 && (name[0] | 0x20) == 'e' && (name[1] | 0x20) == 'n' && (name[2] | 0x20) == 'd';
}

std::vector<Finding> CheckFile(const std::string& bytes) {
  const std::size_t nul = bytes.find('\0');
  const std::size_t size = nul == std::string::npos ? bytes.size() : nul;
  MXString text(size, 0);
  const std::ptrdiff_t n = MorvexUNIT::platform::AnsiToWide(bytes.data(), size, text.data());
  text.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
  int nulLine = 0;
  if (nul != std::string::npos) {
    MXString copy = text;
    MXWCHAR* cursor = copy.data();
    MXWCHAR* end = nullptr;
    for (nulLine = 1;; ++nulLine) {
      MXWCHAR* next = CMXCfg::GetLine(cursor, end);
      if (next == end) break;
      cursor = next;
    }
  }
  std::vector<Finding> findings = Checker().Run(text.data());
  if (nulLine != 0) {
    findings.push_back({nulLine, false, Wide("NUL byte: the rest of the file is not read")});
    std::stable_sort(findings.begin(), findings.end(),
                     [](const Finding& a, const Finding& b) { return a.line < b.line; });
  }
  return findings;
}

}  // namespace mxcfg
