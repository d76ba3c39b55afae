// The built-in reader of the configuration text: one pass over the lines of
// a text, with a stack of levels (the open sections). Only the top level
// keeps an index of its section's keys, which gives exactly the first-match
// results of the linear lookup in constant time; a level below keeps its
// index only when its section is large, and a small one is rebuilt from the
// section's keys when its level is the top again. The pending comment lives
// in one reused buffer, since only the top level can hold one, and becomes a
// CMXComment, sized to fit, only when a section or value line takes it.
#include "config/reader.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "config/builder.h"
#include "config/grammar.h"
#include "config/internal.h"
#include "config/loader.h"
#include "platform/text.h"

namespace MorvexUNIT {

namespace config {

namespace {

int ClampLength(std::size_t length) { return length < INT_MAX ? static_cast<int>(length) : INT_MAX; }

// The keys the reader made in one section during this load, by stored name.
// A key enters only when no key of the section already has its stored name,
// so a lookup gives the first such key, as the walk over the section would;
// a name longer than the stored limit matches nothing. A few keys are kept
// in a plain array in the object, more in an open-addressing table.
class KeyIndex {
 public:
  // At most this many keys are kept in the plain array.
  static constexpr std::size_t kLinear = 16;

  // Forgets every key; the storage stays for the next section.
  void Clear() {
    m_slots.clear();
    m_used = 0;
  }

  // The first key named by the `length` units at `name`, or null; for a name
  // that a key can hold, `hash` is set for Add.
  CMXKeyChild* Find(const MXWCHAR* name, std::size_t length, std::uint32_t& hash) const {
    if (length > static_cast<std::size_t>(kMaxNameLength)) return nullptr;
    hash = Hash(name, length);
    const Slot* slot = m_used != 0 ? Lookup(name, length, hash) : nullptr;
    return slot != nullptr ? slot->key : nullptr;
  }

  // Records `key` unless a key of its stored name is known.
  void Insert(CMXKeyChild* key) {
    const MXWCHAR* name = key->Key();
    const std::size_t length = platform::WideLength(name);
    const std::uint32_t hash = Hash(name, length);
    if (Lookup(name, length, hash) == nullptr) Add(key, hash);
  }

  // Records `key`, whose stored name has `hash` and is not known.
  void Add(CMXKeyChild* key, std::uint32_t hash) {
    if (m_used < kLinear) {
      m_linear[m_used++] = Slot{key, hash};
      return;
    }
    if (m_slots.empty() || 2 * (m_used + 1) > m_slots.size()) Rehash();
    Place(Slot{key, hash});
    ++m_used;
  }

 private:
  struct Slot {
    CMXKeyChild* key;  // null for a free slot
    std::uint32_t hash;
  };

  static std::uint32_t Hash(const MXWCHAR* name, std::size_t length) {
    std::uint32_t h = 2166136261u;
    for (std::size_t i = 0; i < length; ++i) h = (h ^ name[i]) * 16777619u;
    return h ^ (h >> 15);
  }

  static bool Holds(const Slot& slot, const MXWCHAR* name, std::size_t length, std::uint32_t hash) {
    if (slot.hash != hash) return false;
    const MXWCHAR* stored = slot.key->Key();
    return stored[length] == 0 && std::memcmp(stored, name, length * sizeof(MXWCHAR)) == 0;
  }

