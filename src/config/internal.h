// Shared mechanics of the configuration classes: one way to hold a
// reference, to store, find and destroy container items, and to reach the
// text of a comment. Internal to the library.
#ifndef MXUNIT_SRC_CONFIG_INTERNAL_H_
#define MXUNIT_SRC_CONFIG_INTERNAL_H_

#include <cstddef>
#include <memory>
#include <new>

#include "config/grammar.h"
#include "mxunit/config.h"

namespace MorvexUNIT {

struct CMXComment::Access {
  // Replaces the text with exactly `length` units at `text`, sized to fit.
  // Throws std::bad_alloc, with the text unchanged, when memory runs out.
  static void Set(CMXComment& comment, const MXWCHAR* text, std::size_t length) {
    comment.m_text = MXString(text, length);
  }
  static const MXString& Text(const CMXComment& comment) { return comment.m_text; }
};

namespace config {

// The save bit of a node's property: the one bit the library reads. A new
// node has this property, the save bit alone.
inline constexpr int kSaveBit = 2;

// Whether the writer saves `node`.
inline bool Saved(const CMXCfgNode& node) { return (node.GetProperty() & kSaveBit) != 0; }

// Points `slot` at `next`: the reference on `next` is taken before the one on
// the old object is released, so replacing an object with itself is safe.
// Either may be null. Records and comments are their own owners, so the
// references are taken on their non-delegating face.
template <class T>
void Assign(T*& slot, T* next) {
  if (next != nullptr) next->NonDelegatingAddRef();
  T* old = slot;
  slot = next;
  if (old != nullptr) old->NonDelegatingRelease();
}

// Holds one reference on a comment for as long as it lives.
class CommentRef {
 public:
  CommentRef() = default;
  CommentRef(const CommentRef&) = delete;
  CommentRef& operator=(const CommentRef&) = delete;
  ~CommentRef() { Assign<CMXComment>(m_comment, nullptr); }

  CMXComment* get() const { return m_comment; }
  void reset(CMXComment* comment = nullptr) { Assign(m_comment, comment); }

 private:
  CMXComment* m_comment = nullptr;
};

// The number of characters before the NUL, at most INT_MAX.
int Length(const MXWCHAR* text);

// Whether `record` holds exactly `name` (a null record or name never does).
bool SameName(const CMXKeyValue* record, const MXWCHAR* name);

// Container items are stored as CMXCfgNode pointers; these are the only
// translations between list data and items.
inline void* ToData(CMXCfgNode* node) { return node; }
template <class T>
T* Item(void* data) {
  return static_cast<T*>(static_cast<CMXCfgNode*>(data));
}

// Appends `node` at the end: its index, or -1 (the caller keeps it).
inline int Append(CMXList& list, CMXCfgNode* node) { return list.push_back(ToData(node)); }

// Appends an item made here and hands it to the list: its index, or -1 when
// the append failed (the item is then destroyed).
template <class T>
int AppendOwned(CMXList& list, std::unique_ptr<T> item) {
  const int index = Append(list, item.get());
  if (index >= 0) item.release();
  return index;
}

// Hands `item` to a container through `append`, an adding operation that
// gives the new index or -1: the item, or std::bad_alloc (the item
// destroyed) when the append fails. The copies and the reader add this way,
// so that running out of memory never goes unnoticed.
template <class T, class F>
T* Adopt(std::unique_ptr<T> item, F append) {
  if (append(item.get()) < 0) throw std::bad_alloc();
  return item.release();
}

// Adopt into a list.
template <class T>
T* AppendOrThrow(CMXList& list, std::unique_ptr<T> item) {
  return Adopt(std::move(item), [&list](T* raw) { return Append(list, raw); });
}

// As AppendOwned, giving the item or null.
template <class T>
T* AppendNew(CMXList& list, std::unique_ptr<T> item) {
  T* raw = item.get();
  return AppendOwned(list, std::move(item)) >= 0 ? raw : nullptr;
}

// Calls `f` with each item of a list, first to last.
template <class T, class F>
void ForEach(const CMXList& items, F f) {
  auto& list = const_cast<CMXList&>(items);  // the walk changes nothing
  for (__MXUINT_POSITION* pos = list.first(); pos != nullptr; pos = list.next(pos)) f(*Item<T>(list.get(pos)));
}

// Destroys every item, first to last, and empties the list.
void DestroyAll(CMXList& list);

// Unlinks the item at `pos` and destroys it; a null position does nothing.
void DestroyAt(CMXList& list, __MXUINT_POSITION* pos);

// The position of the first item whose name is `name`; null when none is.
template <class T>
__MXUINT_POSITION* Find(CMXList& list, const MXWCHAR* name) {
  if (name == nullptr) return nullptr;
  for (__MXUINT_POSITION* pos = list.first(); pos != nullptr; pos = list.next(pos)) {
    if (SameName(Item<T>(list.get(pos))->LHKeyValuePtr(), name)) return pos;
  }
  return nullptr;
}

template <class T>
T* FindItem(CMXList& list, const MXWCHAR* name) {
  return Item<T>(list.get(Find<T>(list, name)));
}

// The first item named `name`, or a new one appended; null when the append
// fails.
template <class T>
T* FindOrCreate(CMXList& list, const MXWCHAR* name) {
  if (T* found = FindItem<T>(list, name)) return found;
  return AppendNew(list, std::make_unique<T>(name, Length(name)));
}

}  // namespace config

}  // namespace MorvexUNIT

#endif  // MXUNIT_SRC_CONFIG_INTERNAL_H_
