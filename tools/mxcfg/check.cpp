// The reader's rules replayed over a text, reporting instead of building.
// Lines are cut with the library's own CMXCfg::GetLine and classified with
// the reader's own grammar (config/grammar.h), so line numbers, kinds, names
// and values are the reader's.
#include "check.h"

#include <algorithm>
#include <string>

#include "config/grammar.h"
#include "console.h"
#include "mxunit/config.h"
#include "platform/text.h"

namespace mxcfg {

namespace {

using MorvexUNIT::CMXCfg;
using MorvexUNIT::config::Classify;
using MorvexUNIT::config::kHeader;
using MorvexUNIT::config::kMaxNameLength;
using MorvexUNIT::config::Line;

constexpr MXWCHAR kByteOrderMark = 0xFEFF;

// A level of the reader: the section it reads into (none for the outermost),
// the first comment line of its pending comment (0: no comment line; blank
// lines alone are not worth a report), and the end marker that last closed
// a section above it (0: none, or a section line came since), with the name
// of that section.
struct Level {
  bool inSection = false;
  MXString section;
  int commentLine = 0;
  int endMarkerLine = 0;
  MXString closedSection;
};

class Checker {
 public:
  std::vector<Finding> Run(MXWCHAR* cursor);

 private:
  void Report(int line, const char* message) { m_findings.push_back({line, false, Wide(message)}); }
  void Report(int line, MXString message) { m_findings.push_back({line, false, std::move(message)}); }
  // A finding that makes the load fail.
  void Fatal(int line, MXString message) { m_findings.push_back({line, true, std::move(message)}); }
  // The findings of a key line or an other line.
  void CheckKeyLine(int number, const Line<MXWCHAR>& parsed, const MXWCHAR* end, Level& top);
  // The finding about what follows the "]" of a section line or end marker.
  void CheckTail(int number, const Line<MXWCHAR>& parsed, const MXWCHAR* end);
  void DropComment(const Level& level);
  // Ends the top level; false when it was the outermost one.
  bool EndLevel();

