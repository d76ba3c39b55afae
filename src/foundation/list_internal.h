// The library's own access to CMXList: its nodes, elements whose nodes live
// in a load's storage rather than on the heap, the object a list can carry
// in its first node (the configuration containers keep their name index
// there), and emptying a list with the frees batched. Internal to the
// library.
//
// A node is three pointers. Its first one links to the previous node, and
// its lowest bit says whether the node lives in a load's storage (node
// addresses are pointer-aligned, so the bit is free). The first node has no
// previous node: there the link holds the list's attachment, or null.
#ifndef MXUNIT_SRC_FOUNDATION_LIST_INTERNAL_H_
#define MXUNIT_SRC_FOUNDATION_LIST_INTERNAL_H_

#include <cstddef>
#include <cstdint>

#include "foundation/storage.h"
#include "mxunit/object.h"

namespace MorvexUNIT {

struct CMXList::Node {
  static constexpr std::uintptr_t kStoredTag = 1;

  std::uintptr_t link;  // the previous node (the attachment in the first node), and kStoredTag
  Node* next;
  void* data;

  // The previous node; meaningful for every node but the first.
  Node* Prev() const { return reinterpret_cast<Node*>(link & ~kStoredTag); }
  void SetPrev(Node* node) { link = reinterpret_cast<std::uintptr_t>(node) | (link & kStoredTag); }
  bool Stored() const { return (link & kStoredTag) != 0; }
};

struct CMXList::Internal {
  using Node = CMXList::Node;

  // The size of a node (three pointers) and the alignment it needs.
  static constexpr std::size_t kNodeSize = 3 * sizeof(void*);
  static constexpr std::size_t kNodeAlign = alignof(void*);

  // An object that a list carries while it holds elements, in its first
  // node: it moves along when the first element goes, and the list drops it
  // (calls `drop`) when it becomes empty or is freed. Its address must leave
  // the lowest bit free (any allocation does).
  struct Attachment {
    void (*drop)(Attachment* self) noexcept;
  };

  // The attachment of `list`, or null.
  static Attachment* Attached(const CMXList& list) {
    return list.m_first != nullptr ? reinterpret_cast<Attachment*>(list.m_first->link & ~Node::kStoredTag) : nullptr;
  }

  // Gives a list that holds elements the attachment `attachment` (which may
  // be null), dropping the one it had.
  static void Attach(CMXList& list, Attachment* attachment) noexcept;

  // The data at a position that is not null.
  static void* Data(__MXUINT_POSITION* pos) { return reinterpret_cast<Node*>(pos)->data; }

  // The position after `pos` (not null); null after the last.
  static __MXUINT_POSITION* Next(__MXUINT_POSITION* pos) {
    return reinterpret_cast<__MXUINT_POSITION*>(reinterpret_cast<Node*>(pos)->next);
  }

  // Whether the node at `pos` (not null) lives in a load's storage, which
  // only AppendStored makes.
  static bool Stored(__MXUINT_POSITION* pos) { return reinterpret_cast<Node*>(pos)->Stored(); }

  // Appends `data` in a node built in `block` (kNodeSize bytes, kNodeAlign
  // aligned), a block of a load's storage (foundation::Storage): the list frees
  // it there when the element is removed or the list freed. Returns the new
  // index, or -1 when the list cannot take the element (the block is then
  // not used and stays the caller's).
  static int AppendStored(CMXList& list, void* data, void* block);

  // Empties the list as `free` does, first to last, calling
  // `release(data, stored, batch)` for each element whose data is not null
  // (`stored`: its node lives in a load's storage, see Stored). Nodes of a
  // load's storage are freed through `batch`.
  template <class Release>
  static void Drain(CMXList& list, foundation::Storage::Batch& batch, Release release) {
    DropAttachment(list);
    Node* node = list.m_count > 0 ? list.m_first : nullptr;
    list.m_count = 0;
    list.m_first = list.m_last = nullptr;
    FreeChain(node, batch, release);
  }

  // As Drain, for a list that goes away with its owner without being used
  // again: its own fields are read and left as they were, so that taking a
  // loaded document apart writes to none of the objects it frees.
  template <class Release>
  static void Dismantle(const CMXList& list, foundation::Storage::Batch& batch, Release release) {
    if (Attachment* attachment = Attached(list)) attachment->drop(attachment);
    FreeChain(list.m_count > 0 ? list.m_first : nullptr, batch, release);
  }

 private:
  static void DropAttachment(CMXList& list) noexcept { Attach(list, nullptr); }

  template <class Release>
  static void FreeChain(Node* node, foundation::Storage::Batch& batch, Release& release) {
    while (node != nullptr) {
      Node* next = node->next;
      const bool stored = node->Stored();
      if (node->data != nullptr) release(node->data, stored, batch);
      if (stored) {
        batch.Free(node, sizeof(Node));
      } else {
        delete node;
      }
      node = next;
    }
  }
};

}  // namespace MorvexUNIT

#endif  // MXUNIT_SRC_FOUNDATION_LIST_INTERNAL_H_