  const Slot* Lookup(const MXWCHAR* name, std::size_t length, std::uint32_t hash) const {
    if (m_slots.empty()) {
      for (std::size_t i = 0; i < m_used; ++i) {
        if (Holds(m_linear[i], name, length, hash)) return &m_linear[i];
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

  // Moves every entry into a table twice as large (at least 4 x kLinear);
  // the first time, out of the plain array.
  void Rehash() {
    std::vector<Slot> old(m_slots.empty() ? 4 * kLinear : 2 * m_slots.size(), Slot{nullptr, 0});
    old.swap(m_slots);
    if (old.empty()) {
      for (std::size_t i = 0; i < m_used; ++i) Place(m_linear[i]);
    }
    for (const Slot& slot : old) {
      if (slot.key != nullptr) Place(slot);
    }
  }

  Slot m_linear[kLinear];
  std::vector<Slot> m_slots;  // the table, once more than kLinear keys are known
  std::size_t m_used = 0;
};

// Wide text of growing size, reused from line to line.
class UnitBuffer {
 public:
  // Room for at least `units` units; the old contents are not kept.
  MXWCHAR* Reserve(std::size_t units) {
    if (units > m_capacity) {
      const std::size_t capacity = units > 2 * m_capacity ? units : 2 * m_capacity;
      m_units.reset(new MXWCHAR[capacity]);
      m_capacity = capacity;
    }
    return m_units.get();
  }

 private:
  std::unique_ptr<MXWCHAR[]> m_units;
  std::size_t m_capacity = 0;
};

// How many bytes of a name are decoded: enough that the complete sequences
// among them give more units than a name keeps (a unit takes at most three
// bytes), so that a longer name is known to be longer.
constexpr std::size_t kNameBytes = 4 * (kMaxNameLength + 1);

// Whether the `size` bytes at `bytes` are all ASCII, and widening ASCII
// bytes to units: sixteen bytes at a time where SSE2 is there, then one by
// one.
bool IsAscii(const char* bytes, std::size_t size) {
  std::size_t i = 0;
#if defined(__SSE2__)
  for (; i + sizeof(__m128i) <= size; i += sizeof(__m128i)) {
    if (_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i))) != 0) return false;
  }
#endif
  for (; i < size; ++i) {
    if (static_cast<unsigned char>(bytes[i]) >= 0x80) return false;
  }
  return true;
}

void Widen(const char* bytes, std::size_t size, MXWCHAR* out) {
  std::size_t i = 0;
#if defined(__SSE2__)
  static_assert(sizeof(MXWCHAR) == 2, "units are 16 bits");
  const __m128i zero = _mm_setzero_si128();
  for (; i + sizeof(__m128i) <= size; i += sizeof(__m128i)) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(v, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + sizeof(__m128i) / 2), _mm_unpackhi_epi8(v, zero));
  }
#endif
  for (; i < size; ++i) out[i] = static_cast<unsigned char>(bytes[i]);
}

// Turning spans of the text into wide text: wide spans are used where they
// stand; bytes are decoded (ASCII ones widened directly).
struct WideSpans {
  static const MXWCHAR* Name(const MXWCHAR* begin, const MXWCHAR* end, MXWCHAR* /*room*/, std::size_t& length) {
    length = static_cast<std::size_t>(end - begin);
    return begin;
  }
  static void SetValue(MXString& out, const MXWCHAR* begin, const MXWCHAR* end, UnitBuffer& /*room*/) {
    out = MXString(begin, end);  // sized to fit
  }
  static void Append(MXString& out, const MXWCHAR* begin, const MXWCHAR* end) {
    out.append(begin, static_cast<std::size_t>(end - begin));
  }
};

struct ByteSpans {
  static std::size_t Decode(const char* begin, std::size_t size, MXWCHAR* out) {
    if (IsAscii(begin, size)) {
      Widen(begin, size, out);
      return size;
    }
    const std::ptrdiff_t units = platform::AnsiToWide(begin, size, out);
    if (units < 0) throw DecodeError();
    return static_cast<std::size_t>(units);
  }
  // `room` holds kNameBytes units. Only the first kNameBytes bytes of a
  // longer name are decoded, which keeps more units than a name can hold.
  static const MXWCHAR* Name(const char* begin, const char* end, MXWCHAR* room, std::size_t& length) {
    const std::size_t size = static_cast<std::size_t>(end - begin);
    length = Decode(begin, size < kNameBytes ? size : kNameBytes, room);
    return room;
  }
  // The value is sized to fit: ASCII widened into it, anything else decoded
  // into `room` first.
  static void SetValue(MXString& out, const char* begin, const char* end, UnitBuffer& room) {
    const std::size_t size = static_cast<std::size_t>(end - begin);
    if (IsAscii(begin, size)) {
      out = MXString(begin, end);  // each ASCII byte the unit it stands for
      return;
    }
    MXWCHAR* units = room.Reserve(size);
    out = MXString(units, Decode(begin, size, units));
  }
  static void Append(MXString& out, const char* begin, const char* end) {
    const std::size_t old = out.size(), size = static_cast<std::size_t>(end - begin);
    out.resize(old + size);
    out.resize(old + Decode(begin, size, &out[old]));
  }
};

template <class Unit, class Spans>
class Reader {
 public:
  // `textBytes`: the size of the text, when known (else 0).
  Reader(CMXCfg& doc, std::size_t textBytes) : m_builder(doc, textBytes) {
    m_sections.reserve(kLevelsReserved);
    m_sections.push_back(nullptr);
  }

  // Handles one line [begin, end); true when it ends the reading, whose
  // result is then Result().
  bool Handle(const Unit* begin, const Unit* end) {
    const Line<Unit> line = Classify(begin, end);
    switch (line.kind) {
      case LineKind::kComment:
      case LineKind::kBlank:
        Spans::Append(m_comment, begin, end);
        m_comment.append(kLineBreak, kLineBreakLength);
        return false;
      case LineKind::kMalformedSection:
        return EndLevel(-1);
      case LineKind::kEndMarker:
        return EndLevel(0);
      case LineKind::kSection: {
        std::size_t length = 0;
        const MXWCHAR* name = Spans::Name(line.name, line.nameEnd, m_name, length);
        CMXKey* section = m_builder.AddSection(name, ClampLength(length), m_comment.data(), m_comment.size());
        m_comment.clear();  // taken by the section
        PushLevel(section);
        return false;
      }
      case LineKind::kKey:
        if (m_sections.back() != nullptr) AddValue(line);
        return false;
      case LineKind::kOther:
        return false;
    }
    return false;
  }

