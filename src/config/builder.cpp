// The reader's items: subclasses of the document classes that live in a
// load's storage; the builder that makes them and links them into the
// document in list nodes of the storage; and the teardown of containers
// (DestroyLines, DestroyKeys, DestroySections), which takes apart the items
// in such nodes in place. There the references that a key's lines hold on
// the key's name record are given back together with the key's own, a
// reference that is the only one left is given back without a locked
// operation, and the blocks of the storage are freed in batches, one locked
// operation for each run of blocks of one slab. Items in heap nodes (added
// by callers, or moved from another container) are deleted as usual.
#include "config/builder.h"

#include <climits>
#include <memory>
#include <new>
#include <typeinfo>
#include <utility>

#include "config/internal.h"
#include "config/record.h"
#include "foundation/list_internal.h"
#include "foundation/storage.h"
#include "foundation/unknown_internal.h"

namespace MorvexUNIT::config {

using foundation::Storage;
using foundation::StoredObject;

namespace {

using Batch = Storage::Batch;
using List = CMXList::Internal;
using Counts = CMXUnknown::Internal;

// The reader's subclasses: the same objects as their bases, placed in a
// load's storage and freed there by whichever delete, Release or last
// reference destroys them.
class StoredRecord final : public Record, public StoredObject {};

class StoredComment final : public CMXComment, public StoredObject {};

class StoredLine final : public CMXLine, public StoredObject {};

class StoredKey final : public CMXKeyChild, public StoredObject {
 public:
  explicit StoredKey(CMXKeyValue* name) : CMXKeyChild(name) {}
};

class StoredSection final : public CMXKey, public StoredObject {
 public:
  explicit StoredSection(CMXKeyValue* name) : CMXKey(name) {}
};

static_assert(sizeof(StoredRecord) == sizeof(Record) && sizeof(StoredComment) == sizeof(CMXComment) &&
                  sizeof(StoredLine) == sizeof(CMXLine) && sizeof(StoredKey) == sizeof(CMXKeyChild) &&
                  sizeof(StoredSection) == sizeof(CMXKey),
              "the stored objects are their bases, no larger");

// The storage a load takes for each byte of text, about: a key line of a
// typical file ("  name=value" of some 20 bytes) makes a record, a key, a
// line and two list nodes of some 330 bytes.
constexpr std::size_t kStoredBytesPerTextByte = 14;

std::size_t ExpectedStorage(std::size_t textBytes) {
  constexpr std::size_t kMost = static_cast<std::size_t>(-1) / kStoredBytesPerTextByte;
  return textBytes < kMost ? textBytes * kStoredBytesPerTextByte : kMost;
}

// A new section or key of type T in `storage`, with a new name record of
// `length` units at `name` that it holds the first reference on.
template <class T>
std::unique_ptr<T> NewNamed(Storage& storage, const MXWCHAR* name, int length) {
  void* block = storage.Allocate(sizeof(T));
  StoredRecord* record = nullptr;
  try {
    record = new (storage) StoredRecord;
  } catch (const std::bad_alloc&) {
    Storage::Free(block, sizeof(T));
    throw;
  }
  CMXKeyValue::Internal::SetName(*record, name, length);
  Counts::AddUnshared(*record, 1);
  return std::unique_ptr<T>(::new (block) T(record));
}

// A new comment in `storage` holding exactly `length` units at `text`, with
// the one reference its holder takes.
CMXComment* NewComment(Storage& storage, const MXWCHAR* text, std::size_t length) {
  std::unique_ptr<StoredComment> comment(new (storage) StoredComment);
  CMXComment::Access::Set(*comment, text, length);
  Counts::AddUnshared(*comment, 1);
  return comment.release();
}

// Appends `item` to `list` in a node of `storage` and returns it; when it
// cannot be linked, it is destroyed and std::bad_alloc thrown.
template <class T>
T* Link(Storage& storage, CMXList& list, std::unique_ptr<T> item) {
  void* node = storage.Allocate(List::kNodeSize);
  if (List::AppendStored(list, ToData(item.get()), node) < 0) {
    Storage::Free(node, List::kNodeSize);
    throw std::bad_alloc();
  }
  if constexpr (kNamed<T>) Appended<T>(list, list.last());
  return item.release();
}

// ---- teardown ----
//
// The Stored types are final, and their destructors do nothing beyond what
// the teardown does itself (give back the references held, destroy the
// texts), so the teardown does that and frees their blocks without running
// the destructors: each object is read once and none is written, so that
// taking a large document apart does not write back every cache line it
// frees. Destroying one through delete, Release or the last reference runs
// the destructors as usual.

void Discard(StoredRecord& record, Batch& batch) {
  record.ReleaseFamily();
  batch.Free(&record, sizeof(StoredRecord));
}

void Discard(StoredComment& comment, Batch& batch) {
  CMXComment::Access::DestroyText(comment);
  batch.Free(&comment, sizeof(StoredComment));
}

// Gives back `n` references that the caller holds on `object`, a record or
// comment; the last destroys it, in place when it is a Stored one.
template <class Stored, class T>
void GiveBack(T* object, LONG n, Batch& batch) {
  if (!Counts::Drop(*object, n)) return;
  if (typeid(*object) == typeid(Stored)) {
    Discard(static_cast<Stored&>(*object), batch);
  } else {
    delete static_cast<CMXUnknown*>(object);
  }
}

// Takes apart `line`: its comment, its key name (a reference on `keyName`
// is counted in `taken`, for the caller to give back) and its value.
void TearDown(StoredLine& line, const CMXKeyValue* keyName, LONG& taken, Batch& batch) {
  if (CMXComment* comment = CMXLine::Internal::Comment(line)) GiveBack<StoredComment>(comment, 1, batch);
  if (CMXKeyValue* name = CMXLine::Internal::KeyName(line)) {
    if (name == keyName) {
      ++taken;
    } else {
      GiveBack<StoredRecord>(name, 1, batch);
    }
  }
  std::destroy_at(line.LHString());
  batch.Free(&line, sizeof(StoredLine));
}

// Destroys a line found in a list: taken apart when it is stored, deleted
// otherwise.
auto LineTeardown(const CMXKeyValue* keyName, LONG& taken) {
  return [keyName, &taken](void* data, bool stored, Batch& batch) {
    CMXLine* line = Item<CMXLine>(data);
    if (stored) {
      TearDown(static_cast<StoredLine&>(*line), keyName, taken, batch);
    } else {
      delete line;
    }
  };
}

void TearDown(StoredKey& key, Batch& batch) {
  AskAhead(&key);
  CMXKeyValue* name = CMXKeyChild::Internal::Name(key);
  LONG taken = 0;
  List::Dismantle(CMXKeyChild::Internal::Items(key), batch, LineTeardown(name, taken));
  if (name != nullptr) GiveBack<StoredRecord>(name, taken + 1, batch);
  batch.Free(&key, sizeof(StoredKey));
}

// Destroys an item (a key or section) found in a list: taken apart in place
// when it is stored (then it is a Stored), deleted otherwise.
template <class Base, class Stored>
void ItemTeardown(void* data, bool stored, Batch& batch) {
  Base* item = Item<Base>(data);
  if (stored) {
    TearDown(static_cast<Stored&>(*item), batch);
  } else {
    delete item;
  }
}

void TearDown(StoredSection& section, Batch& batch) {
  List::Dismantle(CMXKey::Internal::Items(section), batch, ItemTeardown<CMXKeyChild, StoredKey>);
  if (CMXComment* comment = CMXKey::Internal::Comment(section)) GiveBack<StoredComment>(comment, 1, batch);
  if (CMXKeyValue* name = CMXKey::Internal::Name(section)) GiveBack<StoredRecord>(name, 1, batch);
  batch.Free(&section, sizeof(StoredSection));
}

}  // namespace

void DestroyLines(CMXKeyChild& key) {
  Batch batch;
  CMXKeyValue* name = CMXKeyChild::Internal::Name(key);
  LONG taken = 0;
  List::Drain(CMXKeyChild::Internal::Items(key), batch, LineTeardown(name, taken));
  if (taken > 0) GiveBack<StoredRecord>(name, taken, batch);  // never the last: the key holds one
}

void DestroyKeys(CMXKey& section) {
  Batch batch;
  List::Drain(CMXKey::Internal::Items(section), batch, ItemTeardown<CMXKeyChild, StoredKey>);
}

void DestroySections(CMXCfg& document) {
  Batch batch;
  List::Drain(CMXCfg::Internal::Items(document), batch, ItemTeardown<CMXKey, StoredSection>);
}

bool IsStoredRecord(const CMXKeyValue& record) noexcept { return typeid(record) == typeid(StoredRecord); }

// ---- Builder ----

Builder::Builder(CMXCfg& document, std::size_t textBytes)
    : m_document(document), m_storage(ExpectedStorage(textBytes)) {}

CMXKey* Builder::AddSection(const MXWCHAR* name, int length, const MXWCHAR* comment, std::size_t commentLength) {
  std::unique_ptr<CMXKey> section = NewNamed<StoredSection>(m_storage, name, length);
  if (commentLength > 0) CMXKey::Internal::Comment(*section) = NewComment(m_storage, comment, commentLength);
  return Link(m_storage, CMXCfg::Internal::Items(m_document), std::move(section));
}

CMXKeyChild* Builder::AddKey(CMXKey& section, const MXWCHAR* name, int length) {
  return Link<CMXKeyChild>(m_storage, CMXKey::Internal::Items(section), NewNamed<StoredKey>(m_storage, name, length));
}

CMXLine* Builder::AddLine(CMXKeyChild& key, const MXWCHAR* comment, std::size_t commentLength) {
  std::unique_ptr<CMXLine> line(new (m_storage) StoredLine);
  CMXKeyValue* name = CMXKeyChild::Internal::Name(key);
  CMXLine::Internal::KeyName(*line) = name;
  Counts::AddUnshared(*name, 1);
  if (commentLength > 0) CMXLine::Internal::Comment(*line) = NewComment(m_storage, comment, commentLength);
  return Link(m_storage, CMXKeyChild::Internal::Items(key), std::move(line));
}

}  // namespace MorvexUNIT::config
