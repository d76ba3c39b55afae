// CMXTree: the link accessors, membership tests, searches, the filtered
// depth-first walk, dragging, reordering among siblings and sorting.
#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>

#include "tree/walk.h"

namespace MorvexUNIT {

namespace {

// A child beside its payload, so that a comparison reaches the payload
// without a visit to the node.
struct SortEntry {
  CMXNode* payload;
  CMXTree* node;
};

// Sorts `count` entries stably and returns where they ended: `entries` or
// `scratch`, which holds as many. Runs of kRun are sorted by insertion, then
// merged pairwise; a pair already in order is only copied. `before(later,
// earlier)` is asked only with its first argument the entry that came later.
template <typename Before>
SortEntry* SortEntries(SortEntry* entries, SortEntry* scratch, std::size_t count, const Before& before) {
  constexpr std::size_t kRun = 16;
  for (std::size_t start = 0; start < count; start += kRun) {
    const std::size_t end = std::min(start + kRun, count);
    for (std::size_t i = start + 1; i < end; ++i) {
      const SortEntry entry = entries[i];
      std::size_t j = i;
      for (; j > start && before(entry.payload, entries[j - 1].payload); --j) entries[j] = entries[j - 1];
      entries[j] = entry;
    }
  }
  SortEntry* from = entries;
  SortEntry* to = scratch;
  for (std::size_t width = kRun; width < count; width *= 2) {
    for (std::size_t left = 0; left < count; left += 2 * width) {
      const std::size_t middle = std::min(left + width, count);
      const std::size_t right = std::min(left + 2 * width, count);
      if (middle == right || !before(from[middle].payload, from[middle - 1].payload)) {
        std::copy(from + left, from + right, to + left);
        continue;
      }
      std::size_t i = left;
      std::size_t j = middle;
      std::size_t out = left;
      while (i < middle && j < right) {
        // The payloads the next comparison may need, on their way while this
        // one runs: the comparisons, not the links, bound a large sort.
        if (i + 1 < middle) __builtin_prefetch(from[i + 1].payload);
        if (j + 1 < right) __builtin_prefetch(from[j + 1].payload);
        to[out++] = before(from[j].payload, from[i].payload) ? from[j++] : from[i++];
      }
      out = static_cast<std::size_t>(std::copy(from + i, from + middle, to + out) - to);
      std::copy(from + j, from + right, to + out);
    }
    std::swap(from, to);
  }
  return from;
}

}  // namespace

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

// GetNextNode is defined in the header; taking its address here makes the
// library emit its definition, which MXUNIT_TREE_EXPORTED_INLINE exports.
[[gnu::used]] CMXTree* (CMXTree::*const kExportedGetNextNode)(CMXTree*, unsigned int,
                                                              unsigned int) const = &CMXTree::GetNextNode;

// One loop through the subtree in pre-order: from the current node it enters
// the node's children when the filters allow, else moves on to the next
// sibling of the node or of its nearest ancestor that has one, and returns the
// first node that matches.
CMXTree* CMXTree::NextInWalk(CMXTree* start, unsigned int mask, unsigned int kind) const {
  // A walk filtered on visibility enters only nodes that are visible and expanded.
  constexpr int kOpen = MXFLAG_VISIBLE | MXFLAG_EXPANDED;
  const unsigned int k = kind & MXKIND_ALL;
  if (k == 0) return nullptr;  // admits no node
  const int open = (mask & MXFLAG_VISIBLE) != 0 ? kOpen : 0;
  CMXTree* n = start;
  if (n == nullptr) {
    n = m_child;
    if (n == nullptr) return nullptr;
    if ((mask == 0 || (mask & static_cast<unsigned int>(n->m_flags)) != 0) && Admits(n, k)) return n;
  }
  for (;;) {
    if (n->m_child != nullptr && (n->m_flags & open) == open && Promises(n, k)) {
      n = n->m_child;
    } else {
      while (n->m_next == nullptr) {
        n = n->m_parent;
        if (n == nullptr || n == this) return nullptr;
      }
      n = n->m_next;
    }
    if ((mask == 0 || (mask & static_cast<unsigned int>(n->m_flags)) != 0) && Admits(n, k)) return n;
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

// The children are sorted as an array of entries when there is memory for
// two of them per child, else by a merge sort of the sibling chain through
// the next-sibling links, as std::list::sort does it: runs of 2^i children
// wait in bins[i], each later than the runs in the bins above it. Every merge
// takes from the later run only what sorts strictly before the earlier run's
// head, so both sorts are stable and compare as sorted insertion does, later
// child first.
void CMXTree::SortOwnChildren(NodeCompare cmp) {
  if (m_child == nullptr || m_child->m_next == nullptr) return;
  const auto sortsBefore = [cmp](CMXNode* later, CMXNode* earlier) {
    return (cmp != nullptr ? cmp(later, earlier) : later->Compare(earlier)) < 0;
  };
  const auto before = [&sortsBefore](const CMXTree* later, const CMXTree* earlier) {
    return sortsBefore(later->m_payload, earlier->m_payload);
  };
  const auto merge = [&before](CMXTree* earlier, CMXTree* later) {
    CMXTree* head = nullptr;
    CMXTree** tail = &head;
    while (earlier != nullptr && later != nullptr) {
      CMXTree*& taken = before(later, earlier) ? later : earlier;
      *tail = taken;
      tail = &taken->m_next;
      taken = taken->m_next;
    }
    *tail = earlier != nullptr ? earlier : later;
    return head;
  };

  // Children without a payload cannot be compared. Each waits in `bare`, in
  // order, its previous-sibling link naming the child it will follow: the
  // last of the highest-sorting children before it, or null for the front.
  CMXTree* sortable = m_child;
  CMXTree* bare = nullptr;
  bool anyBare = false;
  for (const CMXTree* c = m_child; c != nullptr && !anyBare; c = c->m_next) anyBare = c->m_payload == nullptr;
  if (anyBare) {
    CMXTree** sortableTail = &sortable;
    CMXTree** bareTail = &bare;
    CMXTree* highest = nullptr;
    for (CMXTree* c = m_child; c != nullptr; c = c->m_next) {
      if (c->m_payload == nullptr) {
        c->m_prev = highest;
        *bareTail = c;
        bareTail = &c->m_next;
      } else {
        if (highest == nullptr || !before(c, highest)) highest = c;
        *sortableTail = c;
        sortableTail = &c->m_next;
      }
    }
    *sortableTail = nullptr;
    *bareTail = nullptr;
  }

  std::size_t count = 0;
  for (const CMXTree* c = sortable; c != nullptr; c = c->m_next) ++count;
  CMXTree* sorted = nullptr;
  if (count < 2) {
    sorted = sortable;
  } else if (std::unique_ptr<SortEntry[]> entries{new (std::nothrow) SortEntry[2 * count]}) {
    std::size_t i = 0;
    for (CMXTree* c = sortable; c != nullptr; c = c->m_next) entries[i++] = SortEntry{c->m_payload, c};
    const SortEntry* order = SortEntries(entries.get(), entries.get() + count, count, sortsBefore);
    for (i = count; i-- > 0;) {
      order[i].node->m_next = sorted;
      sorted = order[i].node;
    }
  } else {
    constexpr int kBins = 64;  // runs of up to 2^63 children
    CMXTree* bins[kBins] = {};
    int used = 0;
    for (CMXTree* c = sortable; c != nullptr;) {
      CMXTree* run = c;
      c = c->m_next;
      run->m_next = nullptr;
      int i = 0;
      for (; bins[i] != nullptr && i + 1 < kBins; ++i) {
        run = merge(bins[i], run);
        bins[i] = nullptr;
      }
      bins[i] = bins[i] != nullptr ? merge(bins[i], run) : run;
      if (i >= used) used = i + 1;
    }
    for (int i = 0; i < used; ++i) {
      if (bins[i] != nullptr) sorted = sorted != nullptr ? merge(bins[i], sorted) : bins[i];
    }
  }

  // Previous-sibling links, the first and the last child.
  m_child = sorted;
  m_lastChild = nullptr;
  for (CMXTree* c = sorted; c != nullptr; c = c->m_next) {
    c->m_prev = m_lastChild;
    m_lastChild = c;
  }
  // Each child without a payload goes after the child it follows, after the
  // ones before it that follow the same child.
  CMXTree* lastPlaced = nullptr;
  const CMXTree* lastFollowed = nullptr;
  for (CMXTree* c = bare; c != nullptr;) {
    CMXTree* next = c->m_next;
    CMXTree* followed = c->m_prev;
    CMXTree* after = lastPlaced != nullptr && followed == lastFollowed ? lastPlaced : followed;
    CMXTree* following = after != nullptr ? after->m_next : m_child;
    c->m_prev = after;
    c->m_next = following;
    if (after != nullptr) {
      after->m_next = c;
    } else {
      m_child = c;
    }
    if (following != nullptr) {
      following->m_prev = c;
    } else {
      m_lastChild = c;
    }
    lastPlaced = c;
    lastFollowed = followed;
    c = next;
  }
}

void CMXTree::SortChildren(int depth, NodeCompare cmp) {
  if (depth != MXSORT_ALL_LEVELS) {
    SortOwnChildren(cmp);
    if (m_child != nullptr) OnCommandItem(CMXNode::MXCMD_CHILDREN_SORTED, nullptr);
    return;
  }
  // Pre-order, each node's children sorted on the way down and the node
  // announced on the way up.
  CMXTree* node = this;
  for (;;) {
    node->SortOwnChildren(cmp);
    if (node->m_child != nullptr) {
      node = node->m_child;
      continue;
    }
    while (node != this && node->m_next == nullptr) {
      node = node->m_parent;
      node->OnCommandItem(CMXNode::MXCMD_CHILDREN_SORTED, nullptr);
    }
    if (node == this) return;
    node = node->m_next;
  }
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
