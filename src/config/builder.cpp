// The builder of loaded documents over a load's storage: the reader's own
// subclasses of the document classes, which live in the storage, and the
// linking of what they make into the document in list nodes of the storage.
#include "config/builder.h"

#include <new>

#include "config/internal.h"
#include "foundation/list_internal.h"
#include "foundation/storage.h"

namespace MorvexUNIT {

// The item lists of the containers, for linking nodes of a load's storage.
struct CMXCfg::Internal {
  static CMXList& Items(CMXCfg& document) { return document.m_sections; }
};
struct CMXKey::Internal {
  static CMXList& Items(CMXKey& section) { return section.m_keys; }
};
struct CMXKeyChild::Internal {
  static CMXList& Items(CMXKeyChild& key) { return key.m_lines; }
};

namespace config {

using foundation::Storage;
using foundation::StoredObject;

namespace {

// The reader's subclasses: the same objects as their bases, placed in a
// load's storage and freed there by whichever delete, Release or last
// reference destroys them.
class StoredRecord final : public CMXKeyValue, public StoredObject {};

class StoredComment final : public CMXComment, public StoredObject {};

class StoredLine final : public CMXLine, public StoredObject {
 public:
  explicit StoredLine(CMXKeyValue* keyName) : CMXLine(keyName) {}
};

class StoredKey final : public CMXKeyChild, public StoredObject {
 public:
  explicit StoredKey(CMXKeyValue* name) : CMXKeyChild(name) {}
};

class StoredSection final : public CMXKey, public StoredObject {
 public:
  explicit StoredSection(CMXKeyValue* name) : CMXKey(name) {}
};

static_assert(sizeof(StoredRecord) == sizeof(CMXKeyValue) && sizeof(StoredComment) == sizeof(CMXComment) &&
                  sizeof(StoredLine) == sizeof(CMXLine) && sizeof(StoredKey) == sizeof(CMXKeyChild) &&
                  sizeof(StoredSection) == sizeof(CMXKey),
              "the stored objects are their bases, no larger");

// A new section or key of type T in `storage`, with a new name record of
// `length` units at `name` that it holds the first reference on.
template <class T>
std::unique_ptr<T> NewNamed(Storage& storage, const MXWCHAR* name, int length) {
  void* block = storage.Allocate(sizeof(T));
  CMXKeyValue* record = nullptr;
  try {
    record = new (storage) StoredRecord;
  } catch (const std::bad_alloc&) {
    Storage::Free(block);
    throw;
  }
  record->Key(name, length);
  record->NonDelegatingAddRef();
  return std::unique_ptr<T>(::new (block) T(record));
}

// Appends `item` to `list` in a node of `storage` and returns it; when it
// cannot be linked, it is destroyed and std::bad_alloc thrown.
template <class T>
T* Link(Storage& storage, CMXList& list, std::unique_ptr<T> item) {
  void* node = storage.Allocate(CMXList::Internal::kNodeSize);
  if (CMXList::Internal::AppendStored(list, config::ToData(item.get()), node) < 0) {
    Storage::Free(node);
    throw std::bad_alloc();
  }
  return item.release();
}

}  // namespace

struct Builder::State {
  explicit State(CMXCfg& doc) : document(doc) {}

  CMXCfg& document;
  Storage storage;
};

Builder::Builder(CMXCfg& document) : m_state(std::make_unique<State>(document)) {}

Builder::~Builder() = default;

CMXKey* Builder::AddSection(const MXWCHAR* name, int length) {
  Storage& storage = m_state->storage;
  return Link(storage, CMXCfg::Internal::Items(m_state->document), NewNamed<StoredSection>(storage, name, length));
}

CMXKeyChild* Builder::AddKey(CMXKey& section, const MXWCHAR* name, int length) {
  Storage& storage = m_state->storage;
  return Link(storage, CMXKey::Internal::Items(section), NewNamed<StoredKey>(storage, name, length));
}

CMXLine* Builder::AddLine(CMXKeyChild& key, const MXWCHAR* value, std::size_t length, CMXComment* comment) {
  Storage& storage = m_state->storage;
  std::unique_ptr<StoredLine> line(new (storage) StoredLine(key.LHKeyValuePtr()));
  *line->LHString() = MXString(value, length);  // sized to fit
  line->SetLHComment(comment);
  return Link(storage, CMXKeyChild::Internal::Items(key), std::move(line));
}

CMXComment* Builder::MakeComment(const MXWCHAR* text, std::size_t length) {
  std::unique_ptr<StoredComment> comment(new (m_state->storage) StoredComment);
  CMXComment::Access::Set(*comment, text, length);
  comment->NonDelegatingAddRef();
  return comment.release();
}

}  // namespace config

}  // namespace MorvexUNIT
