// mxunit/tree.h - the tree model: payload objects and tree nodes with counts and check states.
//
// A tree is a set of `CMXTree` nodes, each linked to its parent, its first
// child and its two neighbouring siblings, and each carrying one payload
// object derived from `CMXNode` that the application supplies. Every node
// keeps running counts of what lies below it, a level, a flag word whose bit
// CMXTree::MXFLAG_CHECKED is the check state, and a count of checked
// children; every structural change keeps them up to date in time
// proportional to the depth.
//
// No operation recurses along the depth of the tree: destruction, removal,
// check and level changes, searches, walks and sorts run in loops, so a chain
// a million levels deep is as safe as a flat list (a teardown keeps a scratch
// stack on the heap, one entry per level). Trees are for one thread at a time.
#ifndef MXUNIT_TREE_H_
#define MXUNIT_TREE_H_

#include "mxunit/object.h"

// An inline member that the shared object still exports, for programs built
// when it was not inline: the library emits its definition, and on ELF this
// keeps it visible despite -fvisibility-inlines-hidden (a Windows DLL exports
// the inline members of its exported classes as they are).
#if defined(_WIN32)
#define MXUNIT_TREE_EXPORTED_INLINE
#else
#define MXUNIT_TREE_EXPORTED_INLINE MXUNIT_API
#endif

namespace MorvexUNIT {

class CMXTree;

// {3208B374-8A36-4AAC-9744-AE185BD09F30}
inline constexpr IID IID_IMXAttribute = {0x3208B374, 0x8A36, 0x4AAC, {0x97, 0x44, 0xAE, 0x18, 0x5B, 0xD0, 0x9F, 0x30}};

// Attribute operations of a payload. The library gives them no meaning of its
// own: CMXTree passes arguments and results through unchanged.
struct IMXAttribute : IUnknown {
  virtual int STDMETHODCALLTYPE AddAttribute(unsigned int id, void* a, void* b) = 0;
  virtual void* STDMETHODCALLTYPE GetAttribute(unsigned int id, void* a) = 0;
  virtual int STDMETHODCALLTYPE DelAttribute(unsigned int id) = 0;

 protected:
  ~IMXAttribute() = default;
};

// CMXNode
//
// The payload of a tree node: an abstract, reference-counted object that is
// never aggregated (its owner is itself) and cannot be copied. Applications
// derive from it and supply GetUuid and the three attribute operations (see
// the CMXTree example below).
//
// The tree looks only at bit 0 of the node type: set means a group node
// (it counts in root counts and sorts first), clear means a leaf. A new
// payload is a leaf (MXNODE_LEAF). Any 32-bit value may be stored.
class MXUNIT_API CMXNode : public CMXUnknown, public IMXAttribute {
 public:
  // Node types. Only bit 0 (MXNODE_GROUP) has a meaning to the tree.
  enum enNodeType : std::int32_t { MXNODE_GROUP = 1, MXNODE_LEAF = 2 };

  // The commands a tree node sends to its payload's OnCommandItem.
  enum enCommand : unsigned int {
    MXCMD_DESTROYING = 0,       // the node is being destroyed; data is null
    MXCMD_CHILD_ADDED = 1,      // data is the child node, linked and counted
    MXCMD_CHILD_REMOVED = 2,    // data is the child node, about to be unlinked
    MXCMD_CHILDREN_SORTED = 3,  // the node's children were put in order; data is null
  };

  // CMXNode::CMXNode()
  //
  // Count 0, node type MXNODE_LEAF.
  CMXNode();
  ~CMXNode() override;

  MXUNIT_DELEGATING_UNKNOWN

  // CMXNode::NonDelegatingQueryInterface()
  //
  // Null `ppv`: E_POINTER. IID_IMXAttribute: this object's IMXAttribute in
  // *ppv, one reference taken, S_OK. Anything else as CMXUnknown answers.
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(const GUID& riid, void** ppv) override;

  // CMXNode::GetType(), CMXNode::SetType()
  //
  // The node type; any 32-bit value may be stored.
  enNodeType GetType() const { return m_type; }
  void SetType(enNodeType type) { m_type = type; }

  // CMXNode::Compare()
  //
  // Ordering of siblings: -1 when this node's type is 1 and the other's is
  // not, 1 in the reverse case, else 0. It tests for the value 1, not bit 0.
  virtual int Compare(CMXNode* other);

