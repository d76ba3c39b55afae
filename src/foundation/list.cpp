// CMXList: a doubly linked list of untyped pointers with index and position
// access. A position is the address of a node.
//
// A node comes from the heap or, for the documents the configuration reader
// builds, from a load's storage; the lowest bit of its link to the previous
// node says which (node addresses are pointer-aligned, so the bit is free).
// Only the accessors below read or write that link.
#include <cstdint>
#include <new>

#include "foundation/list_internal.h"
#include "foundation/storage.h"

namespace MorvexUNIT {

namespace {

constexpr std::uintptr_t kStoredTag = 1;

}  // namespace

struct CMXList::Node {
  std::uintptr_t prevAndTag;  // the previous node, and kStoredTag for a node in a load's storage
  Node* next;
  void* data;

  Node* Prev() const { return reinterpret_cast<Node*>(prevAndTag & ~kStoredTag); }
  void SetPrev(Node* node) { prevAndTag = reinterpret_cast<std::uintptr_t>(node) | (prevAndTag & kStoredTag); }
  bool Stored() const { return (prevAndTag & kStoredTag) != 0; }

  // A heap node; null when it cannot be allocated.
  static Node* New(Node* prev, Node* next, void* data) {
    return new (std::nothrow) Node{reinterpret_cast<std::uintptr_t>(prev), next, data};
  }

  // Frees a node wherever it came from.
  static void Destroy(Node* node) {
    if (node->Stored()) {
      node->~Node();
      foundation::Storage::Free(node);
    } else {
      delete node;
    }
  }
};

// Positions are node addresses: these two are the only translations.
CMXList::Node* CMXList::FromPosition(__MXUINT_POSITION* pos) { return reinterpret_cast<Node*>(pos); }
__MXUINT_POSITION* CMXList::ToPosition(Node* node) { return reinterpret_cast<__MXUINT_POSITION*>(node); }

int CMXList::Internal::AppendStored(CMXList& list, void* data, void* block) {
  static_assert(sizeof(Node) == kNodeSize, "a node is three pointers");
  static_assert(alignof(Node) == kNodeAlign && alignof(Node) > kStoredTag, "node addresses leave the tag bit free");
  if (list.m_count < 0 || (list.m_count > 0 && list.m_last == nullptr)) return -1;
  Node* node = new (block) Node{reinterpret_cast<std::uintptr_t>(list.m_last) | kStoredTag, nullptr, data};
  if (list.m_count == 0) {
    list.m_first = node;
  } else {
    list.m_last->next = node;
  }
  list.m_last = node;
  return list.m_count++;
}

CMXList::CMXList() : m_count(0), m_first(nullptr), m_last(nullptr) {}

CMXList::CMXList(const CMXList& other) = default;

CMXList& CMXList::operator=(const CMXList& other) = default;

CMXList::~CMXList() = default;

int CMXList::push_back(void* data) { return add(data, nullptr); }

int CMXList::add(void* data, __MXUINT_POSITION* pos) {
  if (m_count == 0) {
    Node* node = Node::New(nullptr, nullptr, data);
    if (node == nullptr) return -1;
    m_first = m_last = node;
    m_count = 1;
    return 0;
  }
  if (pos != nullptr) {
    Node* before = FromPosition(pos);
    Node* node = Node::New(before->Prev(), before, data);
    if (node == nullptr) return -1;
    if (before->Prev() != nullptr) before->Prev()->next = node;
    before->SetPrev(node);
    if (before == m_first) m_first = node;
    return m_count++;
  }
  if (m_count < 0 || m_last == nullptr) return -1;
  Node* node = Node::New(m_last, nullptr, data);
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
  return pos != nullptr ? ToPosition(FromPosition(pos)->Prev()) : nullptr;
}

void* CMXList::unlink(Node* node) {
  Node* before = node->Prev();
  if (before != nullptr) before->next = node->next;
  if (node->next != nullptr) node->next->SetPrev(before);
  if (node == m_first) m_first = node->next;
  if (node == m_last) m_last = before;
  void* data = node->data;
  Node::Destroy(node);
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
  if (m_count > 0) {
    Node* node = m_first;
    while (node != nullptr) {
      Node* next = node->next;
      if (node->data != nullptr && release != nullptr) release(node->data);
      Node::Destroy(node);
      node = next;
    }
  }
  m_count = 0;
  m_first = m_last = nullptr;
}

}  // namespace MorvexUNIT
