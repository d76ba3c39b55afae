// The leaves of a configuration document: the node base, name records,
// comments and value lines.
#include "config/internal.h"
#include "config/record.h"

namespace MorvexUNIT {

namespace {

// Tells the name indexes over `record` that its name changed, when it is
// one of the library's records (others are in no index).
void Renamed(CMXKeyValue* record) {
  // A record that no index has yet put in a family has no stamp, so its rename counts nothing.
  if (config::Record* known = config::AsRecord(record)) known->Renamed();
}

}  // namespace

CMXCfgNode::CMXCfgNode() : m_property(config::kSaveBit) {}

CMXCfgNode::CMXCfgNode(const CMXCfgNode& other) = default;

CMXCfgNode& CMXCfgNode::operator=(const CMXCfgNode& other) = default;

CMXCfgNode::~CMXCfgNode() = default;

void CMXCfgNode::SetProperty(int property) { m_property = property; }

int CMXCfgNode::GetProperty() const { return m_property; }

// The node must come from new, and nothing may touch it after this call.
void CMXCfgNode::Release() { delete this; }

CMXKeyValue::CMXKeyValue() : CMXUnknown(nullptr), IUnknown() { m_name[0] = 0; }

// Nobody is told of the name here: no index can hold a record still being constructed.
CMXKeyValue::CMXKeyValue(const CMXKeyValue& other) : CMXUnknown(other), IUnknown() {
  std::memcpy(m_name, other.m_name, sizeof m_name);
}

CMXKeyValue& CMXKeyValue::operator=(const CMXKeyValue& other) {
  CMXUnknown::operator=(other);
  // Self-assignment makes source and target the same buffer, which memmove allows and memcpy does
  // not.
  std::memmove(m_name, other.m_name, sizeof m_name);
  // Counted once the new name is in place, so an index rebuilt because of it reads that name.
  Renamed(this);
  return *this;
}

CMXKeyValue::~CMXKeyValue() = default;

void CMXKeyValue::Key(const MXWCHAR* text, int length) {
  Internal::SetName(*this, text, length);
  Renamed(this);
}

void CMXKeyValue::Internal::SetName(CMXKeyValue& record, const MXWCHAR* text, int length) {
  int n = 0;
  if (text != nullptr) {
    // A zero or negative length copies nothing and leaves an empty name; "ab" with length 5 stops
    // at its NUL and stores two units.
    const int limit = length < config::kMaxNameLength ? length : config::kMaxNameLength;
    while (n < limit && text[n] != 0) {
      record.m_name[n] = text[n];
      ++n;
    }
  }
  record.m_name[n] = 0;
}

CMXComment::CMXComment() : CMXUnknown(nullptr), IUnknown() {}

CMXComment::~CMXComment() = default;

CMXLine::CMXLine(CMXKeyValue* keyName) : m_keyName(nullptr), m_comment(nullptr) { config::Assign(m_keyName, keyName); }

// The copy shares the name record and comment with `other`, but takes the default property, not
// that of `other`.
CMXLine::CMXLine(const CMXLine& other) : CMXCfgNode(), m_value(other.m_value), m_keyName(nullptr), m_comment(nullptr) {
  config::Assign(m_keyName, other.m_keyName);
  config::Assign(m_comment, other.m_comment);
}

const CMXLine& CMXLine::operator=(const CMXLine& other) {
  if (this == &other) return *this;
  // The property of this line stays as it was.
  m_value = other.m_value;
  config::Assign(m_keyName, other.m_keyName);
  config::Assign(m_comment, other.m_comment);
  return *this;
}

CMXLine::~CMXLine() {
  config::Assign<CMXComment>(m_comment, nullptr);
  config::Assign<CMXKeyValue>(m_keyName, nullptr);
}

void CMXLine::operator<<(const MXWCHAR* text) {
  // Null or empty text keeps the old value; only the MXString overload can set an empty one.
  if (text != nullptr && text[0] != 0) m_value = text;
}

void CMXLine::operator<<(const MXString& text) { m_value = text; }

void CMXLine::SetLHComment(CMXComment* comment) { config::Assign(m_comment, comment); }

}  // namespace MorvexUNIT