  // CMXNode::GetUuid()
  //
  // The identifying text, NUL-terminated; must stay valid while the tree
  // uses it. The tree treats a null result as no text.
  virtual const MXWCHAR* GetUuid() = 0;

  // CMXNode::OnCommandItem()
  //
  // Notification from the tree node `tree` that holds this payload, one of
  // enCommand: MXCMD_DESTROYING when `tree` is being destroyed (data null),
  // MXCMD_CHILD_ADDED after a child `data` was added under it,
  // MXCMD_CHILD_REMOVED before a child `data` is removed from under it,
  // MXCMD_CHILDREN_SORTED after CMXTree::SortChildren put the children of
  // `tree` in order (data null). The result is ignored; the default does
  // nothing and returns -1.
  virtual int OnCommandItem(CMXTree* tree, unsigned int command, void* data);

 private:
  CMXNode(const CMXNode&) = delete;
  CMXNode& operator=(const CMXNode&) = delete;

  enNodeType m_type;
};

// CMXTree
//
// A node of the tree model: linked to its parent, its first child and its two
// neighbouring siblings, carrying one payload, and keeping counts of what lies
// below it, a level, a flag word and check counts. A tree is a set of such
// nodes; a node made by the constructor is a root, and top-level nodes may
// form a sibling chain beside it.
//
// Ownership
//
// A node owns its children and holds one reference on its payload and one on
// its attribute object. The application owns top-level nodes; destroying a
// top-level node also destroys the siblings that follow it. The destructor
// does not unlink: destroy directly only a node without a parent and without
// a previous sibling, and remove any other with DeleteNode.
//
// Groups, leaves and counts
//
// A group is a node without a payload or whose payload's type has bit 0 set;
// every other node is a leaf. Each child adds its weight to its parent and,
// through it, to every ancestor: a leaf without children weighs 1 node and 0
// roots; a group weighs its own node count + 1 and root count + 1. A leaf
// that holds children weighs its node count + 1 and its root count, so a node
// count never reaches 0 while the node still has children. Counts are clamped
// at 0; a node count brought to 0 also clears the first-child link.
//
// Flags and check states
//
// The bits of enFlag have a meaning to the tree; the others are the
// application's. A node with a payload keeps a child count and a check count
// (its checked children); when a child's check state changes, the parent
// becomes checked once all its children are, and unchecked once one of them
// is not, carried upward as far as states change. A node without a payload
// keeps neither count and the carry stops there (so no count can drift below
// 0 when checked children come and go under such a node).
//
// Notifications
//
// The payload of the node concerned hears of changes through CMXNode::
// OnCommandItem: MXCMD_CHILD_ADDED after a child is linked and counted in the
// check bookkeeping, MXCMD_CHILD_REMOVED after the check bookkeeping of a
// leaving child and before it is unlinked or destroyed, MXCMD_DESTROYING
// first thing in the destructor, MXCMD_CHILDREN_SORTED once SortChildren has
// put the node's children in order. What payloads see during a teardown is
// stated at RemoveAllChild().
//
// Threads: a tree is used by one thread at a time.
//
// Example:
//
//   // A payload: a folder (a group) or a file (a leaf), known by its name.
//   class Entry : public CMXNode {
//    public:
//     Entry(const MXWCHAR* name, bool folder) : m_name(name) { SetType(folder ? MXNODE_GROUP : MXNODE_LEAF); }
//     const MXWCHAR* GetUuid() override { return m_name.c_str(); }
//     int STDMETHODCALLTYPE AddAttribute(unsigned int, void*, void*) override { return -1; }
//     void* STDMETHODCALLTYPE GetAttribute(unsigned int, void*) override { return nullptr; }
//     int STDMETHODCALLTYPE DelAttribute(unsigned int) override { return -1; }
//
//    private:
//     MXString m_name;
//   };
//   // A new payload with one reference, which the node it goes to takes over.
//   const auto entry = [](const MXWCHAR* name, bool folder) {
//     Entry* payload = new Entry(name, folder);
//     payload->NonDelegatingAddRef();
//     return payload;
//   };
//
//   CMXTree root(entry(MXTEXT("project"), true));
//   root.SetFlags(CMXTree::MXFLAG_SORTED, true);  // folders before files
//   root.InsertChildNode(entry(MXTEXT("README.md"), false), nullptr, 1, nullptr);
//   CMXTree* src = root.InsertChildNode(entry(MXTEXT("src"), true), nullptr, 1, nullptr);
//   src->InsertChildNode(entry(MXTEXT("main.cpp"), false), nullptr, 1, nullptr);
//   assert(root.GetChildNode() == src);  // sorted in front of the file
//   assert(root.GetNodeCounts() == 3 && root.GetRootCounts() == 1);
//
//   src->CheckNode(CMXTree::MXCHECK_ON);  // src and everything below it
//   int checked = 0;
//   for (CMXTree* n = root.GetNextNode(nullptr, CMXTree::MXFLAG_CHECKED, CMXTree::MXKIND_ALL); n != nullptr;
//        n = root.GetNextNode(n, CMXTree::MXFLAG_CHECKED, CMXTree::MXKIND_ALL)) {
//     ++checked;  // src, then main.cpp
//   }
//   assert(checked == 2);
//   // Destroying root destroys every node below it and releases the payloads.
class MXUNIT_API CMXTree {
 public:
  typedef int (*NodeCompare)(CMXNode*, CMXNode*);
  typedef int (*TextCompare)(const MXWCHAR*, const MXWCHAR*);

