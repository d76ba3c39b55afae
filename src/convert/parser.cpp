// CMXParser: loading, the built-in splitter, the field readers and Clear.
#include <algorithm>

#include "convert/number.h"
#include "mxunit/convert.h"

namespace MorvexUNIT {

namespace {

constexpr MXWCHAR kComma = ',';

// The longest text whose split a 32-bit offset records.
constexpr std::size_t kMaxSplitLength = 0x7FFFFFFF;

// The length of a NUL-terminated text.
std::size_t TextLength(const MXWCHAR* text) { return std::char_traits<MXWCHAR>::length(text); }

// The parser's work is done by these functions of its fields, so that calls
// within the library never go through the exported members.

// Appends to `offsets` the index of every `delimiter` among the units of
// `text` up to the first index where `atEnd` holds; returns that index.
template <typename AtEnd>
std::size_t RecordDelimiters(const MXWCHAR* text, MXWCHAR delimiter, std::vector<LONG>& offsets, AtEnd atEnd) {
  std::size_t i = 0;
  for (; !atEnd(i); ++i) {
    if (text[i] == delimiter) offsets.push_back(static_cast<LONG>(i));
  }
  return i;
}

// Completes a split of `text` whose start marker and delimiter indexes are
// recorded: NUL over each delimiter, then the end.
void FinishSplit(MXString& text, std::vector<LONG>& offsets) {
  for (std::size_t j = 1; j < offsets.size(); ++j) text[offsets[j]] = 0;
  offsets.push_back(static_cast<LONG>(text.size()));
}

// Records the split of `text` at `delimiter` in `offsets`, overwriting each
// delimiter with NUL; -1 for an empty text.
int Split(MXString& text, std::vector<LONG>& offsets, MXWCHAR delimiter) {
  if (text.empty() || text.size() > kMaxSplitLength) return -1;
  const std::size_t size = text.size();
  offsets.push_back(0);
  RecordDelimiters(text.data(), delimiter, offsets, [size](std::size_t i) { return i == size; });
  FinishSplit(text, offsets);
  return 0;
}

// Writes `delimiter` back at the inner offsets that lie within `text` and
// drops the offsets.
void Restore(MXString& text, std::vector<LONG>& offsets, MXWCHAR delimiter) {
  if (offsets.size() >= 3 && !text.empty()) {
    for (std::size_t j = 1; j + 1 < offsets.size(); ++j) {
      const LONG index = offsets[j];
      if (index >= 0 && static_cast<std::size_t>(index) < text.size()) text[index] = delimiter;
    }
  }
  offsets.clear();
}

// The bounds [begin, end) of field `field`, or false when there is no such
// field within the text.
bool FieldBounds(const MXString& text, const std::vector<LONG>& offsets, int field, const MXWCHAR*& begin,
                 const MXWCHAR*& end) {
  if (text.empty() || field < 0 || static_cast<std::size_t>(field) + 1 >= offsets.size()) return false;
  const LONG first = field == 0 ? 0 : offsets[field] + 1;
  const LONG last = offsets[field + 1];
  if (first < 0 || last < first || static_cast<std::size_t>(last) > text.size()) return false;
  begin = text.data() + first;
  end = text.data() + last;
  return true;
}

MXWCHAR LowUnit(unsigned delimiter) { return static_cast<MXWCHAR>(delimiter & 0xFFFF); }

}  // namespace

CMXParser::CMXParser() : m_delimiter(kComma) {}

CMXParser::CMXParser(const CMXParser& other) = default;

CMXParser& CMXParser::operator=(const CMXParser& other) = default;

// Nothing to restore: the text goes with the parser.
CMXParser::~CMXParser() = default;

int CMXParser::Handle(const MXWCHAR* text, int length, bool split) {
  Restore(m_text, m_offsets, LowUnit(m_delimiter));
  if (length != 0 && text == nullptr) return -1;
  if (split) m_delimiter = kComma;
  if (length == 0) return split ? Split(m_text, m_offsets, kComma) : 0;
  if (!split) {
    m_text.assign(text, TextLength(text));
    return 0;
  }
  // Measure the new text and find its commas in one pass.
  m_offsets.push_back(0);
  m_text.assign(text, RecordDelimiters(text, kComma, m_offsets, [text](std::size_t i) { return text[i] == 0; }));
  if (m_text.empty() || m_text.size() > kMaxSplitLength) {
    m_offsets.clear();
    return -1;
  }
  FinishSplit(m_text, m_offsets);
  return 0;
}

int CMXParser::Handle(const MXString* text, bool split) {
  if (text == nullptr) return -1;
  return Handle(text->c_str(), static_cast<int>(std::min<std::size_t>(text->length(), 0x7FFFFFFF)), split);
}

int CMXParser::HandleCB(SplitFunction function, unsigned delimiter) {
  if (m_text.empty()) return -1;
  Restore(m_text, m_offsets, LowUnit(m_delimiter));
  m_delimiter = delimiter;
  return function == nullptr ? Split(m_text, m_offsets, LowUnit(delimiter)) : function(this, LowUnit(delimiter));
}

void CMXParser::push(short offset) { m_offsets.push_back(offset); }

int CMXParser::Counts() const { return static_cast<int>(m_offsets.size()) - 1; }

const MXWCHAR* CMXParser::String(int field, int& length, const MXWCHAR* fallback) const {
  const MXWCHAR *begin, *end;
  if (!FieldBounds(m_text, m_offsets, field, begin, end)) return fallback;
  length = static_cast<int>(end - begin);
  return begin;
}

int CMXParser::Int(int field, int fallback) const {
  const MXWCHAR *begin, *end;
  return FieldBounds(m_text, m_offsets, field, begin, end) ? convert::ParseInt(begin, end) : fallback;
}

float CMXParser::Float(int field, float fallback) const {
  const MXWCHAR *begin, *end;
  return FieldBounds(m_text, m_offsets, field, begin, end) ? convert::NarrowToFloat(convert::ParseDouble(begin, end))
                                                           : fallback;
}

double CMXParser::Double(int field, double fallback) const {
  const MXWCHAR *begin, *end;
  return FieldBounds(m_text, m_offsets, field, begin, end) ? convert::ParseDouble(begin, end) : fallback;
}

MXWCHAR* CMXParser::c_str() { return m_text.data(); }

int CMXParser::Length() const { return static_cast<int>(std::min<std::size_t>(m_text.size(), 0x7FFFFFFF)); }

void CMXParser::Clear() { Restore(m_text, m_offsets, LowUnit(m_delimiter)); }

}  // namespace MorvexUNIT
