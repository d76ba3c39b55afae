// CMXTree structure: levels, the weight rule, insertion plain and sorted,
// delete, detach, attach (chains included), teardown order, the link
// primitives and the check bookkeeping that every change carries.
#include <gtest/gtest.h>

#include "support/tree_checker.h"

namespace MorvexUNIT {
namespace {

using test::Add;
using test::CheckTree;
using test::EventLog;
using test::Name;
using test::Payload;
using test::Shape;
using test::TestPayload;

// A group root "r" whose payload logs into `log`; the invariants are checked
// after every step with CHECK_TREE().
class TreeTest : public ::testing::Test {
 protected:
  TreeTest() : root(new CMXTree(Payload("r", CMXNode::MXNODE_GROUP, &log))) {}
  ~TreeTest() override {
    EXPECT_EQ(CheckTree(root), "");
    delete root;
  }

  // Insertions check the whole tree afterwards.
  CMXTree* Leaf(CMXTree* parent, const char* name) { return Checked(Add(parent, name, false, &log)); }
  CMXTree* Group(CMXTree* parent, const char* name) { return Checked(Add(parent, name, true, &log)); }
  CMXTree* Checked(CMXTree* node) {
    EXPECT_EQ(CheckTree(root), "");
    return node;
  }

  EventLog log;
  CMXTree* root;
};

#define CHECK_TREE(t) EXPECT_EQ(CheckTree(t), "")

TEST(Tree, FreshNodeAndLevels) {
  CMXTree root;
  EXPECT_EQ(root.GetLevel(), 65535);
  EXPECT_EQ(root.GetFlags(), CMXTree::MXFLAG_VISIBLE);
  EXPECT_EQ(root.GetIndex(), -1);
  EXPECT_EQ(root.GetRect()->left | root.GetRect()->top | root.GetRect()->right | root.GetRect()->bottom, 0);
  CMXTree* child = Add(&root, "a");
  CMXTree* grandchild = Add(child, "a1");
  EXPECT_EQ(child->GetLevel(), 0);
  EXPECT_EQ(grandchild->GetLevel(), 1);
  EXPECT_EQ(child->GetFlags(), CMXTree::MXFLAG_VISIBLE);
  root.SetLevel(10);
  EXPECT_EQ(child->GetLevel(), 11);
  EXPECT_EQ(grandchild->GetLevel(), 12);
  CHECK_TREE(&root);
  EXPECT_EQ(root.InsertChildNode(nullptr, nullptr, 1, nullptr), nullptr);
  EXPECT_EQ(root.InsertSiblingNode(nullptr, nullptr, 1), nullptr);
  EXPECT_EQ(root.DeleteNode(nullptr), -1);
  EXPECT_EQ(root.DetachNode(static_cast<CMXTree*>(nullptr)), -1);
}

TEST_F(TreeTest, CountsFollowTheWeightRule) {
  for (const char* name : {"a", "b", "c"}) Leaf(root, name);
  EXPECT_EQ(root->GetNodeCounts(), 3);
  EXPECT_EQ(root->GetRootCounts(), 0);
  EXPECT_EQ(root->GetSingleLevelChildCount(), 3);
  CMXTree* g = Group(root, "g");
  Leaf(g, "g1");
  Leaf(g, "g2");
  CHECK_TREE(root);
  EXPECT_EQ(root->GetNodeCounts(), 6);
  EXPECT_EQ(root->GetRootCounts(), 1);
  EXPECT_EQ(root->DeleteNode(g), 0);
  CHECK_TREE(root);
  EXPECT_EQ(root->GetNodeCounts(), 3);
  EXPECT_EQ(root->GetRootCounts(), 0);
  EXPECT_EQ(Shape(root), "a b c");
}

TEST_F(TreeTest, LeafHoldingChildrenWeighsItsSubtree) {
  CMXTree* leaf = Leaf(root, "a");
  CMXTree* inner = Group(leaf, "a1");
  Leaf(inner, "a11");
  CHECK_TREE(root);
  EXPECT_EQ(leaf->GetNodeCounts(), 2);
  EXPECT_EQ(root->GetNodeCounts(), 3);
  EXPECT_EQ(root->GetRootCounts(), 1);
  // Detach and re-attach the leaf with its subtree elsewhere: counts follow.
  CMXTree* other = Group(root, "b");
  ASSERT_EQ(root->DetachNode(leaf), 0);
  EXPECT_EQ(root->GetNodeCounts(), 1);
  ASSERT_EQ(other->AttachNode(leaf, nullptr), 0);
  CHECK_TREE(root);
  EXPECT_EQ(other->GetNodeCounts(), 3);
  // Deleting the last grandchild leaves the leaf with its child and a count.
  EXPECT_EQ(root->DeleteNode(inner->GetChildNode()), 0);
  CHECK_TREE(root);
  EXPECT_EQ(leaf->GetChildNode(), inner);
  EXPECT_EQ(leaf->GetNodeCounts(), 1);
}

TEST_F(TreeTest, SortedAndPlacedInsertion) {
  Leaf(root, "a");
  Leaf(root, "b");
  // Flag 2 clear: a group goes to the end; with `after` 0 before the last.
  Group(root, "g1");
  root->InsertChildNode(Payload("c"), nullptr, 0, nullptr);
  EXPECT_EQ(Shape(root), "a b c g1");
  // Flag 2 set: a group sorts in front of the first leaf, a leaf after all.
  root->SetFlags(CMXTree::MXFLAG_SORTED, true);
  Group(root, "g2");
  Leaf(root, "d");
  EXPECT_EQ(Shape(root), "g2 a b c g1 d");
  // A comparison function decides instead of CMXNode::Compare.
  const CMXTree::NodeCompare byText = [](CMXNode* x, CMXNode* y) {
    return test::Narrow(x->GetUuid()) < test::Narrow(y->GetUuid()) ? -1 : 1;
  };
  root->InsertChildNode(Payload("bb"), nullptr, 1, byText);
  EXPECT_EQ(Shape(root), "bb g2 a b c g1 d");
  // A given sibling wins over sorting.
  CMXTree* d = root->GetChildNode()->GetTailNode();
  root->InsertChildNode(Payload("e"), d, 0, nullptr);
  EXPECT_EQ(Shape(root), "bb g2 a b c g1 e d");
  CHECK_TREE(root);
}

TEST_F(TreeTest, SortedInsertionPassesOverSiblingsWithoutPayload) {
  root->SetFlags(CMXTree::MXFLAG_SORTED, true);
  CMXTree* bare = Group(root, "x");
  static_cast<IMXAttribute*>(bare->DetachNode())->Release();  // still a group
  Leaf(root, "a");
  Group(root, "g");
  EXPECT_EQ(Shape(root), "- g a");
  CHECK_TREE(root);
}

TEST_F(TreeTest, InsertionBesideAForeignSiblingFails) {
  CMXTree* a = Group(root, "a");
  CMXTree* a1 = Leaf(a, "a1");
  TestPayload* p = Payload("p");
  EXPECT_EQ(root->InsertChildNode(p, a1, 1, nullptr), nullptr);
  EXPECT_EQ(a1->InsertSiblingNode(p, a, 1), nullptr);
  EXPECT_EQ(p->NonDelegatingAddRef(), 2u);  // still the caller's single reference
  p->NonDelegatingRelease();
  p->NonDelegatingRelease();
  EXPECT_EQ(Shape(root), "a(a1)");
  // Beside a sibling of the same parent it works, counts included.
  a1->InsertSiblingNode(Payload("a0"), nullptr, 0);
  a1->InsertSiblingNode(Payload("a2"), a1, 1);
  EXPECT_EQ(Shape(root), "a(a0 a1 a2)");
  EXPECT_EQ(a->GetSingleLevelChildCount(), 3);
  CHECK_TREE(root);
  // Top-level siblings change no counts.
  CMXTree* next = root->InsertSiblingNode(Payload("s"), nullptr, 1);
  EXPECT_EQ(root->GetNextNode(), next);
  EXPECT_EQ(next->GetParentNode(), nullptr);
  EXPECT_EQ(next->GetLevel(), root->GetLevel());
}

TEST_F(TreeTest, NotificationsFollowEveryChange) {
  CMXTree* a = Group(root, "a");
  CMXTree* a1 = Leaf(a, "a1");
  Leaf(a, "a2");
  EXPECT_EQ(log, (EventLog{"1 r<a", "1 a<a1", "1 a<a2"}));
  log.clear();
  a->DeleteNode(a1);
  EXPECT_EQ(log, (EventLog{"2 a<a1", "0 a1", "~a1"}));
  log.clear();
  CMXTree* b = Group(root, "b");
  Leaf(b, "b1");
  Leaf(b, "b2");
  log.clear();
  // The teardown of a subtree: each node after its own children, each child
  // announced to its parent first.
  root->RemoveAllChild();
  EXPECT_EQ(log, (EventLog{"2 a<a2", "0 a2", "~a2", "2 r<a", "0 a", "~a", "2 b<b1", "0 b1", "~b1", "2 b<b2", "0 b2",
                           "~b2", "2 r<b", "0 b", "~b"}));
  EXPECT_EQ(root->GetNodeCounts(), 0);
  EXPECT_EQ(root->GetSingleLevelChildCount(), 0);
  CHECK_TREE(root);
}

// During RemoveAllChild a payload sees its own node's counts without what lay
// below the children removed so far, each child still counted itself, and its
// child count after the bookkeeping; the nodes above keep their counts until
// their own child's removal is announced, and the ancestors of the emptied
// node settle at the end.
TEST(TreeTeardown, PayloadsSeeTheirOwnCountsAsALevelByLevelRemovalLeavesThem) {
  static std::vector<std::string> seen;
  seen.clear();
  class Recorder : public TestPayload {
   public:
    Recorder(const char* text, enNodeType type) : TestPayload(text, type, nullptr) { NonDelegatingAddRef(); }
    int OnCommandItem(CMXTree* tree, unsigned int command, void* data) override {
      if (command != MXCMD_CHILD_REMOVED) return 0;
      // The first child still to go does not point back at a leaving sibling.
      const CMXTree* first = tree->GetChildNode();
      EXPECT_TRUE(first == nullptr || first->GetPrevNode() == nullptr) << Name(tree);
      std::string entry = Name(tree) + "<" + Name(static_cast<CMXTree*>(data)) + " #" +
                          std::to_string(tree->GetSingleLevelChildCount()) + "/" +
                          std::to_string(tree->GetCheckCount());
      for (const CMXTree* n = tree; n != nullptr; n = n->GetParentNode()) {
        entry += " " + std::to_string(n->GetNodeCounts()) + "/" + std::to_string(n->GetRootCounts());
      }
      seen.push_back(entry);
      return 0;
    }
  };
  const auto add = [](CMXTree* parent, const char* text, CMXNode::enNodeType type) {
    return parent->InsertChildNode(new Recorder(text, type), nullptr, 1, nullptr);
  };
  // r(t(a(a1 a2) b c(d(d1)))), b checked.
  CMXTree r(new Recorder("r", CMXNode::MXNODE_GROUP));
  CMXTree* t = add(&r, "t", CMXNode::MXNODE_GROUP);
  CMXTree* a = add(t, "a", CMXNode::MXNODE_GROUP);
  add(a, "a1", CMXNode::MXNODE_LEAF);
  add(a, "a2", CMXNode::MXNODE_LEAF);
  add(t, "b", CMXNode::MXNODE_LEAF)->CheckSelfNode(CMXTree::MXCHECK_ON);
  CMXTree* c = add(t, "c", CMXNode::MXNODE_GROUP);
  add(add(c, "d", CMXNode::MXNODE_GROUP), "d1", CMXNode::MXNODE_LEAF);
  ASSERT_EQ(t->GetNodeCounts(), 7);  // a, a1, a2, b, c, d, d1
  ASSERT_EQ(t->GetRootCounts(), 3);  // a, c, d
  ASSERT_EQ(r.GetNodeCounts(), 8);
  ASSERT_EQ(r.GetRootCounts(), 4);

  t->RemoveAllChild();
  // Each entry: the node, the leaving child, the node's child and check
  // counts, then node/root counts from the node up to r.
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "a<a1 #1/0 2/0 7/3 8/4",
                      "a<a2 #0/0 2/0 7/3 8/4",
                      "t<a #2/1 5/3 8/4",  // a1 and a2 no longer counted, a still is
                      "t<b #1/0 5/3 8/4",
                      "d<d1 #0/0 1/0 2/1 5/3 8/4",
                      "c<d #0/0 1/1 5/3 8/4",
                      "t<c #0/0 3/2 8/4",
                  }));
  EXPECT_EQ(t->GetNodeCounts(), 0);
  EXPECT_EQ(t->GetRootCounts(), 0);
  EXPECT_EQ(r.GetNodeCounts(), 1);
  EXPECT_EQ(r.GetRootCounts(), 1);
  EXPECT_EQ(CheckTree(&r), "");
}