  // Flag bits with a meaning to the tree; every other bit is the
  // application's.
  enum enFlag : int {
    MXFLAG_VISIBLE = 1,   // set on every node the insert operations make
    MXFLAG_SORTED = 2,    // insertion without a sibling keeps children sorted
    MXFLAG_CHECKED = 4,   // the check state, carried upward
    MXFLAG_EXPANDED = 8,  // with MXFLAG_VISIBLE: a walk filtered on it enters
  };

  // Which nodes a search or walk admits.
  enum enKind : unsigned int {
    MXKIND_GROUP = 1,  // group nodes: no payload, or node type with bit 0 set
    MXKIND_LEAF = 2,   // leaves: node type with bit 0 clear
    MXKIND_ALL = 3,    // every node; other values admit none
  };

  // The states CheckSelfNode and CheckNode apply.
  enum enCheck : int {
    MXCHECK_TOGGLE = 0,
    MXCHECK_ON = 1,
    MXCHECK_OFF = 2,
  };

  // How much of a subtree SortChildren orders.
  enum enSort : int {
    MXSORT_LEVEL = 0,       // the children of the node only
    MXSORT_ALL_LEVELS = 1,  // the children of the node and of every node below it
  };

  // Drawing information: a rectangle (zeros when new) and an index (-1).
  struct tagDraw {
    RECT rect;
    int index;

    tagDraw() : rect{0, 0, 0, 0}, index(-1) {}
    tagDraw(const tagDraw& other) = default;
    tagDraw& operator=(const tagDraw& other) = default;
  };

  // CMXTree::CMXTree()
  //
  // No links, counts 0, level 65535 (so the first children of a fresh root
  // are at level 0), the given flags and payload (the caller's reference
  // becomes the node's), no user data, no attribute.
  explicit CMXTree(CMXNode* payload = nullptr, unsigned int flags = MXFLAG_VISIBLE);

  // CMXTree::~CMXTree()
  //
  // In order: MXCMD_DESTROYING to the payload, the user-data release
  // function, the attribute and the payload released, every node below
  // destroyed (as RemoveAllChild), then every following sibling destroyed,
  // first to last.
  virtual ~CMXTree();

  // ---- Structure ----

  // CMXTree::InsertChildNode()
  //
  // Makes a node (flags MXFLAG_VISIBLE) for `payload` and links it as a
  // child: beside `sibling` (after it when `after` is not 0, else before it);
  // without a sibling, in sorted position when MXFLAG_SORTED is set (before
  // the first child that the new payload compares below, by `cmp` or
  // CMXNode::Compare; children without a payload are passed over), otherwise
  // after the last child (`after` not 0) or just before it (0). Returns the
  // new node; null for a null payload, an allocation failure or a sibling
  // that is not a child of this node, and then the payload is still the
  // caller's.
  CMXTree* InsertChildNode(CMXNode* const payload, CMXTree* const sibling, int after, NodeCompare cmp);

