// CMXTree: the link accessors, membership tests, searches, the filtered
// depth-first walk, dragging and reordering among siblings.
#include "tree/walk.h"

namespace MorvexUNIT {

using tree::Admits;
using tree::PreOrderNext;
using tree::Promises;
using tree::SameText;

CMXTree* CMXTree::GetHeadNode() const {
  const CMXTree* node = this;
  while (node->m_prev != nullptr) node = node->m_prev;
  return const_cast<CMXTree*>(node);
}

CMXTree* CMXTree::GetTailNode() const {
  const CMXTree* node = this;
  while (node->m_next != nullptr) node = node->m_next;
  return const_cast<CMXTree*>(node);
}

CMXTree* CMXTree::GetInstanceNode() {
  CMXTree* node = this;
  while (node->m_parent != nullptr) node = node->m_parent;
  return node;
}

int CMXTree::QueryPNode(CMXTree* const node) {
  for (CMXTree* ancestor = m_parent; ancestor != nullptr; ancestor = ancestor->m_parent) {
    if (ancestor == node) return 1;
  }
  return 0;
}

int CMXTree::RecurGetNode(CMXTree* root, CMXTree* node) {
  return root != nullptr && node != nullptr && node->QueryPNode(root) != 0 ? 0 : -1;
}

int CMXTree::IsHasNode(CMXTree* const node) { return node != nullptr && node->QueryPNode(this) != 0 ? 1 : 0; }

CMXTree* CMXTree::IsHasNode(CMXNode* const payload, unsigned int kind) {
  for (CMXTree* node = m_child; node != nullptr; node = PreOrderNext(this, node, Promises(node, kind))) {
    if (Admits(node, kind) && node->m_payload == payload) return node;
  }
  return nullptr;
}

CMXTree* CMXTree::IsHasNode(const MXWCHAR* text, unsigned int kind, TextCompare cmp) {
  if (text == nullptr || *text == 0) return nullptr;
  for (CMXTree* node = m_child; node != nullptr; node = PreOrderNext(this, node, Promises(node, kind))) {
    const MXWCHAR* own = node->GetUuid();
    if (own == nullptr) continue;
    const bool same = cmp != nullptr ? cmp(own, text) == 0 : SameText(own, text);
    if (same && Admits(node, kind)) return node;
  }
  return nullptr;
}

CMXTree* CMXTree::GetNextNode(CMXTree* start, unsigned int mask, unsigned int kind) const {
  // A walk filtered on visibility enters only nodes that are visible and expanded.
  constexpr int kOpen = MXFLAG_VISIBLE | MXFLAG_EXPANDED;
  const unsigned int k = kind & MXKIND_ALL;
  const auto matches = [mask, k](const CMXTree* n) {
    return (mask == 0 || (mask & static_cast<unsigned int>(n->m_flags)) != 0) && Admits(n, k);
  };
  const auto enters = [mask, k](const CMXTree* n) {
    if (n->m_child == nullptr) return false;
    if ((mask & MXFLAG_VISIBLE) != 0 && (n->m_flags & kOpen) != kOpen) return false;
    return Promises(n, k);
  };
  // The first match below `n`, the walk bounded by `n`.
  const auto below = [&matches, &enters](CMXTree* n) -> CMXTree* {
    if (!enters(n)) return nullptr;
    for (CMXTree* x = n->m_child; x != nullptr; x = PreOrderNext(n, x, enters(x))) {
      if (matches(x)) return x;
    }
    return nullptr;
  };

  CMXTree* current = start;
  if (current == nullptr) {
    current = m_child;
    if (current == nullptr) return nullptr;
    if (matches(current)) return current;
  }
  if (CMXTree* found = below(current)) return found;
  for (;;) {
    for (CMXTree* sibling = current->m_next; sibling != nullptr; sibling = sibling->m_next) {
      if (matches(sibling)) return sibling;
      if (CMXTree* found = below(sibling)) return found;
    }
    current = current->m_parent;
    if (current == nullptr || current == this) return nullptr;
  }
}

int CMXTree::DragNode(CMXTree* node, CMXTree* target, bool any) {
  if (node == nullptr || target == nullptr || node == target) return -1;
  const bool leaf = !node->IsRoot();
  if (leaf) {
    if (!target->IsRoot() && target->m_parent == node->m_parent) return -2;
    if (target->IsRoot() && target == node->m_parent) return -2;
  }
  if (!any && !leaf) return -3;
  CMXTree* destination = target->IsRoot() ? target : target->m_parent;
  if (destination != nullptr && (destination == node || destination->QueryPNode(node) != 0)) return -1;
  CMXTree* oldParent = node->m_parent;
  if (destination == nullptr && oldParent == nullptr) return -1;
  Unlink(node);
  if (destination == nullptr) {
    if (node->m_payload != nullptr) oldParent->AttachNode(node, nullptr, nullptr, 1);
    return -1;
  }
  if (node->m_payload != nullptr) destination->AttachNode(node, nullptr, nullptr, 1);
  return 0;
}

int CMXTree::SetSliblingNodeOrder(CMXTree* const node, unsigned int position) {
  if (node == nullptr || node->m_payload == nullptr || node->m_parent == nullptr || node->m_parent != m_parent) {
    return -1;
  }
  const MXWCHAR* key = node->GetUuid();
  if (key == nullptr) return -1;
  CMXTree* parent = node->m_parent;
  enum { kBefore, kPassed, kInPlace } state = kBefore;
  int count = 0;
  CMXTree* ref = nullptr;
  for (CMXTree* sibling = parent->m_child; sibling != nullptr; sibling = sibling->m_next) {
    const bool same = sibling->m_payload != nullptr && SameText(sibling->GetUuid(), key);
    if (same) state = kPassed;
    ++count;
    if (static_cast<unsigned int>(count) == position) {
      if (same) state = kInPlace;
      ref = sibling;
      break;
    }
  }
  if (state == kInPlace) return count;
  Unlink(node);
  if (ref != nullptr && state == kBefore) {
    InsertFront(node, ref);
  } else if (ref != nullptr) {
    InsertBack(node, ref);
  } else if (parent->m_lastChild != nullptr) {
    InsertBack(node, parent->m_lastChild);
  } else {
    node->m_parent = parent;
    node->m_level = static_cast<unsigned short>(parent->m_level + 1);
    parent->AdoptChain(node, node);
  }
  int dn = 0;
  int dr = 0;
  tree::WeightOf(node, dn, dr);
  parent->Adopted(node, node, dn, dr);
  return count;
}

}  // namespace MorvexUNIT