TEST_F(TreeTest, DestroyingANodeNotifiesItFirstAndItsChildrenAfterItsPayload) {
  CMXTree* a = Group(root, "a");
  Leaf(a, "a1");
  CMXTree* detached = nullptr;
  ASSERT_EQ(root->DetachNode(a), 0);
  detached = a;
  log.clear();
  delete detached;
  // a's payload is gone before its children, so nothing tells it of them.
  EXPECT_EQ(log, (EventLog{"0 a", "~a", "0 a1", "~a1"}));
}

TEST(Tree, DestroyingATopLevelNodeDestroysTheSiblingsAfterIt) {
  EventLog log;
  CMXTree* first = new CMXTree(Payload("a", CMXNode::MXNODE_LEAF, &log));
  CMXTree* second = first->InsertSiblingNode(Payload("b", CMXNode::MXNODE_LEAF, &log), nullptr, 1);
  second->InsertSiblingNode(Payload("c", CMXNode::MXNODE_LEAF, &log), nullptr, 1);
  Add(second, "b1", false, &log);
  first->DetachNode(first);  // no parent: only unlinks it from b
  EXPECT_EQ(second->GetPrevNode(), nullptr);
  log.clear();
  delete second;
  EXPECT_EQ(log, (EventLog{"0 b", "~b", "0 b1", "~b1", "0 c", "~c"}));
  delete first;
}

