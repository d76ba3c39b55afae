// The name index of a container (see config/index.h): an open-addressing
// table with linear probing over a capacity that is no power of two (a slot
// is found by scaling the hash), so that its size can follow the item count
// closely enough to stay within kIndexBytesPerItem. Each slot holds a tag
// (empty, removed, or eight bits of the name's hash) and a position; a tag
// that matches is checked against the item's stored name.
#include "config/index.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "config/grammar.h"
#include "config/internal.h"
#include "config/record.h"
#include "foundation/list_internal.h"

namespace MorvexUNIT::config {

namespace {

using Position = __MXUINT_POSITION*;
using List = CMXList::Internal;

// A name as the table sees it.
struct Name {
  const MXWCHAR* units;
  std::size_t length;
  std::uint64_t hash;
};

std::uint64_t Mix(std::uint64_t h) {
  h *= 0x9FB21C651E98DF25ull;
  return h ^ (h >> 29);
}

// `units` as a Name; false when it is longer than any stored name, so that
// it matches nothing.
bool MakeName(const MXWCHAR* units, Name& name) {
  std::size_t length = 0;
  while (units[length] != 0) {
    if (++length > static_cast<std::size_t>(kMaxNameLength)) return false;
  }
  const auto* bytes = reinterpret_cast<const unsigned char*>(units);
  std::size_t size = length * sizeof(MXWCHAR);
  std::uint64_t h = 0x243F6A8885A308D3ull ^ size;
  for (; size >= sizeof h; size -= sizeof h, bytes += sizeof h) {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    h = Mix(h ^ word);
  }
  if (size > 0) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes, size);
    h = Mix(h ^ word);
  }
  name = Name{units, length, Mix(h ^ (h >> 32))};
  return true;
}

// The name record of the item at `pos`.
template <class T>
const CMXKeyValue* RecordAt(Position pos) {
  return Item<T>(List::Data(pos))->LHKeyValuePtr();
}

// Whether `record` (not null) holds exactly `name`. A stored name is
// NUL-terminated within its 64 units, and `name` has at most 63 units.
bool Holds(const CMXKeyValue* record, const Name& name) {
  return std::memcmp(record->Key(), name.units, (name.length + 1) * sizeof(MXWCHAR)) == 0;
}

// The build fills the table to 7/10 of its slots, and the table is rebuilt
// before it passes 17/20 (removed slots counted).
constexpr std::size_t kBuildLoadNum = 7, kBuildLoadDen = 10;
constexpr std::size_t kMaxLoadNum = 17, kMaxLoadDen = 20;

class NameIndex final : public IndexHead {
 public:
  static constexpr std::uint32_t kNone = ~std::uint32_t{0};

  // The slots to build for `items` items, within the byte limit.
  static std::uint32_t CapacityFor(std::size_t items) {
    std::size_t capacity = (items * kBuildLoadDen + kBuildLoadNum - 1) / kBuildLoadNum;
    while (BytesFor(capacity) > kIndexBytesPerItem * items) --capacity;
    return static_cast<std::uint32_t>(capacity);
  }

  // An empty index of `capacity` slots; null when it cannot be allocated.
  static NameIndex* New(std::uint32_t capacity) noexcept {
    void* block = ::operator new(BytesFor(capacity), std::nothrow);
    return block != nullptr ? new (block) NameIndex(capacity) : nullptr;
  }

  static void Destroy(CMXList::Internal::Attachment* self) noexcept {
    auto* index = static_cast<NameIndex*>(self);
    index->~NameIndex();
    ::operator delete(index);
  }

  std::size_t Bytes() const { return bytes; }

  // Starts watching the names of `family` (a record's family, not null).
  void Watch(RenameStamp* family) { m_stamp = RenameStamp::Watch(family, m_seen); }
  RenameStamp* Stamp() const { return m_stamp; }
  bool Stale() const { return m_stamp->Changes() != m_seen; }

  // Whether `items` items fit an empty table of this size.
  bool HasRoomFor(std::size_t items) const { return items * kMaxLoadDen <= std::size_t{m_capacity} * kMaxLoadNum; }
  // Whether one more item needs a larger table.
  bool Full() const { return !HasRoomFor(std::size_t{m_live} + m_removed + 1); }

  // The slot of the item named `name`, or kNone.
  template <class T>
  std::uint32_t SlotOf(const Name& name) const {
    const std::uint8_t tag = TagOf(name.hash);
    for (std::uint32_t i = HomeOf(name.hash);; i = After(i)) {
      const std::uint8_t t = Tags()[i];
      if (t == kEmpty) return kNone;
      if (t == tag && Holds(RecordAt<T>(Slots()[i]), name)) return i;
    }
  }

