// Internal helpers of the tree model: the weight rule, the loop that steps through a subtree in
// depth-first pre-order without recursion, the kind filters and the exact
// comparison of identifying texts.
#ifndef MXUNIT_SRC_TREE_WALK_H_
#define MXUNIT_SRC_TREE_WALK_H_

#include "mxunit/tree.h"

namespace MorvexUNIT::tree {

// The node after `n` in pre-order within the subtree of `top` (which itself
// is never returned), entering n's children only when `enter` is true; null
// when the subtree is done. Moves up through parent links.
inline CMXTree* PreOrderNext(const CMXTree* top, CMXTree* n, bool enter) {
  if (enter && n->GetChildNode() != nullptr) return n->GetChildNode();
  while (n != top) {
    if (n->GetNextNode() != nullptr) return n->GetNextNode();
    n = n->GetParentNode();
    if (n == nullptr) return nullptr;
  }
  return nullptr;
}

// The weight `node` adds to its parent's counts: a leaf without children
// weighs (1, 0), a group its counts + 1 each, a leaf with children its node
// count + 1 and its root count.
inline void WeightOf(const CMXTree* node, int& dn, int& dr) {
  if (node->IsRoot()) {
    dn = node->GetNodeCounts() + 1;
    dr = node->GetRootCounts() + 1;
  } else if (node->IsHasChilds()) {
    dn = node->GetNodeCounts() + 1;
    dr = node->GetRootCounts();
  } else {
    dn = 1;
    dr = 0;
  }
}

// Groups, leaves, every node (CMXTree::enKind); anything else: none.
inline bool Admits(const CMXTree* n, unsigned int kind) {
  switch (kind) {
    case CMXTree::MXKIND_GROUP:
      return n->IsRoot();
    case CMXTree::MXKIND_LEAF:
      return !n->IsRoot();
    case CMXTree::MXKIND_ALL:
      return true;
    default:
      return false;
  }
}

// Whether a search for `kind` may look below `n`: not into a subtree without
// groups or without leaves.
inline bool Promises(const CMXTree* n, unsigned int kind) {
  if (kind == CMXTree::MXKIND_GROUP) return n->GetRootCounts() >= 1;
  if (kind == CMXTree::MXKIND_LEAF) return n->GetNodeCounts() - n->GetRootCounts() >= 1;
  return true;
}

// Exact comparison of two NUL-terminated texts, code unit by code unit; a
// null text equals nothing.
inline bool SameText(const MXWCHAR* a, const MXWCHAR* b) {
  if (a == nullptr || b == nullptr) return false;
  while (*a != 0 && *a == *b) ++a, ++b;
  return *a == *b;
}

}  // namespace MorvexUNIT::tree

#endif  // MXUNIT_SRC_TREE_WALK_H_