TEST_F(TreeTest, DetachAndAttachMoveCountsExactly) {
  CMXTree* a = Group(root, "a");
  CMXTree* b = Group(root, "b");
  CMXTree* g = Group(a, "g");
  Leaf(g, "g1");
  Leaf(g, "g2");
  const int before = root->GetNodeCounts();
  ASSERT_EQ(a->DetachNode(g), 0);
  CHECK_TREE(root);
  EXPECT_EQ(CheckTree(g, true), "");
  EXPECT_EQ(g->GetParentNode(), nullptr);
  EXPECT_EQ(g->GetNodeCounts(), 2);
  EXPECT_EQ(a->GetNodeCounts(), 0);
  EXPECT_EQ(a->GetChildNode(), nullptr);
  ASSERT_EQ(b->AttachNode(g, nullptr), 0);
  CHECK_TREE(root);
  EXPECT_EQ(b->GetNodeCounts(), 3);
  EXPECT_EQ(b->GetRootCounts(), 1);
  EXPECT_EQ(root->GetNodeCounts(), before);
  EXPECT_EQ(g->GetChildNode()->GetLevel(), 2);
}

TEST_F(TreeTest, AttachRefusesWhatWouldBreakTheTree) {
  CMXTree* a = Group(root, "a");
  CMXTree* a1 = Group(a, "a1");
  CMXTree bare;
  CMXTree* loose = new CMXTree(Payload("x"));
  const struct {
    CMXTree* parent;
    CMXTree* node;
  } cases[] = {
      {a, nullptr},  // null
      {a, &bare},    // no payload
      {a1, a},       // attached: has a parent
      {a1, root},    // an ancestor (the top of a1's tree)
      {root, root},  // itself
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.parent->AttachNode(c.node, nullptr), -1) << Name(c.node);
  }
  CHECK_TREE(root);
  EXPECT_EQ(Shape(root), "a(a1)");
  // A node after another in a top-level chain is not detached either.
  CMXTree* follower = loose->InsertSiblingNode(Payload("y"), nullptr, 1);
  EXPECT_EQ(a->AttachNode(follower, nullptr), -1);
  follower->InsertSiblingNode(Payload("z"), nullptr, 1);
  // Nor may a chain be attached below one of its own members.
  CMXTree* below = Add(follower, "y1");
  EXPECT_EQ(below->AttachNode(loose, nullptr), -1);
  // Beside a given child, before or after.
  ASSERT_EQ(a->AttachNode(loose, a1, nullptr, 0), 0);
  EXPECT_EQ(Shape(root), "a(x y(y1) z a1)");
  CHECK_TREE(root);
}