  // Enters the item at `pos` under `name`, unless an item of that name is
  // there (false). The table must not be Full.
  template <class T>
  bool Insert(Position pos, const Name& name) {
    const std::uint8_t tag = TagOf(name.hash);
    std::uint32_t reuse = kNone;
    std::uint32_t i = HomeOf(name.hash);
    for (;; i = After(i)) {
      const std::uint8_t t = Tags()[i];
      if (t == kEmpty) break;
      if (t == kRemoved) {
        if (reuse == kNone) reuse = i;
      } else if (t == tag && Holds(RecordAt<T>(Slots()[i]), name)) {
        return false;
      }
    }
    if (reuse != kNone) {
      i = reuse;
      --m_removed;
    }
    Tags()[i] = tag;
    Slots()[i] = pos;
    ++m_live;
    return true;
  }

  Position At(std::uint32_t slot) const { return Slots()[slot]; }
  void Replace(std::uint32_t slot, Position pos) { Slots()[slot] = pos; }
  void Erase(std::uint32_t slot) {
    Tags()[slot] = kRemoved;
    --m_live;
    ++m_removed;
  }

  // Items whose name an earlier item has (they are not in the table).
  std::uint32_t Shadowed() const { return m_shadowed; }
  void AddShadowed() { ++m_shadowed; }
  void RemoveShadowed() { --m_shadowed; }

 private:
  static constexpr std::uint8_t kEmpty = 0, kRemoved = 1, kFirstTag = 2;

  explicit NameIndex(std::uint32_t capacity) : IndexHead{{Destroy}, BytesFor(capacity)}, m_capacity(capacity) {
    std::memset(Tags(), kEmpty, capacity);
  }
  ~NameIndex() {
    if (m_stamp != nullptr) m_stamp->Release();
  }

  static std::size_t SlotsOffset(std::size_t capacity) {
    const std::size_t end = sizeof(NameIndex) + capacity;
    return (end + alignof(Position) - 1) / alignof(Position) * alignof(Position);
  }
  static std::size_t BytesFor(std::size_t capacity) { return SlotsOffset(capacity) + capacity * sizeof(Position); }

  static std::uint8_t TagOf(std::uint64_t hash) {
    const auto tag = static_cast<std::uint8_t>(hash >> 56);
    return tag >= kFirstTag ? tag : static_cast<std::uint8_t>(tag + kFirstTag);
  }
  std::uint32_t HomeOf(std::uint64_t hash) const {
    return static_cast<std::uint32_t>(((hash & 0xFFFFFFFFu) * m_capacity) >> 32);
  }
  std::uint32_t After(std::uint32_t slot) const { return slot + 1 == m_capacity ? 0 : slot + 1; }

  std::uint8_t* Tags() const {
    return reinterpret_cast<std::uint8_t*>(const_cast<NameIndex*>(this)) + sizeof(NameIndex);
  }
  Position* Slots() const {
    return reinterpret_cast<Position*>(reinterpret_cast<char*>(const_cast<NameIndex*>(this)) + SlotsOffset(m_capacity));
  }

  RenameStamp* m_stamp = nullptr;  // the root watched, one reference held
  std::uint64_t m_seen = 0;        // its count of changes when the index was built
  std::uint32_t m_capacity;
  std::uint32_t m_live = 0;
  std::uint32_t m_removed = 0;
  std::uint32_t m_shadowed = 0;
};

// The only attachment of a container's list is its name index.
NameIndex* AttachedIndex(const CMXList& items) { return static_cast<NameIndex*>(List::Attached(items)); }

void Drop(CMXList& items) { List::Attach(items, nullptr); }

// A new index of `items` (more than kWalkedItems of them); null when an item
// has no name record or memory runs out.
template <class T>
NameIndex* Build(CMXList& items) noexcept {
  NameIndex* index = NameIndex::New(NameIndex::CapacityFor(static_cast<std::size_t>(items.size())));
  if (index == nullptr) return nullptr;
  if (!index->HasRoomFor(static_cast<std::size_t>(items.size()))) {  // never past kWalkedItems items
    NameIndex::Destroy(index);
    return nullptr;
  }
  RenameStamp* family = nullptr;
  for (Position pos = items.first(); pos != nullptr; pos = List::Next(pos)) {
    CMXKeyValue* record = Item<T>(List::Data(pos))->LHKeyValuePtr();
    Record* known = AsRecord(record);  // another record's renames would not be seen
    family = known != nullptr ? known->Family(family) : nullptr;
    if (family == nullptr) {
      NameIndex::Destroy(index);
      return nullptr;
    }
    Name name;
    MakeName(record->Key(), name);  // a stored name is never too long
    if (!index->Insert<T>(pos, name)) index->AddShadowed();
  }
  index->Watch(family);
  return index;
}

