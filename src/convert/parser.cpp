// CMXParser: loading, the built-in splitter, the field readers and Clear.
#include <algorithm>

#include "convert/number.h"
#include "mxunit/convert.h"

namespace MorvexUNIT {

namespace {

constexpr MXWCHAR kComma = 44;

// The length of a NUL-terminated text.
std::size_t TextLength(const MXWCHAR* text) { return std::char_traits<MXWCHAR>::length(text); }

}  // namespace

CMXParser::CMXParser() : m_delimiter(kComma) {}

CMXParser::CMXParser(const CMXParser& other) = default;

CMXParser& CMXParser::operator=(const CMXParser& other) = default;

// Nothing to restore: the text goes with the parser.
CMXParser::~CMXParser() = default;

int CMXParser::Handle(const MXWCHAR* text, int length, bool split) {
  Clear();
  if (length != 0) {
    if (text == nullptr) return -1;
    m_text.assign(text, TextLength(text));
  }
  if (!split) return 0;
  if (m_text.empty()) return -1;
  m_delimiter = kComma;
  return Split(kComma);
}

int CMXParser::Handle(const MXString* text, bool split) {
  if (text == nullptr) return -1;
  return Handle(text->c_str(), static_cast<int>(std::min<std::size_t>(text->length(), 0x7FFFFFFF)), split);
}

int CMXParser::HandleCB(SplitFunction function, unsigned delimiter) {
  if (m_text.empty()) return -1;
  Clear();
  m_delimiter = delimiter;
  const auto unit = static_cast<MXWCHAR>(delimiter & 0xFFFF);
  return function == nullptr ? Split(unit) : function(this, unit);
}

int CMXParser::Split(MXWCHAR delimiter) {
  if (m_text.empty()) return -1;
  MXWCHAR* const begin = m_text.data();
  MXWCHAR* const end = begin + m_text.size();
  m_offsets.reserve(m_offsets.size() + static_cast<std::size_t>(std::count(begin, end, delimiter)) + 2);
  m_offsets.push_back(0);
  for (MXWCHAR* p = begin; p != end; ++p) {
    if (*p == delimiter) {
      *p = 0;
      m_offsets.push_back(static_cast<LONG>(p - begin));
    }
  }
  m_offsets.push_back(static_cast<LONG>(m_text.size()));
  return 0;
}

void CMXParser::push(short offset) { m_offsets.push_back(offset); }

int CMXParser::Counts() const { return static_cast<int>(m_offsets.size()) - 1; }

bool CMXParser::Field(int field, const MXWCHAR*& begin, const MXWCHAR*& end) const {
  if (m_text.empty() || field < 0 || field >= Counts()) return false;
  const LONG first = field == 0 ? 0 : m_offsets[field] + 1;
  const LONG last = m_offsets[field + 1];
  if (first < 0 || last < first || static_cast<std::size_t>(last) > m_text.size()) return false;
  begin = m_text.data() + first;
  end = m_text.data() + last;
  return true;
}

const MXWCHAR* CMXParser::String(int field, int& length, const MXWCHAR* fallback) const {
  const MXWCHAR *begin, *end;
  if (!Field(field, begin, end)) return fallback;
  length = static_cast<int>(end - begin);
  return begin;
}

int CMXParser::Int(int field, int fallback) const {
  const MXWCHAR *begin, *end;
  return Field(field, begin, end) ? convert::ParseInt(begin, end) : fallback;
}

float CMXParser::Float(int field, float fallback) const {
  const MXWCHAR *begin, *end;
  return Field(field, begin, end) ? convert::NarrowToFloat(convert::ParseDouble(begin, end)) : fallback;
}

double CMXParser::Double(int field, double fallback) const {
  const MXWCHAR *begin, *end;
  return Field(field, begin, end) ? convert::ParseDouble(begin, end) : fallback;
}

MXWCHAR* CMXParser::c_str() { return m_text.data(); }

int CMXParser::Length() const { return static_cast<int>(std::min<std::size_t>(m_text.size(), 0x7FFFFFFF)); }

void CMXParser::Clear() {
  if (m_offsets.size() >= 3 && !m_text.empty()) {
    const auto unit = static_cast<MXWCHAR>(m_delimiter & 0xFFFF);
    for (std::size_t j = 1; j + 1 < m_offsets.size(); ++j) {
      const LONG index = m_offsets[j];
      if (index >= 0 && static_cast<std::size_t>(index) < m_text.size()) m_text[index] = unit;
    }
  }
  m_offsets.clear();
}

}  // namespace MorvexUNIT