  std::vector<Finding> m_findings;
  std::vector<Level> m_levels;
};

void Checker::DropComment(const Level& level) {
  if (level.commentLine == 0) return;
  Report(level.commentLine,
         level.inSection
             ? Wide("comment dropped: no section line or value follows it in section [") + level.section + Wide("]")
             : Wide("comment dropped: no section line follows it"));
}

bool Checker::EndLevel() {
  DropComment(m_levels.back());
  m_levels.pop_back();
  return !m_levels.empty();
}

void Checker::CheckTail(int number, const Line<MXWCHAR>& parsed, const MXWCHAR* end) {
  const MXWCHAR* tail = parsed.nameEnd + 1;
  if (tail == end) return;
  const bool spaces =
      std::all_of(tail, end, [](MXWCHAR c) { return MorvexUNIT::config::Is(c, MorvexUNIT::config::kSpace); });
  Report(number, spaces ? "spaces after \"]\" are dropped" : "text after \"]\" is ignored, and a save drops it");
}

std::vector<Finding> Checker::Run(MXWCHAR* cursor) {
  using MorvexUNIT::config::LineKind;
  MXWCHAR* end = nullptr;
  MXWCHAR* line = cursor;
  cursor = CMXCfg::GetLine(cursor, end);
  if (!MorvexUNIT::config::IsHeader(line, static_cast<std::size_t>(end - line))) {
    const MXString header = Wide("the header line \"") + kHeader + Wide("\"; ");
    Fatal(1, line[0] == kByteOrderMark ? Wide("a byte order mark stands before the header line; the file does not load")
             : line == end             ? Wide("the file does not start with ") + header + Wide("it does not load")
                                       : Wide("the first line is not ") + header + Wide("the file does not load"));
    return std::move(m_findings);
  }
  m_levels.assign(1, Level());
  for (int number = 2; *cursor != 0; ++number) {
    line = cursor;
    cursor = CMXCfg::GetLine(cursor, end);
    const Line<MXWCHAR> parsed = Classify<MXWCHAR>(line, end);
    Level& top = m_levels.back();
    switch (parsed.kind) {
      case LineKind::kComment:
        if (top.commentLine == 0) top.commentLine = number;
        break;
      case LineKind::kBlank:
        break;
      case LineKind::kMalformedSection:
        if (m_levels.size() == 1) {
          Fatal(number,
                Wide("section line without \"]\" outside any section: the reading stops and the file does not load"));
          return std::move(m_findings);
        }
        Report(number, Wide("section line without \"]\": it ends section [") + top.section + Wide("] here"));
        EndLevel();
        break;
      case LineKind::kEndMarker: {
        CheckTail(number, parsed, end);
        const MXString closed = top.section;
        if (EndLevel()) {
          // Key lines after it go back to the enclosing section, which a save
          // writes whole before the sections within it.
          if (m_levels.back().inSection) {
            m_levels.back().endMarkerLine = number;
            m_levels.back().closedSection = closed;
          }
          break;
        }
        // The outermost level has ended: nothing after this line is read.
        for (int later = number + 1; *cursor != 0; ++later) {
          line = cursor;
          cursor = CMXCfg::GetLine(cursor, end);
          if (Classify<MXWCHAR>(line, end).kind != LineKind::kBlank) {
            Report(later, "text after the end marker is not read");
            break;
          }
        }
        return std::move(m_findings);
      }
      case LineKind::kSection: {
        const MXString name(parsed.name, parsed.nameEnd);
        if (name.size() > kMaxNameLength) {
          Report(number, Wide("section name longer than ") + Number(kMaxNameLength) + Wide(" characters: it is cut"));
        }
        CheckTail(number, parsed, end);
        top.commentLine = 0;
        top.endMarkerLine = 0;
        Level section;
        section.inSection = true;
        section.section = name.substr(0, kMaxNameLength);
        m_levels.push_back(std::move(section));
        break;
      }
      case LineKind::kKey:
      case LineKind::kOther:
        CheckKeyLine(number, parsed, end, top);
        break;
    }
  }
  while (!m_levels.empty()) EndLevel();
  return std::move(m_findings);
}

void Checker::CheckKeyLine(int number, const Line<MXWCHAR>& parsed, const MXWCHAR* end, Level& top) {
  const bool key = parsed.kind == MorvexUNIT::config::LineKind::kKey;
  if (!top.inSection) {
    Report(number, key ? "key line outside any section: ignored" : "line ignored: not a section, key or comment line");
    return;
  }
  if (!key) {
    Report(number, "line without \"=\" in a section: ignored");
    return;
  }
  if (parsed.nameEnd - parsed.name > kMaxNameLength) {
    Report(number, Wide("key name longer than ") + Number(kMaxNameLength) +
                       Wide(" characters: it is cut, and the line makes a key of its own"));
  }
  if (parsed.value == parsed.valueEnd) {
    Report(number, "nothing after \"=\": the key gets no value");
    return;
  }
  if (parsed.valueEnd != end) Report(number, "trailing spaces of the value are dropped");
  top.commentLine = 0;
  if (top.endMarkerLine != 0) {
    Report(top.endMarkerLine, Wide("end marker of section [") + top.closedSection +
                                  Wide("]: the key lines after it go back to section [") + top.section +
                                  Wide("], so a save drops this line and writes them with [") + top.section +
                                  Wide("]"));
    top.endMarkerLine = 0;
  }
}

}  // namespace

bool IsEndMarker(const MXWCHAR* name, std::size_t length) {
  return MorvexUNIT::config::IsEndMarkerName(name, name + length);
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
  if (nulLine != 0) findings.push_back({nulLine, false, Wide("NUL byte: the rest of the file is not read")});
  // An end marker's finding is known only at a later line.
  std::stable_sort(findings.begin(), findings.end(),
                   [](const Finding& a, const Finding& b) { return a.line < b.line; });
  return findings;
}

}  // namespace mxcfg
