// CMXList: a doubly linked list of untyped pointers with index and position
// access. A position is the address of a node.
#include <new>

#include "mxunit/object.h"

namespace MorvexUNIT {

struct CMXList::Node {
  Node* prev;
  Node* next;
  void* data;
};

// Positions are node addresses: these two are the only translations.
CMXList::Node* CMXList::FromPosition(__MXUINT_POSITION* pos) { return reinterpret_cast<Node*>(pos); }
__MXUINT_POSITION* CMXList::ToPosition(Node* node) { return reinterpret_cast<__MXUINT_POSITION*>(node); }

CMXList::CMXList() : m_count(0), m_first(nullptr), m_last(nullptr) {}

CMXList::CMXList(const CMXList& other) = default;

CMXList& CMXList::operator=(const CMXList& other) = default;

CMXList::~CMXList() = default;

int CMXList::push_back(void* data) { return add(data, nullptr); }

int CMXList::add(void* data, __MXUINT_POSITION* pos) {
  if (m_count == 0) {
    Node* node = new (std::nothrow) Node{nullptr, nullptr, data};
    if (node == nullptr) return -1;
    m_first = m_last = node;
    m_count = 1;
    return 0;
  }
  if (pos != nullptr) {
    Node* before = FromPosition(pos);
    Node* node = new (std::nothrow) Node{before->prev, before, data};
    if (node == nullptr) return -1;
    if (before->prev != nullptr) before->prev->next = node;
    before->prev = node;
    if (before == m_first) m_first = node;
    return m_count++;
  }
  if (m_count < 0 || m_last == nullptr) return -1;
  Node* node = new (std::nothrow) Node{m_last, nullptr, data};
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
  return pos != nullptr ? ToPosition(FromPosition(pos)->prev) : nullptr;
}

void* CMXList::unlink(Node* node) {
  if (node->prev != nullptr) node->prev->next = node->next;
  if (node->next != nullptr) node->next->prev = node->prev;
  if (node == m_first) m_first = node->next;
  if (node == m_last) m_last = node->prev;
  void* data = node->data;
  delete node;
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
      delete node;
      node = next;
    }
  }
  m_count = 0;
  m_first = m_last = nullptr;
}

}  // namespace MorvexUNIT