TEST_F(TreeTest, ChainReattachedAfterDetachAllCountsAsFreshInsertions) {
  CMXTree* a = Group(root, "a");
  CMXTree* x = Leaf(a, "x");
  Leaf(a, "y");
  CMXTree* z = Group(a, "z");
  Leaf(z, "z1");
  x->CheckSelfNode(CMXTree::MXCHECK_ON);
  const int fresh = a->GetNodeCounts();
  log.clear();
  CMXTree* chain = a->DetachAllChildNode();
  EXPECT_TRUE(log.empty());
  ASSERT_EQ(chain, x);
  EXPECT_EQ(Name(chain->GetNextNode()), "y");
  EXPECT_EQ(chain->GetTailNode(), z);
  for (CMXTree* n = chain; n != nullptr; n = n->GetNextNode()) EXPECT_EQ(n->GetParentNode(), nullptr);
  EXPECT_EQ(a->GetNodeCounts(), 0);
  EXPECT_EQ(a->GetSingleLevelChildCount(), 0);
  EXPECT_EQ(a->GetCheckCount(), 0);
  CHECK_TREE(root);
  CMXTree* b = Group(root, "b");
  log.clear();
  ASSERT_EQ(b->AttachNode(chain, nullptr), 0);
  EXPECT_EQ(log, (EventLog{"1 b<x", "1 b<y", "1 b<z"}));
  EXPECT_EQ(b->GetNodeCounts(), fresh);
  EXPECT_EQ(b->GetSingleLevelChildCount(), 3);
  EXPECT_EQ(b->GetCheckCount(), 1);
  EXPECT_EQ(z->GetChildNode()->GetLevel(), 2);
  CHECK_TREE(root);
  EXPECT_EQ(a->DetachAllChildNode(), nullptr);
}

