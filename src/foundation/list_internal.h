// The library's own access to CMXList: elements whose nodes live in a load's
// storage rather than on the heap. Internal to the library.
#ifndef MXUNIT_SRC_FOUNDATION_LIST_INTERNAL_H_
#define MXUNIT_SRC_FOUNDATION_LIST_INTERNAL_H_

#include <cstddef>

#include "mxunit/object.h"

namespace MorvexUNIT {

struct CMXList::Internal {
  // The size of a node (three pointers) and the alignment it needs.
  static constexpr std::size_t kNodeSize = 3 * sizeof(void*);
  static constexpr std::size_t kNodeAlign = alignof(void*);

  // Appends `data` in a node built in `block` (kNodeSize bytes, kNodeAlign
  // aligned), a block of a load's storage (foundation::Storage): the list frees
  // it there when the element is removed or the list freed. Returns the new
  // index, or -1 when the list cannot take the element (the block is then
  // not used and stays the caller's).
  static int AppendStored(CMXList& list, void* data, void* block);
};

}  // namespace MorvexUNIT

#endif  // MXUNIT_SRC_FOUNDATION_LIST_INTERNAL_H_
