// The containers of a configuration document: keys, sections and the
// document itself. Every lookup, append and destruction goes through the
// helpers of config/internal.h, which keep the name indexes right.
#include <climits>

#include "config/internal.h"
#include "config/record.h"
#include "platform/text.h"

namespace MorvexUNIT {

namespace config {

// A null text counts as empty, and a length that an int cannot hold is reported as INT_MAX instead
// of wrapping to a negative number.
int Length(const MXWCHAR* text) {
  if (text == nullptr) return 0;
  const std::size_t n = platform::WideLength(text);
  return n < static_cast<std::size_t>(INT_MAX) ? static_cast<int>(n) : INT_MAX;
}

// Exact, case-sensitive comparison. A null on either side matches nothing, not even another null.
bool SameName(const CMXKeyValue* record, const MXWCHAR* name) {
  if (record == nullptr || name == nullptr) return false;
  const MXWCHAR* stored = record->Key();
  for (int i = 0;; ++i) {
    // The terminators take part in the comparison: "ab" against "abc" differs at index 2 (0
    // against 'c'), so the loop stops before it can read past the shorter text.
    if (stored[i] != name[i]) return false;
    if (stored[i] == 0) return true;
  }
}

void AssignName(CMXKeyValue*& slot, CMXKeyValue* next) {
  if (slot != next) {
    // The outgoing record is told while the slot still refers to it. A name index files an item
    // under the name it had when entered, so a swap that went unannounced would leave lookups
    // answering by the old name. Setting the same record again changes no name and skips this.
    if (Record* old = AsRecord(slot)) old->Renamed();
  }
  Assign(slot, next);
}

namespace {

// A new name record holding the first reference, named from text and length.
Record* NewRecord(const MXWCHAR* name, int length) {
  Record* record = new Record;
  CMXKeyValue::Internal::SetName(*record, name, length);
  // The constructors that take a record store the pointer without counting it, so the reference
  // added here is the one the item's destructor gives back.
  record->NonDelegatingAddRef();
  return record;
}

}  // namespace

}  // namespace config

// ---- CMXKeyChild ----

CMXKeyChild::CMXKeyChild(const MXWCHAR* name, int length) : m_name(config::NewRecord(name, length)) {}

// Takes over a reference the caller has already added on `name`; none is added here.
CMXKeyChild::CMXKeyChild(CMXKeyValue* name) : m_name(name) {}

// A constructor that throws never runs the destructor: what the assignment
// made before it failed is destroyed here.
CMXKeyChild::CMXKeyChild(const CMXKeyChild& other) : CMXCfgNode(), m_name(nullptr) {
  try {
    *this = other;
  } catch (...) {
    Clear();
    config::Assign<CMXKeyValue>(m_name, nullptr);
    throw;
  }
}

const CMXKeyChild& CMXKeyChild::operator=(const CMXKeyChild& other) {
  // Without this, Clear would empty the source before its lines were copied.
  if (this == &other) return *this;
  Clear();
  // A source without a name record leaves this key's present name in place, unlike the section's
  // assignment, which takes over a null name too.
  if (other.m_name != nullptr) config::AssignName(m_name, other.m_name);
  config::ForEach<CMXLine>(
      other.m_lines, [this](const CMXLine& line) { config::AppendOrThrow(m_lines, std::make_unique<CMXLine>(line)); });
  return *this;
}

CMXKeyChild::~CMXKeyChild() {
  // The lines go first: DestroyLines reads the name record and gives back the lines' references on
  // it in one step, relying on the key's own reference to keep the record alive. With three lines
  // on the record, it drops 3 and this line drops the last of the key's.
  Clear();
  config::Assign<CMXKeyValue>(m_name, nullptr);
}

__MXUINT_POSITION* CMXKeyChild::First() { return m_lines.first(); }
__MXUINT_POSITION* CMXKeyChild::Next(__MXUINT_POSITION* pos) { return m_lines.next(pos); }
CMXLine* CMXKeyChild::At(__MXUINT_POSITION* pos) { return config::Item<CMXLine>(m_lines.get(pos)); }
int CMXKeyChild::Size() const { return m_lines.size(); }
void CMXKeyChild::Clear() { config::DestroyLines(*this); }

int CMXKeyChild::Delete(__MXUINT_POSITION* pos) {
  config::DestroyAt<CMXLine>(m_lines, pos);
  return 0;
}

CMXLine* CMXKeyChild::Remove(__MXUINT_POSITION* pos) {
  // The line is unlinked but not destroyed; a null position yields null.
  return pos != nullptr ? config::Unlink<CMXLine>(m_lines, pos) : nullptr;
}

int CMXKeyChild::operator<<(CMXLine* line) { return config::Append(m_lines, line); }

int CMXKeyChild::operator<<(const CMXLine& line) {
  return config::AppendOwned(m_lines, std::make_unique<CMXLine>(line));
}

CMXLine* CMXKeyChild::Add(const MXWCHAR* value) {
  // The value is set before the line is linked, so if that throws, the unique_ptr destroys the
  // line and the list is unchanged.
  auto line = std::make_unique<CMXLine>(m_name);
  *line << value;
  return config::AppendNew(m_lines, std::move(line));
}

CMXLine* CMXKeyChild::At(int index) { return config::Item<CMXLine>(m_lines.get(index)); }

int CMXKeyChild::Delete(int index) { return Delete(m_lines.at(index)); }

const MXWCHAR* CMXKeyChild::Key() const { return m_name != nullptr ? m_name->Key() : nullptr; }

// ---- CMXKey ----

CMXKey::CMXKey(const MXWCHAR* name, int length) : m_comment(nullptr), m_name(config::NewRecord(name, length)) {}

CMXKey::CMXKey(CMXKeyValue* name) : m_comment(nullptr), m_name(name) {}

CMXKey::CMXKey(const CMXKey& other) : CMXCfgNode(), m_comment(nullptr), m_name(nullptr) {
  try {
    *this = other;
  } catch (...) {
    Clear();
    config::Assign<CMXComment>(m_comment, nullptr);
    config::Assign<CMXKeyValue>(m_name, nullptr);
    throw;
  }
}

const CMXKey& CMXKey::operator=(const CMXKey& other) {
  if (this == &other) return *this;
  // The comment and the name record are shared with the source, not duplicated; only the keys
  // below are copied.
  config::Assign(m_comment, other.m_comment);
  config::AssignName(m_name, other.m_name);
  Clear();
  config::ForEach<CMXKeyChild>(other.m_keys, [this](const CMXKeyChild& key) {
    // Add(CMXKeyChild*) can put several keys of one name in a section, and only the first of them
    // is copied: a source with a, b, a gives a, b.
    if (config::Find<CMXKeyChild>(m_keys, key.Key()) == nullptr) {
      config::AppendOrThrow(m_keys, std::make_unique<CMXKeyChild>(key));
    }
  });
  return *this;
}

CMXKey::~CMXKey() {
  Clear();
  config::Assign<CMXComment>(m_comment, nullptr);
  config::Assign<CMXKeyValue>(m_name, nullptr);
}

__MXUINT_POSITION* CMXKey::First() { return m_keys.first(); }
__MXUINT_POSITION* CMXKey::Next(__MXUINT_POSITION* pos) { return m_keys.next(pos); }
CMXKeyChild* CMXKey::At(__MXUINT_POSITION* pos) { return config::Item<CMXKeyChild>(m_keys.get(pos)); }
int CMXKey::Size() const { return m_keys.size(); }
void CMXKey::Clear() { config::DestroyKeys(*this); }

int CMXKey::Delete(__MXUINT_POSITION* pos) {
  config::DestroyAt<CMXKeyChild>(m_keys, pos);
  return 0;
}

CMXKeyChild* CMXKey::Remove(__MXUINT_POSITION* pos) {
  return pos != nullptr ? config::Unlink<CMXKeyChild>(m_keys, pos) : nullptr;
}

int CMXKey::operator<<(CMXKeyChild* key) {
  // A refused key is left untouched and still belongs to the caller. `key` must not be null, as
  // its name is read first.
  if (config::Find<CMXKeyChild>(m_keys, key->Key()) != nullptr) return -1;
  return config::Append(m_keys, key);
}

int CMXKey::operator<<(const CMXKeyChild& key) {
  if (config::Find<CMXKeyChild>(m_keys, key.Key()) != nullptr) return -1;
  return config::AppendOwned(m_keys, std::make_unique<CMXKeyChild>(key));
}

// Appends without looking for the name, so duplicates can arise here; lookups by name then find
// the earliest one.
int CMXKey::Add(CMXKeyChild* key) { return config::Append(m_keys, key); }

CMXKeyChild* CMXKey::Add(const MXWCHAR* name) {
  // Only null is refused; an empty name is accepted for a key, though not for a section in
  // CMXCfg::Add.
  if (name == nullptr) return nullptr;
  return config::FindOrCreate<CMXKeyChild>(m_keys, name);
}

CMXKeyChild* CMXKey::At(const MXWCHAR* name) { return config::FindItem<CMXKeyChild>(m_keys, name); }

__MXUINT_POSITION* CMXKey::GetPosition(const MXWCHAR* name) { return config::Find<CMXKeyChild>(m_keys, name); }

// An unknown name becomes a null position, and the result is 0 either way, so it does not tell
// whether a key was found.
int CMXKey::Delete(const MXWCHAR* name) { return Delete(GetPosition(name)); }

const MXWCHAR* CMXKey::Key() const { return m_name != nullptr ? m_name->Key() : nullptr; }

void CMXKey::SetLHComment(CMXComment* comment) { config::Assign(m_comment, comment); }

// ---- CMXCfg ----

CMXCfg::CMXCfg() = default;

// Once the delegated constructor has finished, a throw from the assignment does run the
// destructor, which clears the sections copied so far. That is why no try block is needed here,
// unlike in the copy constructors of keys and sections.
CMXCfg::CMXCfg(const CMXCfg& other) : CMXCfg() { *this = other; }

const CMXCfg& CMXCfg::operator=(const CMXCfg& other) {
  if (this == &other) return *this;
  // The sections are appended to those already present, with no Clear and no check for equal
  // names: assigning a document of three sections to one of two gives five.
  config::ForEach<CMXKey>(other.m_sections, [this](const CMXKey& section) { *this << section; });
  return *this;
}

CMXCfg::~CMXCfg() { Clear(); }

__MXUINT_POSITION* CMXCfg::First() { return m_sections.first(); }
__MXUINT_POSITION* CMXCfg::Next(__MXUINT_POSITION* pos) { return m_sections.next(pos); }
CMXKey* CMXCfg::At(__MXUINT_POSITION* pos) { return config::Item<CMXKey>(m_sections.get(pos)); }
int CMXCfg::Size() const { return m_sections.size(); }
void CMXCfg::Clear() { config::DestroySections(*this); }

int CMXCfg::Delete(__MXUINT_POSITION* pos) {
  config::DestroyAt<CMXKey>(m_sections, pos);
  return 0;
}

CMXKey* CMXCfg::Remove(__MXUINT_POSITION* pos) {
  return pos != nullptr ? config::Unlink<CMXKey>(m_sections, pos) : nullptr;
}

// With no result to return, a failed append is reported by throwing.
void CMXCfg::operator<<(const CMXKey& section) { config::AppendOrThrow(m_sections, std::make_unique<CMXKey>(section)); }

int CMXCfg::Add(CMXKey* section) { return config::Append(m_sections, section); }

CMXKey* CMXCfg::Add(const MXWCHAR* name) {
  if (name == nullptr || name[0] == 0) return nullptr;
  return config::FindOrCreate<CMXKey>(m_sections, name);
}

CMXKey* CMXCfg::At(const MXWCHAR* name) { return config::FindItem<CMXKey>(m_sections, name); }

__MXUINT_POSITION* CMXCfg::GetPosition(const MXWCHAR* name) { return config::Find<CMXKey>(m_sections, name); }

int CMXCfg::Delete(const MXWCHAR* name) { return Delete(GetPosition(name)); }

}  // namespace MorvexUNIT
