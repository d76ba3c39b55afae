// CMXTree: construction and destruction, the link primitives, insertion,
// removal and attachment, and the bookkeeping of weights, levels, child
// counts and check counts that every structural change goes through.
#include <new>
#include <vector>

#include "tree/walk.h"

namespace MorvexUNIT {

namespace {

// Keeps nodes linked by parent, child and sibling pointers, along with subtree totals, levels and
// check counts. An insertion links the node first; Adopted then announces it through OnCommandItem
// and adds its totals to the ancestors. Unlink works the other way round: it subtracts and
// announces while the parent link still stands, and cuts the links last. NotifyReflect carries
// check changes upwards for as long as they flip a parent. Deleting a node also deletes the
// siblings after it, so a node must be cut from its chain before it is deleted alone.
CMXTree* ChainTail(CMXTree* node) {
  while (node->GetNextNode() != nullptr) node = node->GetNextNode();
  return node;
}

}  // namespace

// A new node starts at level 0xFFFF so that its children come out at level 0: 0xFFFF + 1 is
// 0x10000, which the cast to unsigned short cuts to 0.
CMXTree::CMXTree(CMXNode* payload, unsigned int flags)
    : m_parent(nullptr),
      m_child(nullptr),
      m_next(nullptr),
      m_prev(nullptr),
      m_nodeCount(0),
      m_rootCount(0),
      m_level(0xFFFF),
      m_flags(static_cast<int>(flags)),
      m_checkCount(0),
      m_childCount(0),
      m_payload(payload),
      m_userData(nullptr),
      m_release(nullptr),
      m_attribute(nullptr),
      m_lastChild(nullptr) {}

CMXTree::~CMXTree() {
  // The payload is told first, while the user data and the attribute are still in place.
  if (m_payload != nullptr) m_payload->OnCommandItem(this, CMXNode::MXCMD_DESTROYING, nullptr);
  if (m_userData != nullptr && m_release != nullptr) {
    m_release(m_userData);
    m_userData = nullptr;
  }
  if (m_attribute != nullptr) {
    m_attribute->Release();
    m_attribute = nullptr;
  }
  if (m_payload != nullptr) {
    static_cast<IMXAttribute*>(m_payload)->Release();
    m_payload = nullptr;
  }
  // m_payload is null by now, so OnCommandItem returns early for this node and its children's
  // removal is not announced to the payload.
  RemoveAllChild();
  for (CMXTree* sibling = m_next; sibling != nullptr;) {
    CMXTree* following = sibling->m_next;
    // Cut before the delete, or the sibling's own destructor would delete the rest of the chain,
    // recursing once per sibling.
    sibling->m_next = nullptr;
    delete sibling;
    sibling = following;
  }
  m_next = nullptr;
  m_parent = nullptr;
  m_prev = nullptr;
}

bool CMXTree::IsRoot() const { return m_payload == nullptr || (m_payload->GetType() & CMXNode::MXNODE_GROUP) != 0; }

// ---- Links ----

void CMXTree::InsertBack(CMXTree* node, CMXTree* ref) {
  if (node == nullptr || ref == nullptr) return;
  // The node may head a whole chain: putting X-Y behind A in A-B gives A-X-Y-B.
  CMXTree* tail = ChainTail(node);
  CMXTree* following = ref->m_next;
  node->m_prev = ref;
  ref->m_next = node;
  tail->m_next = following;
  if (following != nullptr) {
    following->m_prev = tail;
  } else if (ref->m_parent != nullptr) {
    ref->m_parent->m_lastChild = tail;
  }
  // Only the head gets its parent and level here; for a longer chain, AttachNode has set them on
  // every node beforehand.
  node->m_parent = ref->m_parent;
  node->m_level = ref->m_level;
}

void CMXTree::InsertFront(CMXTree* node, CMXTree* ref) {
  if (node == nullptr || ref == nullptr) return;
  CMXTree* tail = ChainTail(node);
  CMXTree* preceding = ref->m_prev;
  node->m_prev = preceding;
  if (preceding != nullptr) preceding->m_next = node;
  tail->m_next = ref;
  ref->m_prev = tail;
  // Only the first-child pointer can change: `ref` stays behind the new nodes, so m_lastChild
  // remains right.
  if (ref->m_parent != nullptr && ref->m_parent->m_child == ref) ref->m_parent->m_child = node;
  node->m_parent = ref->m_parent;
  node->m_level = ref->m_level;
}

// Cuts the node out with its subtree still attached. Totals are not touched, so they must be
// settled before the call, while m_parent is still set.
void CMXTree::DeleteLink(CMXTree* node) {
  if (node == nullptr) return;
  if (node->m_prev != nullptr) node->m_prev->m_next = node->m_next;
  if (node->m_next != nullptr) node->m_next->m_prev = node->m_prev;
  if (CMXTree* parent = node->m_parent) {
    if (parent->m_child == node) parent->m_child = node->m_next;
    if (parent->m_lastChild == node) parent->m_lastChild = node->m_prev;
  }
  node->m_parent = nullptr;
  node->m_prev = nullptr;
  node->m_next = nullptr;
  node->m_level = 0;
}

// For an empty child list only. The node total restarts at 0, and Adopted adds the chain's weight
// afterwards.
void CMXTree::AdoptChain(CMXTree* node, CMXTree* tail) {
  m_nodeCount = 0;
  m_child = node;
  m_lastChild = tail;
  node->m_prev = nullptr;
}

// ---- Counts and levels ----

void CMXTree::Counts(int dn, int dr) {
  m_nodeCount += dn;
  // A total that falls to zero takes the child links with it, so a caller still walking the
  // children must hold its own pointer to the next one.
  if (m_nodeCount <= 0) {
    m_nodeCount = 0;
    m_child = nullptr;
    m_lastChild = nullptr;
  }
  m_rootCount += dr;
  if (m_rootCount < 0) m_rootCount = 0;
}

void CMXTree::ModifyCounts(int dn, int dr) {
  for (CMXTree* node = this; node != nullptr; node = node->m_parent) node->Counts(dn, dr);
}

void CMXTree::ModifyCounts(CMXTree* node, int adding) {
  // The change starts at the parent of `node`, not at this node; a node without a parent has
  // nobody to tell.
  if (node == nullptr || node->m_parent == nullptr) return;
  int dn = 0;
  int dr = 0;
  tree::WeightOf(node, dn, dr);
  if (adding != 0) {
    node->m_parent->ModifyCounts(dn, dr);
  } else {
    node->m_parent->ModifyCounts(-dn, -dr);
  }
}

// Adds to `dn` and `dr` without clearing them, so the caller starts both at 0.
void CMXTree::ModifySiblingAndStatCount(CMXTree* node, int level, CMXTree* const parent, int& dn, int& dr) {
  for (; node != nullptr; node = node->m_next) {
    node->m_parent = parent;
    node->m_level = static_cast<unsigned short>(level);
    node->ModifyChildLevel();
    int n = 0;
    int r = 0;
    tree::WeightOf(node, n, r);
    dn += n;
    dr += r;
  }
}

void CMXTree::SetLevel(unsigned short level) {
  m_level = level;
  ModifyChildLevel();
}

void CMXTree::ModifyChildLevel() {
  // Relies on parents being visited before their children: each level is built from one that is
  // already up to date.
  for (CMXTree* node = m_child; node != nullptr; node = tree::PreOrderNext(this, node, true)) {
    node->m_level = static_cast<unsigned short>(node->m_parent->m_level + 1);
  }
}

// ---- Check bookkeeping and notifications ----

void CMXTree::NotifyReflect(unsigned int oldFlags, unsigned int newFlags, CMXTree*) {
  if (((oldFlags ^ newFlags) & MXFLAG_CHECKED) == 0) return;
  const bool checked = (newFlags & MXFLAG_CHECKED) != 0;
  // Each step may flip this node's own state, which is one more change for
  // its parent to count.
  for (CMXTree* node = this; node != nullptr && node->m_payload != nullptr; node = node->m_parent) {
    if (checked) {
      ++node->m_checkCount;
      // With 3 children and 2 checked, checking the third makes 3 of 3: this node becomes checked
      // and the loop goes on to its parent. At 2 of 3, or when it was checked already, nothing
      // changes higher up.
      if (node->m_checkCount != node->m_childCount || (node->m_flags & MXFLAG_CHECKED) != 0) return;
      node->m_flags |= MXFLAG_CHECKED;
    } else {
      --node->m_checkCount;
      // The counts can still match when a checked child is being removed, because m_childCount was
      // lowered first: 3 of 3 becomes 2 of 2, and the node stays checked.
      if ((node->m_flags & MXFLAG_CHECKED) == 0 || node->m_checkCount == node->m_childCount) return;
      node->m_flags &= ~MXFLAG_CHECKED;
    }
  }
}

int CMXTree::OnCommandItem(unsigned int command, void* child) {
  if (m_payload == nullptr) return 0;
  CMXTree* node = static_cast<CMXTree*>(child);
  if (command == CMXNode::MXCMD_CHILD_ADDED && node != nullptr) {
    // Raised before the check count is compared, so that the new child is included. An unchecked
    // child added to a checked parent makes 2 of 2 into 2 of 3, and the parent loses its check.
    ++m_childCount;
    if ((node->m_flags & MXFLAG_CHECKED) != 0) {
      NotifyReflect(static_cast<unsigned int>(node->m_flags & ~MXFLAG_CHECKED),
                    static_cast<unsigned int>(node->m_flags), node);
    } else if (m_checkCount != m_childCount && (m_flags & MXFLAG_CHECKED) != 0) {
      SetFlags(MXFLAG_CHECKED, false);
    }
  } else if (command == CMXNode::MXCMD_CHILD_REMOVED && node != nullptr) {
    --m_childCount;
    if ((node->m_flags & MXFLAG_CHECKED) != 0) {
      NotifyReflect(static_cast<unsigned int>(node->m_flags),
                    static_cast<unsigned int>(node->m_flags & ~MXFLAG_CHECKED), node);
    } else if (m_childCount > 0 && m_childCount == m_checkCount && (m_flags & MXFLAG_CHECKED) == 0) {
      SetFlags(MXFLAG_CHECKED, true);
    }
  }
  return m_payload->OnCommandItem(this, command, child);
}

void CMXTree::Adopted(CMXTree* node, CMXTree* tail, int dn, int dr) {
  for (CMXTree* next; node != nullptr; node = next) {
    // Read before the call, and stopped at `tail`: the links behind it may lead to children that
    // were here before.
    next = node == tail ? nullptr : node->m_next;
    OnCommandItem(CMXNode::MXCMD_CHILD_ADDED, node);
  }
  ModifyCounts(dn, dr);
}

int CMXTree::Unlink(CMXTree* node) {
  if (node == nullptr) return -1;
  if (CMXTree* parent = node->m_parent) {
    // Both steps need the parent link, which DeleteLink clears.
    ModifyCounts(node, 0);
    parent->OnCommandItem(CMXNode::MXCMD_CHILD_REMOVED, node);
  }
  DeleteLink(node);
  return 0;
}

// ---- Structure ----

CMXTree* CMXTree::Compare(CMXTree* node, CMXTree* start, NodeCompare cmp) {
  if ((m_flags & MXFLAG_SORTED) == 0 || node == nullptr || start == nullptr || node == start) return nullptr;
  CMXNode* payload = node->m_payload;
  if (payload == nullptr) return nullptr;
  for (CMXTree* sibling = start; sibling != nullptr; sibling = sibling->m_next) {
    CMXNode* other = sibling->m_payload;
    if (other == nullptr) continue;
    // Strictly less, so equal payloads keep their order of arrival: a 3 added to 1, 3, 5 goes
    // before the 5. Null means there is no such place, or no sorting, and the caller falls back to
    // its other rule.
    if ((cmp != nullptr ? cmp(payload, other) : payload->Compare(other)) < 0) return sibling;
  }
  return nullptr;
}

CMXTree* CMXTree::InsertChildNode(CMXNode* const payload, CMXTree* const sibling, int after, NodeCompare cmp) {
  if (payload == nullptr) return nullptr;
  CMXTree* node = new (std::nothrow) CMXTree(payload, MXFLAG_VISIBLE);
  if (node == nullptr) return nullptr;
  if (m_child == nullptr) {
    node->m_parent = this;
    node->m_level = static_cast<unsigned short>(m_level + 1);
    AdoptChain(node, node);
  } else if (CMXTree* place = sibling == nullptr ? Compare(node, m_child, cmp) : nullptr) {
    InsertFront(node, place);
  } else {
    CMXTree* ref = sibling != nullptr ? sibling : m_lastChild;
    if (ref->m_parent != this) {
      // Taken back before the delete, so that the destructor does not release it: on failure the
      // payload still belongs to the caller.
      node->m_payload = nullptr;
      delete node;
      return nullptr;
    }
    if (after != 0) {
      InsertBack(node, ref);
    } else {
      InsertFront(node, ref);
    }
  }
  int dn = 0;
  int dr = 0;
  tree::WeightOf(node, dn, dr);
  Adopted(node, node, dn, dr);
  return node;
}

CMXTree* CMXTree::InsertSiblingNode(CMXNode* const payload, CMXTree* const sibling, int after) {
  if (payload == nullptr) return nullptr;
  CMXTree* node = new (std::nothrow) CMXTree(payload, MXFLAG_VISIBLE);
  if (node == nullptr) return nullptr;
  if (sibling != nullptr && sibling->m_parent != m_parent) {
    node->m_payload = nullptr;
    delete node;
    return nullptr;
  }
  CMXTree* ref = sibling != nullptr ? sibling : this;
  if (after != 0) {
    InsertBack(node, ref);
  } else {
    InsertFront(node, ref);
  }
  // Without a parent there are no counts to keep, and nothing is announced.
  if (CMXTree* parent = node->m_parent) {
    int dn = 0;
    int dr = 0;
    tree::WeightOf(node, dn, dr);
    parent->Adopted(node, node, dn, dr);
  }
  return node;
}

int CMXTree::DeleteNode(CMXTree* node) {
  if (Unlink(node) != 0) return -1;
  // Unlink has cleared m_next and m_parent, so this deletes the node and its subtree but no
  // sibling, and the ancestors' totals are not reduced twice.
  delete node;
  return 0;
}

int CMXTree::DetachNode(CMXTree* const node) { return Unlink(node); }

// Returns the first child, with the others still chained behind it; the caller now owns them all.
// No removal is announced, and the counts are simply set to zero.
CMXTree* CMXTree::DetachAllChildNode() {
  CMXTree* first = m_child;
  if (first == nullptr) return nullptr;
  for (CMXTree* child = first; child != nullptr; child = child->m_next) child->m_parent = nullptr;
  m_child = nullptr;
  m_lastChild = nullptr;
  if (m_parent != nullptr && (m_nodeCount > 0 || m_rootCount > 0)) m_parent->ModifyCounts(-m_nodeCount, -m_rootCount);
  m_nodeCount = 0;
  m_rootCount = 0;
  m_childCount = 0;
  m_checkCount = 0;
  return first;
}

int CMXTree::AttachNode(CMXTree* node, CMXTree* sibling, NodeCompare cmp, int after) {
  // Only the head of a detached chain is accepted, and its payload must be present.
  if (node == nullptr || node->m_payload == nullptr || node->m_parent != nullptr || node->m_prev != nullptr) return -1;
  const CMXTree* top = GetInstanceNode();
  CMXTree* tail = node;
  for (CMXTree* n = node; n != nullptr; n = n->m_next) {
    // A chain that holds the top node of this tree would place the tree below itself.
    if (n == top) return -1;
    tail = n;
  }
  // A sibling from elsewhere is ignored, not refused: the chain is then placed by sort order or at
  // the end.
  const bool beside = sibling != nullptr && sibling->m_parent == this;
  int dn = 0;
  int dr = 0;
  // Done before linking, while the chain still ends at its own tail; later the walk would run on
  // into the children already here.
  ModifySiblingAndStatCount(node, m_level + 1, this, dn, dr);
  if (m_child == nullptr) {
    AdoptChain(node, tail);
  } else if (beside) {
    if (after != 0) {
      InsertBack(node, sibling);
    } else {
      InsertFront(node, sibling);
    }
  } else if (CMXTree* place = Compare(node, m_child, cmp)) {
    InsertFront(node, place);
  } else {
    InsertBack(node, m_lastChild);
  }
  Adopted(node, tail, dn, dr);
  return 0;
}

// The teardown below keeps, for every level it descends, the node whose
// children it is removing, the next of them, and that node's own counts as
// they were before its removal began: what lay below it, which its parent
// loses when the node's removal is announced. Each removal settles with the
// parent only, so a teardown costs time in proportion to the nodes removed;
// this node's ancestors lose its counts once, at the end.
void CMXTree::RemoveAllChild() {
  struct Level {
    CMXTree* node;
    CMXTree* next;
    int belowNodes;
    int belowRoots;
  };
  const int ownNodes = m_nodeCount;
  const int ownRoots = m_rootCount;
  std::vector<Level> levels;
  Level current{this, m_child, ownNodes, ownRoots};
  for (;;) {
    if (CMXTree* child = current.next) {
      current.next = child->m_next;
      current.node->m_child = current.next;
      if (current.next == nullptr) {
        current.node->m_lastChild = nullptr;
      } else {
        current.next->m_prev = nullptr;
      }
      // Cut so that deleting the child does not delete its siblings too.
      child->m_next = nullptr;
      if (child->m_child != nullptr) {
        // The unfinished level waits in `levels` instead of on the call stack, so a deep tree does
        // not cause deep recursion.
        levels.push_back(current);
        current = Level{child, child->m_child, child->m_nodeCount, child->m_rootCount};
        continue;
      }
      current.node->OnCommandItem(CMXNode::MXCMD_CHILD_REMOVED, child);
      delete child;
      continue;
    }
    // Every child of current.node is gone.
    CMXTree* done = current.node;
    done->m_child = nullptr;
    done->m_lastChild = nullptr;
    // Zeroed before the delete below, so that the destructor's own RemoveAllChild finds nothing to
    // subtract from the parent a second time.
    done->m_nodeCount = 0;
    done->m_rootCount = 0;
    if (levels.empty()) break;
    const Level finished = current;
    current = levels.back();
    levels.pop_back();
    current.node->Counts(-finished.belowNodes, -finished.belowRoots);
    current.node->OnCommandItem(CMXNode::MXCMD_CHILD_REMOVED, done);
    delete done;
  }
  if (m_parent != nullptr && (ownNodes > 0 || ownRoots > 0)) m_parent->ModifyCounts(-ownNodes, -ownRoots);
}

}  // namespace MorvexUNIT
