// Shared mechanics of the configuration classes: one way to hold a
// reference, to store, find and destroy container items, and to reach the
// private parts of the classes (the text of a comment, the references of a
// line, the items, records and comments of the containers). Internal to the
// library.
#ifndef MXUNIT_SRC_CONFIG_INTERNAL_H_
#define MXUNIT_SRC_CONFIG_INTERNAL_H_

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>

#include "config/grammar.h"
#include "config/index.h"
#include "mxunit/config.h"

namespace MorvexUNIT {

struct CMXComment::Access {
  // Replaces the text with exactly `length` units at `text`, sized to fit.
  // Throws std::bad_alloc, with the text unchanged, when memory runs out.
  static void Set(CMXComment& comment, const MXWCHAR* text, std::size_t length) {
    comment.m_text = MXString(text, length);
  }
  static const MXString& Text(const CMXComment& comment) { return comment.m_text; }
  // Destroys the text of a comment whose storage is freed next without its
  // destructor (see config/builder.cpp).
  static void DestroyText(CMXComment& comment) { std::destroy_at(&comment.m_text); }
};

struct CMXLine::Internal {
  static CMXKeyValue*& KeyName(CMXLine& line) { return line.m_keyName; }
  static CMXComment*& Comment(CMXLine& line) { return line.m_comment; }
};

struct CMXKeyChild::Internal {
  static CMXList& Items(CMXKeyChild& key) { return key.m_lines; }
  static CMXKeyValue*& Name(CMXKeyChild& key) { return key.m_name; }
};

struct CMXKey::Internal {
  static CMXList& Items(CMXKey& section) { return section.m_keys; }
  static CMXKeyValue*& Name(CMXKey& section) { return section.m_name; }
  static CMXComment*& Comment(CMXKey& section) { return section.m_comment; }
};

struct CMXCfg::Internal {
  static CMXList& Items(CMXCfg& document) { return document.m_sections; }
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

// Points an item's name record `slot` at `next` (as Assign): when that
// changes the record, the name indexes holding the item are told, as for a
// rename.
void AssignName(CMXKeyValue*& slot, CMXKeyValue* next);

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

// Whether items of type T are found by name (keys in a section, sections in
// a document), so that their lists keep a name index.
template <class T>
constexpr bool kNamed = std::is_same_v<T, CMXKey> || std::is_same_v<T, CMXKeyChild>;

// Appends `item` at the end: its index, or -1 (the caller keeps it). Every
// append to a container goes through here or through the reader's builder,
// which keeps the name index as this does.
template <class T>
int Append(CMXList& list, T* item) {
  const int index = list.push_back(ToData(item));
  if constexpr (kNamed<T>) {
    if (index >= 0) Appended<T>(list, list.last());
  }
  return index;
}

// Unlinks the item at `pos` (not null) and returns it. Every removal from a
// container goes through here.
template <class T>
T* Unlink(CMXList& list, __MXUINT_POSITION* pos) {
  if constexpr (kNamed<T>) Unlinking<T>(list, pos);
  return Item<T>(list.remove(pos));
}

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

// Destroy every item of a container (the lines of a key, the keys of a
// section, the sections of a document), first to last, and empty it.
// Defined with the reader's items (config/builder.cpp), which they take
// apart with few locked operations.
void DestroyLines(CMXKeyChild& key);
void DestroyKeys(CMXKey& section);
void DestroySections(CMXCfg& document);

// Unlinks the item at `pos` and destroys it; a null position does nothing.
template <class T>
void DestroyAt(CMXList& list, __MXUINT_POSITION* pos) {
  if (pos != nullptr) delete Unlink<T>(list, pos);
}

// The position of the first item whose name is `name`; null when none is.
template <class T>
__MXUINT_POSITION* Find(CMXList& list, const MXWCHAR* name) {
  return FindByName<T>(list, name);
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