TEST(Tree, LinkPrimitivesSpliceChains) {
  CMXTree parent;
  CMXTree* a = Add(&parent, "a");
  CMXTree* b = Add(&parent, "b");
  CMXTree* x = new CMXTree(Payload("x"));
  x->InsertSiblingNode(Payload("y"), nullptr, 1);
  CMXTree::InsertBack(x, a);
  EXPECT_EQ(Shape(&parent), "a x y b");
  EXPECT_EQ(x->GetParentNode(), &parent);
  CMXTree* y = x->GetNextNode();
  EXPECT_EQ(y->GetParentNode(), nullptr);  // only the chain's first node is adopted
  EXPECT_EQ(b->GetPrevNode(), y);
  CMXTree::DeleteLink(y);
  CMXTree::InsertFront(y, a);
  EXPECT_EQ(parent.GetChildNode(), y);
  EXPECT_EQ(Shape(&parent), "y a x b");
  CMXTree::DeleteLink(b);
  EXPECT_EQ(b->GetLevel(), 0);
  EXPECT_EQ(b->GetParentNode(), nullptr);
  // The last child is kept up to date: a plain insertion appends after x.
  CMXTree* c = Add(&parent, "c");
  EXPECT_EQ(x->GetNextNode(), c);
  delete b;
}

