// The built-in reader of the configuration text: one pass over a writable
// wide text, cutting lines in place, with a stack of levels (one for each
// open section, holding an index of that section's keys that gives exactly
// the first-match results of the linear lookup in constant time).
#include "config/reader.h"

#include <climits>
#include <cstdint>
#include <new>
#include <vector>

#include "config/builder.h"
#include "config/internal.h"

namespace MorvexUNIT {

namespace cfg {

namespace {

constexpr int kMaxName = 63;

// The lead character of a line of `length` characters: the first that is not
// `c`, or the line itself when every one is (or the line is empty).
MXWCHAR* Lead(MXWCHAR* text, std::size_t length, MXWCHAR c) {
  for (std::size_t i = 0; i < length; ++i) {
    if (text[i] != c) return text + i;
  }
  return text;
}

MXWCHAR* Find(MXWCHAR* from, MXWCHAR* end, MXWCHAR c) {
  for (; from < end; ++from) {
    if (*from == c) return from;
  }
  return nullptr;
}

int ClampLength(std::ptrdiff_t length) { return length < INT_MAX ? static_cast<int>(length) : INT_MAX; }

bool IsEndMarker(const MXWCHAR* name, std::ptrdiff_t length) {
  auto is = [](MXWCHAR c, char letter) { return c == letter || c == letter - 'A' + 'a'; };
  return length == 3 && is(name[0], 'E') && is(name[1], 'N') && is(name[2], 'D');
}

// The keys the reader made in one section during this load, by stored name.
// A key enters only when no key of the section already has its stored name,
// so a lookup gives the first such key, as the walk over the section would;
// a name longer than the stored limit matches nothing. A few keys are kept
// in a plain array, more in an open-addressing table.
class KeyIndex {
 public:
  CMXKeyChild* Find(const MXWCHAR* name, std::ptrdiff_t length) const {
    if (length > kMaxName || m_used == 0) return nullptr;
    const Slot* slot = Lookup(name, static_cast<int>(length), Hash(name, length));
    return slot != nullptr ? slot->key : nullptr;
  }

  // Records `key` unless a key of its stored name is known.
  void Insert(CMXKeyChild* key) {
    const MXWCHAR* name = key->Key();
    const int length = Length(name);
    const std::uint32_t hash = Hash(name, length);
    if (Lookup(name, length, hash) != nullptr) return;
    if (m_used < kLinear) {
      if (m_slots.empty()) m_slots.resize(kLinear, Slot{nullptr, 0});
      m_slots[m_used++] = Slot{key, hash};
      return;
    }
    if (m_used == kLinear || 2 * (m_used + 1) > m_slots.size()) Rehash();
    Place(Slot{key, hash});
    ++m_used;
  }

 private:
  static constexpr std::size_t kLinear = 16;

  struct Slot {
    CMXKeyChild* key;  // null for a free slot
    std::uint32_t hash;
  };

  static std::uint32_t Hash(const MXWCHAR* name, std::ptrdiff_t length) {
    std::uint32_t h = 2166136261u;
    for (std::ptrdiff_t i = 0; i < length; ++i) h = (h ^ name[i]) * 16777619u;
    return h ^ (h >> 15);
  }

  static bool Holds(const Slot& slot, const MXWCHAR* name, int length, std::uint32_t hash) {
    if (slot.hash != hash) return false;
    const MXWCHAR* stored = slot.key->Key();
    return stored[length] == 0 && std::memcmp(stored, name, length * sizeof(MXWCHAR)) == 0;
  }

  const Slot* Lookup(const MXWCHAR* name, int length, std::uint32_t hash) const {
    if (m_used <= kLinear && m_slots.size() <= kLinear) {
      for (std::size_t i = 0; i < m_used; ++i) {
        if (Holds(m_slots[i], name, length, hash)) return &m_slots[i];
      }
      return nullptr;
    }
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      const Slot& slot = m_slots[i];
      if (slot.key == nullptr) return nullptr;
      if (Holds(slot, name, length, hash)) return &slot;
    }
  }

  void Place(const Slot& entry) {
    const std::size_t mask = m_slots.size() - 1;
    std::size_t i = entry.hash & mask;
    while (m_slots[i].key != nullptr) i = (i + 1) & mask;
    m_slots[i] = entry;
  }

  // Moves every entry into a table twice as large (at least 4 x kLinear).
  void Rehash() {
    std::vector<Slot> old(m_slots.size() < 2 * kLinear ? 4 * kLinear : 2 * m_slots.size(), Slot{nullptr, 0});
    old.swap(m_slots);
    for (const Slot& slot : old) {
      if (slot.key != nullptr) Place(slot);
    }
  }

