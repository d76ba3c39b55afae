// The built-in reader of the configuration text: one pass over a writable
// wide text, cutting lines in place, with a stack of levels (one for each
// open section) and a per-load index of keys that gives exactly the
// first-match results of the linear lookup in constant time.
#include "config/reader.h"

#include <climits>
#include <cstdint>
#include <new>
#include <vector>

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

// The keys the reader made in this load, by section and stored name. A key
// enters only when no key of its section already has its stored name, so a
// lookup gives the first such key, as the walk over the section would; a
// name longer than the stored limit matches nothing.
class KeyIndex {
 public:
  CMXKeyChild* Find(const CMXKey* section, const MXWCHAR* name, std::ptrdiff_t length) const {
    if (length > kMaxName || m_slots.empty()) return nullptr;
    return m_slots[Probe(section, name, static_cast<int>(length), Hash(section, name, length))].key;
  }

  // Records `key` of `section` unless a key of that stored name is known.
  void Insert(const CMXKey* section, CMXKeyChild* key) {
    if (2 * (m_used + 1) > m_slots.size()) Grow();
    const MXWCHAR* name = key->Key();
    const int length = Length(name);
    const std::uint32_t hash = Hash(section, name, length);
    Slot& slot = m_slots[Probe(section, name, length, hash)];
    if (slot.key != nullptr) return;
    slot = {section, key, hash};
    ++m_used;
  }

 private:
  struct Slot {
    const CMXKey* section;
    CMXKeyChild* key;  // null for a free slot
    std::uint32_t hash;
  };

  static std::uint32_t Hash(const CMXKey* section, const MXWCHAR* name, std::ptrdiff_t length) {
    std::uint64_t h = reinterpret_cast<std::uintptr_t>(section) * 0x9E3779B97F4A7C15ull;
    for (std::ptrdiff_t i = 0; i < length; ++i) h = (h ^ name[i]) * 0x100000001B3ull;
    return static_cast<std::uint32_t>(h ^ (h >> 32));
  }

  // The slot of the entry for (section, name), or the free slot where it
  // would go.
  std::size_t Probe(const CMXKey* section, const MXWCHAR* name, int length, std::uint32_t hash) const {
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      const Slot& slot = m_slots[i];
      if (slot.key == nullptr) return i;
      if (slot.hash == hash && slot.section == section) {
        const MXWCHAR* stored = slot.key->Key();
        if (stored[length] == 0 && std::memcmp(stored, name, length * sizeof(MXWCHAR)) == 0) return i;
      }
    }
  }

  void Grow() {
    std::vector<Slot> old(m_slots.empty() ? 64 : 2 * m_slots.size(), Slot{nullptr, nullptr, 0});
    old.swap(m_slots);
    const std::size_t mask = m_slots.size() - 1;
    for (const Slot& slot : old) {
      if (slot.key == nullptr) continue;
      std::size_t i = slot.hash & mask;
      while (m_slots[i].key != nullptr) i = (i + 1) & mask;
      m_slots[i] = slot;
    }
  }

  std::vector<Slot> m_slots;
  std::size_t m_used = 0;
};

class Reader {
 public:
  explicit Reader(CMXCfg& doc) : m_doc(doc) { m_levels.push_back(Level{nullptr, nullptr}); }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;
  ~Reader() {
    for (Level& level : m_levels) Assign<CMXComment>(level.pending, nullptr);
  }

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
    CMXKey* section;      // null for the outermost level
    CMXComment* pending;  // one reference held
  };

  // Ends the top level; true when that was the outermost one, which ends the
  // reading with `result`.
  bool EndLevel(int result) {
    Assign<CMXComment>(m_levels.back().pending, nullptr);
    m_levels.pop_back();
    m_result = result;
    return m_levels.empty();
  }

  // Hands the pending comment of the top level to a new holder.
  template <class T>
  void GivePending(T& holder) {
    Level& top = m_levels.back();
    holder.SetLHComment(top.pending);
    Assign<CMXComment>(top.pending, nullptr);
  }

  // Handles one line; true when it ends the reading.
  bool Handle(MXWCHAR* line, MXWCHAR* end) {
    const std::size_t length = static_cast<std::size_t>(end - line);
    MXWCHAR* lead = Lead(line, length, ' ');
    Level& top = m_levels.back();
    if (length == 0 || *lead == ' ' || *lead == ';' || (lead[0] == '/' && lead[1] == '/')) {
      if (top.pending == nullptr) Assign(top.pending, detail::CommentAccess::Create());
      detail::CommentAccess::Append(*top.pending, line, length);
      detail::CommentAccess::Append(*top.pending, MXTEXT("\r\n"), 2);
      return false;
    }
    if (*lead == '[') {
      MXWCHAR* name = lead + 1;
      MXWCHAR* close = Find(name, end, ']');
      if (close == nullptr) return EndLevel(-1);
      if (IsEndMarker(name, close - name)) return EndLevel(0);
      auto made = std::make_unique<CMXKey>(name, ClampLength(close - name));
      if (m_doc.Add(made.get()) < 0) return false;
      CMXKey* section = made.release();
      GivePending(*section);
      m_levels.push_back(Level{section, nullptr});
      return false;
    }
    MXWCHAR* equals = top.section != nullptr ? Find(lead, end, '=') : nullptr;
    if (equals == nullptr) return false;
    CMXKeyChild* key = KeyFor(*top.section, lead, equals - lead);
    if (key == nullptr) return false;
    MXWCHAR* value = equals + 1;
    if (value == end) return false;
    MXWCHAR* last = end - 1;
    while (last > value && *last == ' ') --last;
    last[1] = 0;
    if (CMXLine* made = key->Add(value)) GivePending(*made);
    return false;
  }

  // The first key of `section` named by `length` characters at `name`, made
  // and appended when there is none; null when the append fails.
  CMXKeyChild* KeyFor(CMXKey& section, const MXWCHAR* name, std::ptrdiff_t length) {
    if (CMXKeyChild* found = m_index.Find(&section, name, length)) return found;
    auto made = std::make_unique<CMXKeyChild>(name, ClampLength(length));
    if (section.Add(made.get()) < 0) return nullptr;
    CMXKeyChild* key = made.release();
    m_index.Insert(&section, key);
    return key;
  }

  CMXCfg& m_doc;
  std::vector<Level> m_levels;
  KeyIndex m_index;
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