  // CMXTree::InsertSiblingNode()
  //
  // Makes a node (flags MXFLAG_VISIBLE) for `payload` and links it after
  // (`after` not 0) or before `sibling`, or this node when `sibling` is null.
  // Returns it; null for a null payload, an allocation failure or a sibling
  // whose parent is not this node's parent.
  CMXTree* InsertSiblingNode(CMXNode* const payload, CMXTree* const sibling, int after);

  // CMXTree::DeleteNode()
  //
  // Unlinks `node` (counts and check bookkeeping of its ancestors follow) and
  // destroys it with everything below it; 0, or -1 for null. The node on
  // which it is called plays no part.
  int DeleteNode(CMXTree* node);

  // CMXTree::DetachNode(CMXTree*)
  //
  // As DeleteNode without destroying: the node keeps its subtree, payload,
  // flags and counts and belongs to the caller.
  int DetachNode(CMXTree* const node);

  // CMXTree::DetachAllChildNode()
  //
  // Takes all children out at once and returns the first (null when there
  // are none); they stay linked to one another as a chain without a parent.
  // The ancestors lose this node's counts, which become 0, and so do its
  // child count and check count. No notification is sent.
  CMXTree* DetachAllChildNode();

  // CMXTree::RemoveAllChild()
  //
  // Destroys every node below this one, children first to last, each after
  // its own subtree; MXCMD_CHILD_REMOVED precedes the destruction of each
  // child of a node with a payload. While a node's children are being
  // removed its first-child link names the first one not yet removed (with
  // no previous sibling).
  //
  // Counts during the removal: when a node's payload hears
  // (MXCMD_CHILD_REMOVED) that a child is leaving, the node's own node and
  // root counts are those of a removal that empties each child before
  // announcing it: they no longer include anything below the children
  // removed so far (the leaving one included), but still count each child
  // itself until the node's loop over its children ends, when they become 0.
  // Its child count and check count follow the child-removed bookkeeping.
  // One thing differs from that removal, which also takes each such loss
  // from every ancestor at once: the nodes above a node being emptied keep
  // their counts until the removal of their own child is announced to them,
  // and this node's ancestors lose this node's counts once, when the whole
  // removal is done. That keeps the teardown linear in the nodes removed,
  // whatever the depth.
  void RemoveAllChild();

  // CMXTree::AttachNode()
  //
  // Links the detached `node`, with the siblings that follow it, as children
  // of this node: beside `sibling` when it is a child of this node (after it
  // when `after` is not 0), else in sorted position (as InsertChildNode) or
  // after the last child. Every node of the chain is counted and notified as
  // a fresh insertion of it would be, first to last. -1 with nothing changed
  // when `node` is null or has no payload, still has a parent or a previous
  // sibling, or when this node or one of its ancestors belongs to the chain;
  // else 0.
  int AttachNode(CMXTree* node, CMXTree* sibling, NodeCompare cmp, int after);
  int AttachNode(CMXTree* node, NodeCompare cmp) { return AttachNode(node, nullptr, cmp, 1); }

  // CMXTree::InsertBack(), CMXTree::InsertFront(), CMXTree::DeleteLink()
  //
  // Link primitives; no counts change. InsertBack/InsertFront splice the
  // chain that starts at `node` right after/before `ref`; `node` alone takes
  // ref's parent and level. DeleteLink unlinks `node` from its parent and
  // siblings (its level becomes 0; its children stay with it).
  static void InsertBack(CMXTree* node, CMXTree* ref);
  static void InsertFront(CMXTree* node, CMXTree* ref);
  static void DeleteLink(CMXTree* node);

  // ---- Levels and counts ----

  // CMXTree::SetLevel(), CMXTree::GetLevel()
  //
  // Sets this node's level and every level below it (parent's + 1, modulo
  // 65536); returns the level.
  void SetLevel(unsigned short level);
  int GetLevel() const { return m_level; }

  // CMXTree::GetNodeCounts(), GetRootCounts(), GetSingleLevelChildCount(),
  // GetCheckCount()
  //
  // The node count and root count (by the weight rule above), the number of
  // children and of checked children (kept only while the node has a
  // payload). Constant time.
  int GetNodeCounts() const { return m_nodeCount; }
  int GetRootCounts() const { return m_rootCount; }
  int GetSingleLevelChildCount() const { return m_childCount; }
  int GetCheckCount() const { return m_checkCount; }

