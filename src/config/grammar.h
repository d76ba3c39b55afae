// The configuration text format in one place: the header line, the name
// limit, the end marker, how lines are cut and what kind each line is. The
// rules are templates over the code unit, so that the same code reads wide
// text (UTF-16) and bytes whose ASCII characters stand for themselves: every
// character the grammar looks at is ASCII. The reader builds documents with
// these rules and `mxcfg check` reports with them. Internal to the library.
#ifndef MXUNIT_SRC_CONFIG_GRAMMAR_H_
#define MXUNIT_SRC_CONFIG_GRAMMAR_H_

#include <cstddef>
#include <type_traits>

#include "mxunit/types.h"

namespace MorvexUNIT::config {

// The first line of every file and resource.
inline constexpr MXWCHAR kHeader[] = MXTEXT(";cfg file created by tovrelin 2007.");
inline constexpr std::size_t kHeaderLength = sizeof kHeader / sizeof kHeader[0] - 1;

// The most characters a section or key name keeps (its record holds one
// more, the terminating NUL).
inline constexpr int kMaxNameLength = 63;

// The name of the section line that ends the current level, in any case.
inline constexpr char kEndMarkerName[] = "END";
inline constexpr std::size_t kEndMarkerLength = sizeof kEndMarkerName - 1;

// The characters of the grammar.
inline constexpr char kSpace = ' ';
inline constexpr char kCommentLead = ';';
inline constexpr char kSlash = '/';  // two of them lead a comment line
inline constexpr char kSectionOpen = '[';
inline constexpr char kSectionClose = ']';
inline constexpr char kEquals = '=';
inline constexpr char kCarriageReturn = '\r';
inline constexpr char kLineFeed = '\n';

// What comments hold after each line, and what the writer ends lines with.
inline constexpr MXWCHAR kLineBreak[] = MXTEXT("\r\n");
inline constexpr std::size_t kLineBreakLength = 2;

// What the writer puts in front of each key line.
inline constexpr MXWCHAR kKeyIndent[] = MXTEXT("  ");

// The end marker as the writer writes it: the last line of a file, without
// a line break.
inline constexpr MXWCHAR kEndMarkerLine[] = MXTEXT("[END]");

// Whether the code unit `unit` is the ASCII character `c`. Bytes are
// compared unsigned, so that no byte at or above 0x80 equals one.
template <class Unit>
constexpr bool Is(Unit unit, char c) {
  return static_cast<unsigned long>(static_cast<std::make_unsigned_t<Unit>>(unit)) == static_cast<unsigned char>(c);
}

template <class Unit>
constexpr bool IsBreak(Unit unit) {
  return Is(unit, kCarriageReturn) || Is(unit, kLineFeed);
}

// The length of the line break at `at` (a CR or an LF): 2 for CR LF and LF
// CR, 1 for a lone CR or LF. `next` is the unit after it, or 0 at the end.
template <class Unit>
constexpr std::size_t BreakLength(Unit at, Unit next) {
  return IsBreak(next) && next != at ? 2 : 1;
}

// The first unit of a NUL-terminated text at or after `from` that is a CR,
// an LF or the terminating NUL: where the line starting at `from` ends.
template <class Unit>
const Unit* LineEnd(const Unit* from) {
  while (*from != 0 && !IsBreak(*from)) ++from;
  return from;
}

// Whether the `length` units at `line` are the header line.
template <class Unit>
bool IsHeader(const Unit* line, std::size_t length) {
  if (length != kHeaderLength) return false;
  for (std::size_t i = 0; i < length; ++i) {
    if (!Is(line[i], static_cast<char>(kHeader[i]))) return false;
  }
  return true;
}

// The kinds of lines after the header.
enum class LineKind {
  kComment,           // ";" or "//" leads it; collected into the pending comment
  kBlank,             // empty or spaces only; collected like a comment line
  kSection,           // "[name]...": starts a section
  kEndMarker,         // "[END]" in any case: ends the current level
  kMalformedSection,  // "[" without a "]": ends the current level with -1
  kKey,               // holds "=": a key line while a section is current
  kOther,             // anything else: ignored
};

// One classified line. For kSection and kEndMarker the name is what stands
// between "[" and the first "]"; for kKey the name runs from the lead
// character to the first "=" and the value is what follows it without its
// trailing spaces, except that its first unit always stays (an empty value:
// nothing follows the "=").
template <class Unit>
struct Line {
  LineKind kind;
  const Unit* lead;  // the first unit that is not a space (the line itself when there is none)
  const Unit* name;
  const Unit* nameEnd;
  const Unit* value;
  const Unit* valueEnd;
};

// The first unit equal to `c` in [from, end), or null.
template <class Unit>
const Unit* Find(const Unit* from, const Unit* end, char c) {
  for (; from < end; ++from) {
    if (Is(*from, c)) return from;
  }
  return nullptr;
}

// The lead character of the `length` units at `line`: the first that is not
// `c`, or the line itself when every one is (or the line is empty).
template <class Unit>
Unit* Lead(Unit* line, std::size_t length, std::remove_const_t<Unit> c) {
  for (std::size_t i = 0; i < length; ++i) {
    if (line[i] != c) return line + i;
  }
  return line;
}

template <class Unit>
bool IsEndMarkerName(const Unit* name, const Unit* end) {
  if (static_cast<std::size_t>(end - name) != kEndMarkerLength) return false;
  for (std::size_t i = 0; i < kEndMarkerLength; ++i) {
    const char upper = kEndMarkerName[i];
    if (!Is(name[i], upper) && !Is(name[i], static_cast<char>(upper - 'A' + 'a'))) return false;
  }
  return true;
}

// Classifies the line [begin, end), which holds no line break.
template <class Unit>
Line<Unit> Classify(const Unit* begin, const Unit* end) {
  Line<Unit> line{LineKind::kOther, Lead(begin, static_cast<std::size_t>(end - begin), static_cast<Unit>(kSpace)),
                  nullptr,          nullptr,
                  nullptr,          nullptr};
  const Unit* lead = line.lead;
  if (lead == end || Is(*lead, kSpace)) {
    line.kind = LineKind::kBlank;
  } else if (Is(*lead, kCommentLead) || (Is(*lead, kSlash) && lead + 1 < end && Is(lead[1], kSlash))) {
    line.kind = LineKind::kComment;
  } else if (Is(*lead, kSectionOpen)) {
    line.name = lead + 1;
    line.nameEnd = Find(line.name, end, kSectionClose);
    if (line.nameEnd == nullptr) {
      line.kind = LineKind::kMalformedSection;
    } else {
      line.kind = IsEndMarkerName(line.name, line.nameEnd) ? LineKind::kEndMarker : LineKind::kSection;
    }
  } else if (const Unit* equals = Find(lead, end, kEquals)) {
    line.kind = LineKind::kKey;
    line.name = lead;
    line.nameEnd = equals;
    line.value = equals + 1;
    const Unit* last = end - 1;
    if (line.value == end) {
      line.valueEnd = end;
    } else {
      while (last > line.value && Is(*last, kSpace)) --last;
      line.valueEnd = last + 1;
    }
  }
  return line;
}

}  // namespace MorvexUNIT::config

#endif  // MXUNIT_SRC_CONFIG_GRAMMAR_H_
