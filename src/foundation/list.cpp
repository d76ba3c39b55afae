// CMXList: a doubly linked list of untyped pointers with index and position
// access. A position is the address of a node.
//
// A node comes from the heap or, for the documents the configuration reader
// builds, from a load's storage; the first node's back link carries the
// list's attachment (foundation/list_internal.h). Only the accessors of
// CMXList::Node read or write those links, and only PrevOf reads a previous
// node, so that the first node's link is never taken for one.
#include <new>

#include "foundation/list_internal.h"
#include "foundation/storage.h"

namespace MorvexUNIT {

namespace {

using Node = CMXList::Internal::Node;

// A heap node; null when it cannot be allocated.
Node* NewNode(Node* prev, Node* next, void* data) {
  return new (std::nothrow) Node{reinterpret_cast<std::uintptr_t>(prev), next, data};
}

// Frees a node wherever it came from.
void DestroyNode(Node* node) {
  if (node->Stored()) {
    node->~Node();
    foundation::Storage::Free(node, sizeof(Node));
  } else {
    delete node;
  }
}

// The attachment bits of a first node's link (the stored tag left out).
std::uintptr_t AttachmentBits(const Node* first) { return first->link & ~Node::kStoredTag; }

}  // namespace

// Positions are node addresses: these two are the only translations.
CMXList::Node* CMXList::FromPosition(__MXUINT_POSITION* pos) { return reinterpret_cast<Node*>(pos); }
__MXUINT_POSITION* CMXList::ToPosition(Node* node) { return reinterpret_cast<__MXUINT_POSITION*>(node); }

void CMXList::Internal::Attach(CMXList& list, Attachment* attachment) noexcept {
  Attachment* old = Attached(list);
  if (old == attachment) return;
  if (list.m_first != nullptr) {
    list.m_first->link = reinterpret_cast<std::uintptr_t>(attachment) | (list.m_first->link & Node::kStoredTag);
  }
  if (old != nullptr) old->drop(old);
}

int CMXList::Internal::AppendStored(CMXList& list, void* data, void* block) {
  static_assert(sizeof(Node) == kNodeSize, "a node is three pointers");
  static_assert(alignof(Node) == kNodeAlign && alignof(Node) > Node::kStoredTag,
                "node addresses leave the tag bit free");
  if (list.m_count < 0 || (list.m_count > 0 && list.m_last == nullptr)) return -1;
  if (list.m_count == 0) {
    Node* node = new (block) Node{Node::kStoredTag, nullptr, data};
    list.m_first = node;
    list.m_last = node;
  } else {
    Node* node = new (block) Node{reinterpret_cast<std::uintptr_t>(list.m_last) | Node::kStoredTag, nullptr, data};
    list.m_last->next = node;
    list.m_last = node;
  }
  return list.m_count++;
}

CMXList::CMXList() : m_count(0), m_first(nullptr), m_last(nullptr) {}

CMXList::CMXList(const CMXList& other) = default;

CMXList& CMXList::operator=(const CMXList& other) = default;

CMXList::~CMXList() = default;

CMXList::Node* CMXList::PrevOf(Node* node) const { return node == m_first ? nullptr : node->Prev(); }

int CMXList::push_back(void* data) { return add(data, nullptr); }

int CMXList::add(void* data, __MXUINT_POSITION* pos) {
  if (m_count == 0) {
    Node* node = NewNode(nullptr, nullptr, data);
    if (node == nullptr) return -1;
    m_first = m_last = node;
    m_count = 1;
    return 0;
  }
  if (pos != nullptr) {
    Node* before = FromPosition(pos);
    Node* node = NewNode(PrevOf(before), before, data);
    if (node == nullptr) return -1;
    if (before == m_first) {
      // The new first node takes over the attachment.
      node->link = AttachmentBits(before);
      m_first = node;
    } else {
      before->Prev()->next = node;
    }
    before->SetPrev(node);
    return m_count++;
  }
  if (m_count < 0 || m_last == nullptr) return -1;
  Node* node = NewNode(m_last, nullptr, data);
  if (node == nullptr) return -1;
  m_last->next = node;
  m_last = node;
  return m_count++;
}

CMXList::Node* CMXList::nodeAt(int index) const {
  if (index < 0 || index >= m_count) return nullptr;
  Node* node = m_first;
  while (index-- > 0) node = node->next;
  return node;
}

__MXUINT_POSITION* CMXList::at(int index) { return ToPosition(nodeAt(index)); }

void* CMXList::get(int index) {
  Node* node = nodeAt(index);
  return node != nullptr ? node->data : nullptr;
}

void* CMXList::get(__MXUINT_POSITION* pos) { return pos != nullptr ? FromPosition(pos)->data : nullptr; }

__MXUINT_POSITION* CMXList::first() { return m_count < 1 ? nullptr : ToPosition(m_first); }

__MXUINT_POSITION* CMXList::last() { return m_count < 1 ? nullptr : ToPosition(m_last); }

__MXUINT_POSITION* CMXList::next(__MXUINT_POSITION* const pos) {
  return pos != nullptr ? ToPosition(FromPosition(pos)->next) : nullptr;
}

__MXUINT_POSITION* CMXList::prev(__MXUINT_POSITION* const pos) {
  return pos != nullptr ? ToPosition(PrevOf(FromPosition(pos))) : nullptr;
}

void* CMXList::unlink(Node* node) {
  Node* before = PrevOf(node);
  Node* after = node->next;
  if (node == m_first) {
    if (after != nullptr) {
      after->link = AttachmentBits(node) | (after->link & Node::kStoredTag);  // the attachment moves along
    } else {
      Internal::Attach(*this, nullptr);  // the list becomes empty
    }
    m_first = after;
  } else {
    before->next = after;
    if (after != nullptr) after->SetPrev(before);
  }
  if (node == m_last) m_last = before;
  void* data = node->data;
  DestroyNode(node);
  --m_count;
  return data;
}

void* CMXList::remove(int index) {
  Node* node = nodeAt(index);
  return node != nullptr ? unlink(node) : nullptr;
}

void* CMXList::remove(__MXUINT_POSITION* pos) { return pos != nullptr ? unlink(FromPosition(pos)) : nullptr; }

int CMXList::swap(__MXUINT_POSITION* a, __MXUINT_POSITION* b) {
  if (a == nullptr || b == nullptr || a == b) return -1;
  Node* x = FromPosition(a);
  Node* y = FromPosition(b);
  void* data = x->data;
  x->data = y->data;
  y->data = data;
  return 0;
}

int CMXList::size() const { return m_count; }

void CMXList::free(void (*release)(void*)) {
  foundation::Storage::Batch batch;
  Internal::Drain(*this, batch, [release](void* data, bool, foundation::Storage::Batch&) {
    if (release != nullptr) release(data);
  });
}

}  // namespace MorvexUNIT