  // CMXTree::ModifyCounts(CMXTree*, int)
  //
  // Adds (adding not 0) or subtracts `node`'s weight to or from its parent
  // and every ancestor; nothing when it has no parent.
  static void ModifyCounts(CMXTree* node, int adding);

  // CMXTree::ModifySiblingAndStatCount()
  //
  // For `node` and each sibling that follows it: sets the parent and the
  // level, recomputes the levels below it, and adds its weight to dn and dr.
  static void ModifySiblingAndStatCount(CMXTree* node, int level, CMXTree* const parent, int& dn, int& dr);

  // CMXTree::NotifyReflect()
  //
  // Check bookkeeping for `child`, whose flags change from oldFlags to
  // newFlags: a change of MXFLAG_CHECKED moves this node's check count and
  // carries a resulting change of this node's check state upward.
  void NotifyReflect(unsigned int oldFlags, unsigned int newFlags, CMXTree* child);

  // ---- Node data ----

  // CMXTree::SetNode(), CMXTree::GetNode(), CMXTree::DetachNode()
  //
  // SetNode releases the current payload, then keeps `payload` without
  // taking a reference (null leaves the node without one). GetNode returns
  // it without a reference. DetachNode hands the payload and the node's
  // reference on it to the caller.
  void SetNode(CMXNode* const payload);
  CMXNode* GetNode() const { return m_payload; }
  CMXNode* DetachNode();

  // CMXTree::GetUuid()
  //
  // The payload's identifying text, or null without a payload.
  const MXWCHAR* GetUuid() const;

  // CMXTree::SetAttribute(), CMXTree::QueryAttribute()
  //
  // SetAttribute takes a reference on `attribute` (when not null), then
  // releases the current one and keeps the new one. QueryAttribute returns
  // -1 without an attribute object or for a null `out` (nothing written);
  // else *out holds it with a reference for the caller, and 0.
  void SetAttribute(IMXAttribute* attribute);
  LONG QueryAttribute(IMXAttribute** out);

  // CMXTree::AddAttribute(), GetAttribute(), DelAttribute()
  //
  // Forwarded unchanged to the payload, which must exist.
  int AddAttribute(unsigned int id, void* a, void* b);
  void* GetAttribute(unsigned int id, void* a);
  int DelAttribute(unsigned int id);

  // CMXTree::SetUsrData(), CMXTree::GetUsrData()
  //
  // SetUsrData calls the old release function on the old data unless the
  // data is the same pointer, then keeps both new values (either may be
  // null).
  void SetUsrData(void* data, void (*release)(void*));
  void* GetUsrData() const { return m_userData; }

  // CMXTree::SetRect(), GetRect(), SetIndex(), GetIndex()
  //
  // The drawing information; GetRect returns the node's own rectangle.
  void SetRect(const RECT& rect) { m_draw.rect = rect; }
  const RECT* GetRect() { return &m_draw.rect; }
  void SetIndex(int index) { m_draw.index = index; }
  int GetIndex() const { return m_draw.index; }

  // ---- Flags and check states ----

  // CMXTree::SetFlags(), CMXTree::GetFlags()
  //
  // SetFlags(flags) replaces the flag word with the value's low 16 bits;
  // SetFlags(bits, on) sets (on) or clears the bits. Both carry a change of
  // MXFLAG_CHECKED upward. GetFlags() is the flag word; GetFlags(mask) is true
  // when any bit of the mask is set.
  void SetFlags(int flags);
  void SetFlags(int bits, bool on);
  int GetFlags() const { return m_flags; }
  bool GetFlags(int mask) const { return (m_flags & mask) != 0; }

  // CMXTree::CheckSelfNode(), CMXTree::CheckNode()
  //
  // MXCHECK_TOGGLE toggles this node's check bit, MXCHECK_ON sets it,
  // MXCHECK_OFF clears it; other values do nothing. CheckNode does the same to
  // this node and then to every node below it in depth-first pre-order (each
  // toggled on its own).
  void CheckSelfNode(int state);
  void CheckNode(int state);

  // ---- Navigation ----