// The index of `items` as it stands, built or rebuilt when it is missing or
// stale; null when there can be none.
template <class T>
NameIndex* Current(CMXList& items) {
  NameIndex* index = AttachedIndex(items);
  if (index != nullptr && !index->Stale()) return index;
  index = Build<T>(items);
  List::Attach(items, index);
  return index;
}

template <class T>
Position Walk(CMXList& items, const MXWCHAR* name) {
  for (Position pos = items.first(); pos != nullptr; pos = List::Next(pos)) {
    if (SameName(RecordAt<T>(pos), name)) return pos;
  }
  return nullptr;
}

}  // namespace

template <class T>
__MXUINT_POSITION* FindByName(CMXList& items, const MXWCHAR* name) {
  if (name == nullptr) return nullptr;
  if (items.size() <= kWalkedItems) return Walk<T>(items, name);
  const NameIndex* index = Current<T>(items);
  if (index == nullptr) return Walk<T>(items, name);
  Name wanted;
  if (!MakeName(name, wanted)) return nullptr;
  const std::uint32_t slot = index->SlotOf<T>(wanted);
  return slot != NameIndex::kNone ? index->At(slot) : nullptr;
}

template <class T>
void IndexAppended(CMXList& items, __MXUINT_POSITION* pos) noexcept {
  NameIndex* index = AttachedIndex(items);
  CMXKeyValue* record = Item<T>(List::Data(pos))->LHKeyValuePtr();
  Record* known = AsRecord(record);
  // The record joins the index's family (so its renames reach the index);
  // when that merge leaves the index under another root, it is stale.
  if (index->Stale() || known == nullptr || known->Family(index->Stamp()) != index->Stamp()) {
    Drop(items);
    return;
  }
  if (index->Full()) {
    List::Attach(items, Build<T>(items));
    return;
  }
  Name name;
  MakeName(record->Key(), name);
  if (!index->Insert<T>(pos, name)) index->AddShadowed();
}

template <class T>
void IndexUnlinking(CMXList& items, __MXUINT_POSITION* pos) noexcept {
  NameIndex* index = AttachedIndex(items);
  const std::size_t left = static_cast<std::size_t>(items.size()) - 1;
  const CMXKeyValue* record = RecordAt<T>(pos);
  if (index->Stale() || left <= static_cast<std::size_t>(kWalkedItems) || record == nullptr) {
    Drop(items);
    return;
  }
  Name name;
  MakeName(record->Key(), name);
  const std::uint32_t slot = index->SlotOf<T>(name);
  if (slot != NameIndex::kNone && index->At(slot) != pos && index->Shadowed() > 0) {
    index->RemoveShadowed();  // a later item of a name an earlier one has
    return;
  }
  if (slot == NameIndex::kNone || index->At(slot) != pos) {
    Drop(items);  // the index does not know the item: never the case, but a walk is always right
    return;
  }
  if (index->Shadowed() > 0) {
    for (Position next = List::Next(pos); next != nullptr; next = List::Next(next)) {
      if (Holds(RecordAt<T>(next), name)) {
        index->Replace(slot, next);  // the next item of the name is the first now
        index->RemoveShadowed();
        return;
      }
    }
  }
  index->Erase(slot);
  if (index->Bytes() > kIndexBytesPerItem * left) Drop(items);  // rebuilt smaller at the next lookup
}

template __MXUINT_POSITION* FindByName<CMXKey>(CMXList&, const MXWCHAR*);
template __MXUINT_POSITION* FindByName<CMXKeyChild>(CMXList&, const MXWCHAR*);
template void IndexAppended<CMXKey>(CMXList&, __MXUINT_POSITION*) noexcept;
template void IndexAppended<CMXKeyChild>(CMXList&, __MXUINT_POSITION*) noexcept;
template void IndexUnlinking<CMXKey>(CMXList&, __MXUINT_POSITION*) noexcept;
template void IndexUnlinking<CMXKeyChild>(CMXList&, __MXUINT_POSITION*) noexcept;

}  // namespace MorvexUNIT::config
