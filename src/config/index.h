// Lookups by name in the keys of a section and the sections of a document,
// at the speed of a hash table and with the answers of the walk: the first
// item in list order whose stored name equals the given one. Internal to the
// library.
//
// A container of more than kWalkedItems items gets an index at its first
// lookup: an open-addressing table of positions (one tag byte and one
// pointer a slot, at most kIndexBytesPerItem bytes for each item it holds,
// its header included) that the container's list carries in its first node
// (CMXList::Internal::Attachment), so that no class grows a field. Only the
// first item of each name is in the table; the others are counted, so that
// removing the first can find the next one. The index is kept right by the
// container's own changes (Appended, Unlinking; clearing the list drops it)
// and watches its items' names through their records' rename family
// (config/record.h): a rename or a change of an item's record anywhere in
// the family, on any thread, makes it stale, and the next lookup builds it
// anew. A container holding an item without a record of the library's own
// (possible only through the protected constructors) is walked, as is one
// whose index cannot be allocated.
#ifndef MXUNIT_SRC_CONFIG_INDEX_H_
#define MXUNIT_SRC_CONFIG_INDEX_H_

#include <cstddef>

#include "foundation/list_internal.h"
#include "mxunit/config.h"

namespace MorvexUNIT::config {

// Containers of at most this many items are walked.
inline constexpr int kWalkedItems = 16;

// The most bytes an index takes for each item of its container.
inline constexpr std::size_t kIndexBytesPerItem = 16;

// T is CMXKeyChild for the keys of a section and CMXKey for the sections of
// a document. Null `name`: null.
template <class T>
__MXUINT_POSITION* FindByName(CMXList& items, const MXWCHAR* name);

// The work of Appended and Unlinking for a container that has an index.
template <class T>
void IndexAppended(CMXList& items, __MXUINT_POSITION* pos) noexcept;
template <class T>
void IndexUnlinking(CMXList& items, __MXUINT_POSITION* pos) noexcept;

// Keeps the index of `items` right after the item at `pos` was appended.
template <class T>
void Appended(CMXList& items, __MXUINT_POSITION* pos) noexcept {
  if (CMXList::Internal::Attached(items) != nullptr) IndexAppended<T>(items, pos);
}

// Keeps the index of `items` right before the item at `pos` is unlinked.
template <class T>
void Unlinking(CMXList& items, __MXUINT_POSITION* pos) noexcept {
  if (CMXList::Internal::Attached(items) != nullptr) IndexUnlinking<T>(items, pos);
}

// The head of an index, which records its size.
struct IndexHead : CMXList::Internal::Attachment {
  std::size_t bytes;
};

// The bytes the index of `items` takes; 0 when it has none (for the tests:
// inline, so that they need none of the library's internal symbols).
inline std::size_t IndexBytes(const CMXList& items) noexcept {
  // The only attachment of a container's list is its name index.
  const auto* head = static_cast<const IndexHead*>(CMXList::Internal::Attached(items));
  return head != nullptr ? head->bytes : 0;
}

}  // namespace MorvexUNIT::config

#endif  // MXUNIT_SRC_CONFIG_INDEX_H_