  // CMXTree::GetParentNode() and the other link accessors
  //
  // The links as they stand; none adds a reference or changes anything.
  CMXTree* GetParentNode() const { return m_parent; }
  CMXTree* GetChildNode() const { return m_child; }
  CMXTree* GetNextNode() const { return m_next; }
  CMXTree* GetPrevNode() const { return m_prev; }
  CMXTree* GetHeadNode() const;  // first node of this node's sibling chain
  CMXTree* GetTailNode() const;  // last node of this node's sibling chain
  CMXTree* GetInstanceNode();    // topmost ancestor, or this node
  bool IsHasChilds() const { return m_child != nullptr; }
  bool IsRoot() const;  // a group node

  // CMXTree::QueryPNode(), CMXTree::RecurGetNode(), CMXTree::IsHasNode(CMXTree*)
  //
  // QueryPNode: 1 when `node` is a proper ancestor of this node, else 0.
  // RecurGetNode: 0 when `node` lies below `root`, else -1 (also for null
  // arguments). IsHasNode: 1 when `node` lies below this node, else 0 (also
  // for null). The membership tests climb from `node` through its parent
  // links, so they take time in proportion to its depth, not to the
  // subtree's size.
  int QueryPNode(CMXTree* const node);
  static int RecurGetNode(CMXTree* root, CMXTree* node);
  int IsHasNode(CMXTree* const node);

  // CMXTree::IsHasNode(payload, kind), CMXTree::IsHasNode(text, kind, cmp)
  //
  // The searches visit the nodes below this one in depth-first pre-order and
  // return the first that qualifies for `kind` (enKind) and holds `payload`
  // (a null payload with MXKIND_GROUP finds the first group without one), or
  // whose payload's text compares equal to `text` (by `cmp`, else code unit
  // by code unit; `cmp` runs on every visited node that has text, before the
  // kind test). Subtrees without groups (MXKIND_GROUP) or without leaves
  // (MXKIND_LEAF) are not entered. Null when none qualifies, or for a null or
  // empty text.
  CMXTree* IsHasNode(CMXNode* const payload, unsigned int kind);
  CMXTree* IsHasNode(const MXWCHAR* text, unsigned int kind, TextCompare cmp);

  // CMXTree::GetNextNode(start, mask, kind)
  //
  // The next node after `start` (the first one when `start` is null) in
  // pre-order within this node's subtree whose flags share a bit with `mask`
  // (any node for mask 0) and that qualifies for kind AND MXKIND_ALL; null
  // when there is none. The walk does not descend into a node when `mask` has
  // MXFLAG_VISIBLE and the node lacks MXFLAG_VISIBLE or MXFLAG_EXPANDED, nor
  // into subtrees without groups (MXKIND_GROUP) or leaves (MXKIND_LEAF). A
  // `start` outside this subtree continues upward until a node without a
  // parent.
  //
  // The steps of an unfiltered walk (mask 0, every kind) that go down to a
  // first child or over to a next sibling are taken inline, without a call;
  // the others run one loop in the library. Repeated calls visit a subtree
  // in time proportional to its size.
  MXUNIT_TREE_EXPORTED_INLINE CMXTree* GetNextNode(CMXTree* start, unsigned int mask, unsigned int kind) const {
    if (start != nullptr && mask == 0 && (kind & MXKIND_ALL) == MXKIND_ALL) {
      if (start->m_child != nullptr) return start->m_child;
      if (start->m_next != nullptr) return start->m_next;
    }
    return NextInWalk(start, mask, kind);
  }

  // ---- Moving ----

  // CMXTree::DragNode()
  //
  // Moves `node` under `target`, or under target's parent when target is a
  // leaf (the destination), at the sorted position (MXFLAG_SORTED, by
  // CMXNode::Compare) or after the last child. The node on which it is
  // called plays no part. Results, the first row that applies:
  //   null node or target, or the same node   -1, nothing changed
  //   a leaf onto a leaf with the same        -2, nothing changed (the drop would
  //   parent, or onto its own parent              not move it)
  //   a group while `any` is false            -3, nothing changed
  //   the destination is `node` or lies       -1, nothing changed (a cycle)
  //   below it
  //   a leaf target without a parent, and     -1, nothing changed
  //   `node` has no parent either
  //   a leaf target without a parent          -1, `node` taken out and attached
  //                                               again under its old parent, sorted
  //                                               or last; left detached, the
  //                                               caller's, when it has no payload
  //   `node` has no payload                   0, `node` taken out and left
  //                                              detached, the caller's
  //   otherwise                               0, `node` moved; counts, levels and
  //                                              check states follow as for
  //                                              DetachNode and AttachNode
  int DragNode(CMXTree* node, CMXTree* target, bool any);