  std::vector<Slot> m_slots;
  std::size_t m_used = 0;
};

class Reader {
 public:
  explicit Reader(CMXCfg& doc) : m_builder(doc) { m_levels.push_back(Level{nullptr, {}}); }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  int Run(MXWCHAR* cursor) {
    while (*cursor != 0) {
      MXWCHAR* line = cursor;
      MXWCHAR* end = nullptr;
      cursor = CMXCfg::GetLine(cursor, end);
      bool done;
      try {
        done = Handle(line, end);
      } catch (const std::bad_alloc&) {
        done = EndLevel(-1);
      }
      if (done) return m_result;
    }
    return 0;
  }

 private:
  struct Level {
    CMXKey* section;  // null for the outermost level
    KeyIndex keys;    // the keys of `section`
  };

  // Ends the top level; true when that was the outermost one, which ends the
  // reading with `result`.
  bool EndLevel(int result) {
    m_pending.clear();
    m_levels.pop_back();
    m_result = result;
    return m_levels.empty();
  }

  // Hands the pending comment, when there is one, to a new holder.
  template <class T>
  void GivePending(T& holder) {
    if (m_pending.empty()) return;
    CMXComment* comment = m_builder.MakeComment(m_pending.data(), m_pending.size());
    holder.SetLHComment(comment);
    comment->NonDelegatingRelease();
    m_pending.clear();
  }

  // Handles one line; true when it ends the reading.
  bool Handle(MXWCHAR* line, MXWCHAR* end) {
    const std::size_t length = static_cast<std::size_t>(end - line);
    MXWCHAR* lead = Lead(line, length, ' ');
    Level& top = m_levels.back();
    if (length == 0 || *lead == ' ' || *lead == ';' || (lead[0] == '/' && lead[1] == '/')) {
      m_pending.append(line, length).append(MXTEXT("\r\n"), 2);
      return false;
    }
    if (*lead == '[') {
      MXWCHAR* name = lead + 1;
      MXWCHAR* close = Find(name, end, ']');
      if (close == nullptr) return EndLevel(-1);
      if (IsEndMarker(name, close - name)) return EndLevel(0);
      CMXKey* section = m_builder.AddSection(name, ClampLength(close - name));
      GivePending(*section);
      m_levels.push_back(Level{section, {}});
      return false;
    }
    MXWCHAR* equals = top.section != nullptr ? Find(lead, end, '=') : nullptr;
    if (equals == nullptr) return false;
    CMXKeyChild* key = KeyFor(top, lead, equals - lead);
    MXWCHAR* value = equals + 1;
    if (value == end) return false;
    MXWCHAR* last = end - 1;
    while (last > value && *last == ' ') --last;
    GivePending(*m_builder.AddLine(*key, value, static_cast<std::size_t>(last + 1 - value), nullptr));
    return false;
  }

  // The first key of the level's section named by `length` characters at
  // `name`, made and appended when there is none.
  CMXKeyChild* KeyFor(Level& level, const MXWCHAR* name, std::ptrdiff_t length) {
    if (CMXKeyChild* found = level.keys.Find(name, length)) return found;
    CMXKeyChild* key = m_builder.AddKey(*level.section, name, ClampLength(length));
    level.keys.Insert(key);
    return key;
  }

  config::Builder m_builder;
  // The comment lines collected for the next holder. Only the top level
  // collects: a level is opened only after its section took the comment.
  MXString m_pending;
  std::vector<Level> m_levels;
  int m_result = 0;
};

}  // namespace

int ReadText(CMXCfg& doc, MXWCHAR* text) { return Reader(doc).Run(text); }

int Read(CMXCfg& doc, MXWCHAR* text, CMXCfg::ReadCallback callback) {
  return callback != nullptr ? callback(&doc, text) : ReadText(doc, text);
}

}  // namespace cfg

MXWCHAR* CMXCfg::GetLine(MXWCHAR* text, MXWCHAR*& lineEnd) {
  if (text == nullptr) return nullptr;
  MXWCHAR* p = text;
  while (*p != 0 && *p != '\r' && *p != '\n') ++p;
  lineEnd = p;
  if (*p == 0) return p;
  const MXWCHAR pair = *p == '\r' ? '\n' : '\r';
  *p++ = 0;
  if (*p == pair) *p++ = 0;
  return p;
}

MXWCHAR* CMXCfg::TrimLeft(MXWCHAR* text, int length, MXWCHAR c) {
  if (text == nullptr || length < 1) return text;
  return cfg::Lead(text, static_cast<std::size_t>(length), c);
}

}  // namespace MorvexUNIT