  int Result() const { return m_result; }

 private:
  void AddValue(const Line<Unit>& line) {
    std::size_t length = 0;
    const MXWCHAR* name = Spans::Name(line.name, line.nameEnd, m_name, length);
    if (m_keysToRebuild) RebuildKeys();
    std::uint32_t hash = 0;
    CMXKeyChild* key = m_keys.Find(name, length, hash);
    if (key == nullptr) {
      key = m_builder.AddKey(*m_sections.back(), name, ClampLength(length));
      if (length > static_cast<std::size_t>(kMaxNameLength)) {
        m_keys.Insert(key);  // stored cut, so it may match a known key
      } else {
        m_keys.Add(key, hash);
      }
    }
    if (line.value == line.valueEnd) return;  // the key stays, the comment stays pending
    CMXLine* made = m_builder.AddLine(*key, m_comment.data(), m_comment.size());
    m_comment.clear();  // taken by the line
    Spans::SetValue(*made->LHString(), line.value, line.valueEnd, m_value);
  }

  // Makes `section` the top level's. The level below keeps its index only
  // when its section holds more keys than a rebuild should walk (counted in
  // keys, not in names: long names make keys that share an index entry).
  void PushLevel(CMXKey* section) {
    CMXKey* below = m_sections.back();
    if (below != nullptr && below->Size() > static_cast<int>(KeyIndex::kLinear)) {
      m_saved.emplace_back(m_sections.size() - 1, std::move(m_keys));
      m_keys = KeyIndex();
    }
    m_sections.push_back(section);
    m_keys.Clear();
    m_keysToRebuild = false;
  }

  // Ends the top level; true when that was the outermost one, which ends the
  // reading with `result`. A small index of the level below is rebuilt when
  // a key line needs it (a text often ends right after); until then its
  // section keeps its few keys, so PushLevel never keeps a stale index.
  bool EndLevel(int result) {
    m_comment.clear();
    m_sections.pop_back();
    m_result = result;
    if (m_sections.empty()) return true;
    const std::size_t top = m_sections.size() - 1;
    if (!m_saved.empty() && m_saved.back().first == top) {
      m_keys = std::move(m_saved.back().second);
      m_saved.pop_back();
      m_keysToRebuild = false;
    } else {
      m_keysToRebuild = true;
    }
    return false;
  }

  // The index of the top level's section, from its keys.
  void RebuildKeys() {
    m_keys.Clear();
    m_keysToRebuild = false;
    if (CMXKey* section = m_sections.back()) {
      for (__MXUINT_POSITION* pos = section->First(); pos != nullptr; pos = section->Next(pos)) {
        m_keys.Insert(section->At(pos));
      }
    }
  }

  // Levels the reader holds room for from the start: section lines nest, one
  // level each, until an end marker.
  static constexpr std::size_t kLevelsReserved = 16;

  Builder m_builder;
  std::vector<CMXKey*> m_sections;                        // the levels' sections; null for the outermost
  KeyIndex m_keys;                                        // the keys of the top level's section
  bool m_keysToRebuild = false;                           // m_keys is not that yet
  std::vector<std::pair<std::size_t, KeyIndex>> m_saved;  // large indexes of lower levels, by level
  MXString m_comment;                                     // the pending comment's text; empty: none
  UnitBuffer m_value;
  MXWCHAR m_name[kNameBytes];
  int m_result = 0;
};

}  // namespace

int ReadWide(CMXCfg& doc, const MXWCHAR* text) {
  Reader<MXWCHAR, WideSpans> reader(doc, 0);
  while (*text != 0) {
    const MXWCHAR* end = LineEnd(text);
    const MXWCHAR* next = *end == 0 ? end : end + BreakLength(end[0], end[1]);
    if (reader.Handle(text, end)) return reader.Result();
    text = next;
  }
  return 0;
}

int ReadBytes(CMXCfg& doc, FileLines& lines, std::uint64_t size) {
  Reader<char, ByteSpans> reader(doc, static_cast<std::size_t>(size));
  const char* begin = nullptr;
  const char* end = nullptr;
  while (lines.Next(begin, end)) {
    if (reader.Handle(begin, end)) return reader.Result();
  }
  return 0;
}

}  // namespace config

MXWCHAR* CMXCfg::GetLine(MXWCHAR* text, MXWCHAR*& lineEnd) {
  if (text == nullptr) return nullptr;
  MXWCHAR* end = text + (config::LineEnd<MXWCHAR>(text) - text);
  lineEnd = end;
  if (*end == 0) return end;
  const std::size_t breakLength = config::BreakLength(end[0], end[1]);
  for (std::size_t i = 0; i < breakLength; ++i) end[i] = 0;
  return end + breakLength;
}

MXWCHAR* CMXCfg::TrimLeft(MXWCHAR* text, int length, MXWCHAR c) {
  if (text == nullptr || length < 1) return text;
  return config::Lead(text, static_cast<std::size_t>(length), c);
}

}  // namespace MorvexUNIT