  // CMXTree::SortChildren()
  //
  // Puts the children of this node (MXSORT_LEVEL), or of this node and every
  // node below it (MXSORT_ALL_LEVELS), in the order that taking them out and
  // inserting them again one by one, first to last, at the sorted position
  // would give: by `cmp(a, b)`, or a's payload's CMXNode::Compare(b) when
  // `cmp` is null; a child goes after every child that it does not compare
  // below, so children that compare equal keep their order. A child without
  // a payload, which cannot be compared, goes where appending it would have
  // put it: right after the last of the children before it that sort
  // highest, and first when there are none. The sort runs whether
  // MXFLAG_SORTED is set or not; only the order of siblings changes, never a
  // parent, count, level, check state or flag.
  //
  // O(k log k) comparisons and links for k children, no memory taken, no
  // failure. The comparison is always called as cmp(later, earlier), its
  // first argument the child that came later before the sort, as sorted
  // insertion calls it; so for a comparison that is a strict weak order the
  // result is exactly that of sorted insertion.
  //
  // Notification: each node whose children were sorted, when it has a
  // payload and at least one child, sends MXCMD_CHILDREN_SORTED to its
  // payload once, after its children are in their new order; with
  // MXSORT_ALL_LEVELS in post-order, so that a payload hears it once
  // everything below its node is sorted. Nothing else is sent. Neither the
  // comparison nor the payloads may change the tree while it runs.
  void SortChildren(int depth, NodeCompare cmp);

  // CMXTree::SetSliblingNodeOrder()
  //
  // Moves `node` to the one-based `position` among its siblings (0, or beyond
  // the last, means the end), counting siblings by identifying text as they
  // stand before the move. Called on `node` or a node with the same parent.
  // Returns the number of siblings counted; -1 when `node` is null, has no
  // payload, text or parent, or is not a sibling of this node.
  int SetSliblingNodeOrder(CMXTree* const node, unsigned int position);

 protected:
  // Adds dn and dr to this node's counts and every ancestor's, clamping.
  void ModifyCounts(int dn, int dr);
  // Sets every level below this node to its parent's + 1.
  void ModifyChildLevel();
  // MXCMD_CHILD_ADDED: child-added bookkeeping for `child`;
  // MXCMD_CHILD_REMOVED: child-removed; then (and for other commands only) the
  // payload's OnCommandItem. Without a payload nothing happens and the result
  // is 0.
  int OnCommandItem(unsigned int command, void* child);

 private:
  CMXTree(const CMXTree&) = delete;
  CMXTree& operator=(const CMXTree&) = delete;

  // Adds dn and dr to this node's counts only, clamping.
  void Counts(int dn, int dr);
  // The sibling, from `start` on, in front of which `node` sorts; null when
  // flag 2 is clear or none qualifies.
  CMXTree* Compare(CMXTree* node, CMXTree* start, NodeCompare cmp);
  // Makes the chain from `node` to `tail` this node's children.
  void AdoptChain(CMXTree* node, CMXTree* tail);
  // Child-added bookkeeping for node..tail, then their weights to the counts.
  void Adopted(CMXTree* node, CMXTree* tail, int dn, int dr);
  // GetNextNode(start, mask, kind) in full.
  CMXTree* NextInWalk(CMXTree* start, unsigned int mask, unsigned int kind) const;
  // Counts and child-removed bookkeeping of a leaving node, then DeleteLink.
  static int Unlink(CMXTree* node);
  // SortChildren on this node's children alone, without notification.
  void SortOwnChildren(NodeCompare cmp);

  CMXTree* m_parent;
  CMXTree* m_child;
  CMXTree* m_next;
  CMXTree* m_prev;
  int m_nodeCount;
  int m_rootCount;
  unsigned short m_level;
  int m_flags;
  int m_checkCount;
  int m_childCount;
  CMXNode* m_payload;
  void* m_userData;
  void (*m_release)(void*);
  IMXAttribute* m_attribute;
  tagDraw m_draw;
  CMXTree* m_lastChild;  // the last child, so that appending takes constant time
};

}  // namespace MorvexUNIT

#endif  // MXUNIT_TREE_H_