// Taking away the one unchecked child of a node whose other children are all
// checked leaves that node checked, and the change carries upward to an
// ancestor that was waiting only for it; whether the child goes first, in the
// middle or last, and whether it is deleted or detached.
TEST(TreeChecks, RemovingTheLastUncheckedChildChecksTheParentAndCarriesUp) {
  const struct {
    int removed;  // index of the unchecked child among a's three
    bool detach;
  } cases[] = {{0, false}, {1, false}, {2, false}, {0, true}, {2, true}};
  for (const auto& c : cases) {
    CMXTree root(Payload("r", CMXNode::MXNODE_GROUP));
    CMXTree* a = Add(&root, "a", true);
    Add(&root, "b")->CheckSelfNode(CMXTree::MXCHECK_ON);
    CMXTree* kids[3];
    for (int i = 0; i < 3; ++i) kids[i] = Add(a, "a" + std::to_string(i));
    for (int i = 0; i < 3; ++i) {
      if (i != c.removed) kids[i]->CheckSelfNode(CMXTree::MXCHECK_ON);
    }
    ASSERT_FALSE(a->GetFlags(CMXTree::MXFLAG_CHECKED));
    ASSERT_FALSE(root.GetFlags(CMXTree::MXFLAG_CHECKED));
    CMXTree* leaving = kids[c.removed];
    if (c.detach) {
      ASSERT_EQ(root.DetachNode(leaving), 0);
    } else {
      ASSERT_EQ(root.DeleteNode(leaving), 0);
    }
    EXPECT_TRUE(a->GetFlags(CMXTree::MXFLAG_CHECKED)) << c.removed << c.detach;
    EXPECT_EQ(a->GetCheckCount(), 2);
    EXPECT_TRUE(root.GetFlags(CMXTree::MXFLAG_CHECKED)) << c.removed << c.detach;
    EXPECT_EQ(root.GetCheckCount(), 2);
    EXPECT_EQ(CheckTree(&root), "");
    if (c.detach) delete leaving;
  }
}

TEST_F(TreeTest, CheckStatesCarryUpward) {
  CMXTree* a = Group(root, "a");
  CMXTree* kids[3];
  for (int i = 0; i < 3; ++i) kids[i] = Leaf(a, ("a" + std::to_string(i)).c_str());
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(a->GetFlags(CMXTree::MXFLAG_CHECKED));
    kids[i]->CheckSelfNode(CMXTree::MXCHECK_ON);
  }
  // a was root's only child: root is checked too.
  EXPECT_TRUE(a->GetFlags(CMXTree::MXFLAG_CHECKED));
  EXPECT_TRUE(root->GetFlags(CMXTree::MXFLAG_CHECKED));
  EXPECT_EQ(a->GetCheckCount(), 3);
  kids[1]->CheckSelfNode(CMXTree::MXCHECK_TOGGLE);
  EXPECT_FALSE(a->GetFlags(CMXTree::MXFLAG_CHECKED));
  EXPECT_FALSE(root->GetFlags(CMXTree::MXFLAG_CHECKED));
  CHECK_TREE(root);
  // An unchecked newcomer unchecks a checked parent; removing it checks the
  // parent again.
  kids[1]->CheckSelfNode(CMXTree::MXCHECK_ON);
  CMXTree* late = Leaf(a, "late");
  EXPECT_FALSE(a->GetFlags(CMXTree::MXFLAG_CHECKED));
  a->DeleteNode(late);
  EXPECT_TRUE(a->GetFlags(CMXTree::MXFLAG_CHECKED));
  CHECK_TREE(root);
  // A node without a payload keeps no counts and takes no state from its
  // children: a child checked while away and unchecked once back neither
  // drives its count below 0 nor unchecks it.
  CMXTree bare;
  bare.SetFlags(CMXTree::MXFLAG_CHECKED, true);
  CMXTree* c = Add(&bare, "c");
  bare.DetachNode(c);
  c->CheckSelfNode(CMXTree::MXCHECK_ON);
  bare.AttachNode(c, nullptr);
  c->CheckSelfNode(CMXTree::MXCHECK_OFF);
  EXPECT_EQ(bare.GetCheckCount(), 0);
  EXPECT_EQ(bare.GetSingleLevelChildCount(), 0);
  EXPECT_TRUE(bare.GetFlags(CMXTree::MXFLAG_CHECKED));
  CHECK_TREE(&bare);
}

}  // namespace
}  // namespace MorvexUNIT
