// CMXTree navigation: link accessors, membership, the three searches, the
// filtered walk, dragging and reordering among siblings.
#include <gtest/gtest.h>

#include "support/tree_checker.h"

namespace MorvexUNIT {
namespace {

using test::Add;
using test::CheckTree;
using test::Name;
using test::Payload;
using test::Shape;
using test::Wide;

// The names GetNextNode visits below `top`, in order.
std::string Walk(const CMXTree* top, unsigned int mask, unsigned int kind) {
  std::string out;
  for (CMXTree* n = top->GetNextNode(nullptr, mask, kind); n != nullptr; n = top->GetNextNode(n, mask, kind)) {
    out += (out.empty() ? "" : " ") + Name(n);
  }
  return out;
}

// root: g(g1 h(h1 h2)) a(a1) b, where g and h are groups.
class TreeWalkTest : public ::testing::Test {
 protected:
  TreeWalkTest() {
    g = Add(&root, "g", true);
    g1 = Add(g, "g1");
    h = Add(g, "h", true);
    h1 = Add(h, "h1");
    h2 = Add(h, "h2");
    a = Add(&root, "a");
    a1 = Add(a, "a1");
    b = Add(&root, "b");
  }

  CMXTree root;
  CMXTree *g, *g1, *h, *h1, *h2, *a, *a1, *b;
};

TEST_F(TreeWalkTest, AccessorsAndMembership) {
  EXPECT_EQ(h2->GetInstanceNode(), &root);
  EXPECT_EQ(root.GetInstanceNode(), &root);
  EXPECT_EQ(b->GetHeadNode(), g);
  EXPECT_EQ(g->GetTailNode(), b);
  EXPECT_EQ(g->GetHeadNode(), g);
  EXPECT_TRUE(h->IsHasChilds());
  EXPECT_FALSE(b->IsHasChilds());
  EXPECT_TRUE(root.IsRoot());
  EXPECT_TRUE(h->IsRoot());
  EXPECT_FALSE(a->IsRoot());
  EXPECT_EQ(h1->QueryPNode(h), 1);
  EXPECT_EQ(h1->QueryPNode(g), 1);
  EXPECT_EQ(h1->QueryPNode(h1), 0);
  EXPECT_EQ(h1->QueryPNode(h2), 0);
  EXPECT_EQ(CMXTree::RecurGetNode(&root, h2), 0);
  EXPECT_EQ(CMXTree::RecurGetNode(&root, &root), -1);
  EXPECT_EQ(CMXTree::RecurGetNode(g, a1), -1);
  EXPECT_EQ(CMXTree::RecurGetNode(nullptr, a1), -1);
  EXPECT_EQ(g->IsHasNode(h1), 1);
  EXPECT_EQ(g->IsHasNode(a1), 0);
  EXPECT_EQ(g->IsHasNode(static_cast<CMXTree*>(nullptr)), 0);
}

TEST_F(TreeWalkTest, GetNextNodeWalksInPreOrderWithFilters) {
  EXPECT_EQ(Walk(&root, 0, CMXTree::MXKIND_ALL), "g g1 h h1 h2 a a1 b");
  EXPECT_EQ(Walk(&root, 0, CMXTree::MXKIND_LEAF), "g1 h1 h2 a a1 b");
  EXPECT_EQ(Walk(&root, 0, CMXTree::MXKIND_GROUP), "g h");
  EXPECT_EQ(Walk(&root, 0, 0), "");
  EXPECT_EQ(Walk(&root, 0, 7), Walk(&root, 0, CMXTree::MXKIND_ALL));  // kind AND MXKIND_ALL
  EXPECT_EQ(Walk(g, 0, CMXTree::MXKIND_ALL), "g1 h h1 h2");
  // Filtered on visibility: visible nodes qualify, but only the expanded ones
  // among them are entered.
  g->SetFlags(CMXTree::MXFLAG_EXPANDED, true);
  EXPECT_EQ(Walk(&root, CMXTree::MXFLAG_VISIBLE, CMXTree::MXKIND_ALL), "g g1 h a b");
  // Mask filters on any shared bit.
  h2->SetFlags(16, true);
  EXPECT_EQ(Walk(&root, 16, CMXTree::MXKIND_ALL), "h2");
  // A subtree without groups is not entered by a walk for groups: a is not.
  EXPECT_EQ(a->GetRootCounts(), 0);
  EXPECT_EQ(root.GetNextNode(g, 0, CMXTree::MXKIND_ALL), g1);
  EXPECT_EQ(root.GetNextNode(b, 0, CMXTree::MXKIND_ALL), nullptr);
  CMXTree empty;
  EXPECT_EQ(empty.GetNextNode(nullptr, 0, CMXTree::MXKIND_ALL), nullptr);
}

// The count-based pruning skips only subtrees that hold nothing of the kind:
// a group whose subtree holds groups and no leaf is entered by the walks and
// searches for groups and for every node, and passed over by those for leaves.
TEST_F(TreeWalkTest, GroupsOnlySubtreeIsEnteredUnlessLeavesAreWanted) {
  CMXTree* k = Add(&root, "k", true);
  CMXTree* k1 = Add(k, "k1", true);
  Add(k1, "k2", true);
  ASSERT_EQ(k->GetNodeCounts(), k->GetRootCounts());  // no leaf below k
  const struct {
    unsigned int kind;
    const char* walk;     // the walk below k
    const char* visited;  // what a search for a missing text compares, below root
  } cases[] = {
      {CMXTree::MXKIND_ALL, "k1 k2", "g g1 h h1 h2 a a1 b k k1 k2"},
      {CMXTree::MXKIND_GROUP, "k1 k2", "g g1 h a b k k1 k2"},
      {CMXTree::MXKIND_LEAF, "", "g g1 h h1 h2 a a1 b k"},
  };
  static std::string seen;
  const CMXTree::TextCompare spy = [](const MXWCHAR* own, const MXWCHAR*) {
    seen += (seen.empty() ? "" : " ") + test::Narrow(own);
    return 1;
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Walk(k, 0, c.kind), c.walk) << c.kind;
    seen.clear();
    EXPECT_EQ(root.IsHasNode(Wide("none").c_str(), c.kind, spy), nullptr);
    EXPECT_EQ(seen, c.visited) << c.kind;
  }
  EXPECT_EQ(Walk(&root, 0, CMXTree::MXKIND_GROUP), "g h k k1 k2");
  EXPECT_EQ(Walk(&root, 0, CMXTree::MXKIND_ALL), "g g1 h h1 h2 a a1 b k k1 k2");
  EXPECT_EQ(root.IsHasNode(k1->GetChildNode()->GetNode(), CMXTree::MXKIND_GROUP), k1->GetChildNode());
}

TEST_F(TreeWalkTest, SearchesByPayloadAndText) {
  EXPECT_EQ(root.IsHasNode(h1->GetNode(), CMXTree::MXKIND_ALL), h1);
  EXPECT_EQ(root.IsHasNode(h1->GetNode(), CMXTree::MXKIND_LEAF), h1);
  EXPECT_EQ(root.IsHasNode(h1->GetNode(), CMXTree::MXKIND_GROUP), nullptr);
  EXPECT_EQ(g->IsHasNode(a1->GetNode(), CMXTree::MXKIND_ALL), nullptr);  // outside the subtree
  EXPECT_EQ(root.IsHasNode(static_cast<CMXNode*>(nullptr), CMXTree::MXKIND_GROUP), nullptr);
  CMXTree* bare = Add(a1, "bare", true);  // a group, with or without its payload
  static_cast<IMXAttribute*>(bare->DetachNode())->Release();
  EXPECT_EQ(root.IsHasNode(static_cast<CMXNode*>(nullptr), CMXTree::MXKIND_GROUP), bare);

  const MXString h2Text = Wide("h2");
  EXPECT_EQ(root.IsHasNode(h2Text.c_str(), CMXTree::MXKIND_ALL, nullptr), h2);
  EXPECT_EQ(root.IsHasNode(h2Text.c_str(), CMXTree::MXKIND_GROUP, nullptr), nullptr);
  EXPECT_EQ(root.IsHasNode(Wide("h").c_str(), CMXTree::MXKIND_ALL, nullptr), h);  // exact, not a prefix
  EXPECT_EQ(root.IsHasNode(Wide("").c_str(), CMXTree::MXKIND_ALL, nullptr), nullptr);
  EXPECT_EQ(root.IsHasNode(static_cast<const MXWCHAR*>(nullptr), CMXTree::MXKIND_ALL, nullptr), nullptr);
  // A comparison function runs on every visited node with text, before the
  // kind test; a search for groups does not enter a subtree without any.
  static std::vector<std::string> seen;
  seen.clear();
  const CMXTree::TextCompare spy = [](const MXWCHAR* own, const MXWCHAR*) {
    seen.push_back(test::Narrow(own));
    return 1;
  };
  EXPECT_EQ(root.IsHasNode(h2Text.c_str(), 5, spy), nullptr);
  EXPECT_EQ(seen, (std::vector<std::string>{"g", "g1", "h", "h1", "h2", "a", "a1", "b"}));
  seen.clear();
  root.IsHasNode(h2Text.c_str(), CMXTree::MXKIND_GROUP, spy);
  EXPECT_EQ(seen, (std::vector<std::string>{"g", "g1", "h", "a", "a1", "b"}));  // h holds no group
}

TEST_F(TreeWalkTest, DragNode) {
  CMXTree* c = Add(&root, "c", true);
  CMXTree* c1 = Add(c, "c1");
  EXPECT_EQ(root.DragNode(nullptr, g, true), -1);
  EXPECT_EQ(root.DragNode(g1, g1, true), -1);
  EXPECT_EQ(root.DragNode(h1, h2, true), -2);  // onto a leaf sibling
  EXPECT_EQ(root.DragNode(h1, h, true), -2);   // onto its own parent
  EXPECT_EQ(root.DragNode(h, c, false), -3);   // groups need `any`
  EXPECT_EQ(root.DragNode(g, h1, true), -1);   // into its own subtree
  EXPECT_EQ(root.DragNode(g, g1, true), -1);   // onto its own leaf child
  EXPECT_EQ(Shape(&root), "g(g1 h(h1 h2)) a(a1) b c(c1)");
  // A leaf dropped on a leaf under another group joins that group, sorted
  // when the group keeps its children sorted.
  EXPECT_EQ(root.DragNode(h1, c1, false), 0);
  EXPECT_EQ(Shape(&root), "g(g1 h(h2)) a(a1) b c(c1 h1)");
  // A leaf dropped straight on a group that is not its parent joins it.
  EXPECT_EQ(root.DragNode(g1, c, false), 0);
  EXPECT_EQ(Shape(&root), "g(h(h2)) a(a1) b c(c1 h1 g1)");
  EXPECT_EQ(g1->GetLevel(), 1);
  EXPECT_EQ(c->GetSingleLevelChildCount(), 3);
  EXPECT_EQ(CheckTree(&root), "");
  EXPECT_EQ(root.DragNode(g1, g, false), 0);
  EXPECT_EQ(Shape(&root), "g(h(h2) g1) a(a1) b c(c1 h1)");
  c->SetFlags(CMXTree::MXFLAG_SORTED, true);
  EXPECT_EQ(root.DragNode(h, c1, true), 0);
  EXPECT_EQ(Shape(&root), "g(g1) a(a1) b c(h(h2) c1 h1)");
  EXPECT_EQ(h2->GetLevel(), 2);
  EXPECT_EQ(CheckTree(&root), "");
  // A leaf target at the top level: the node goes back under its old parent.
  CMXTree* top = root.InsertSiblingNode(Payload("top"), nullptr, 1);
  EXPECT_EQ(root.DragNode(g1, top, false), -1);
  EXPECT_EQ(g1->GetParentNode(), g);
  // ... and a node without a parent stays where it is.
  CMXTree* top2 = top->InsertSiblingNode(Payload("top2"), nullptr, 1);
  EXPECT_EQ(root.DragNode(top2, top, false), -2);
  CMXTree* top3 = top2->InsertSiblingNode(Payload("top3", CMXNode::MXNODE_GROUP), nullptr, 1);
  EXPECT_EQ(root.DragNode(top3, top, true), -1);
  EXPECT_EQ(top2->GetNextNode(), top3);
  EXPECT_EQ(CheckTree(&root), "");
  root.DeleteNode(top);  // unlinks top, so the rest stays in root's chain
}

TEST(TreeOrder, SetSliblingNodeOrder) {
  const struct {
    const char* node;
    unsigned int position;
    int result;
    const char* shape;
  } cases[] = {
      {"d", 2, 2, "a d b c"}, {"a", 3, 3, "b c a d"}, {"b", 2, 2, "a b c d"},
      {"a", 0, 4, "b c d a"}, {"c", 9, 4, "a b d c"}, {"d", 1, 1, "d a b c"},
  };
  for (const auto& c : cases) {
    CMXTree root(Payload("r", CMXNode::MXNODE_GROUP));
    CMXTree* node = nullptr;
    for (const char* name : {"a", "b", "c", "d"}) {
      CMXTree* n = Add(&root, name);
      if (Name(n) == c.node) node = n;
    }
    node->CheckSelfNode(CMXTree::MXCHECK_ON);
    EXPECT_EQ(root.GetChildNode()->SetSliblingNodeOrder(node, c.position), c.result) << c.node << c.position;
    EXPECT_EQ(Shape(&root),
              std::string(c.shape).replace(std::string(c.shape).find(c.node), 1, std::string(c.node) + "*"));
    EXPECT_EQ(CheckTree(&root), "");
  }
  CMXTree root(Payload("r", CMXNode::MXNODE_GROUP));
  CMXTree* only = Add(&root, "only");
  EXPECT_EQ(only->SetSliblingNodeOrder(only, 0), 1);
  EXPECT_EQ(root.GetChildNode(), only);
  EXPECT_EQ(CheckTree(&root), "");
  CMXTree other;
  CMXTree* stranger = Add(&other, "x");
  EXPECT_EQ(only->SetSliblingNodeOrder(stranger, 1), -1);
  EXPECT_EQ(only->SetSliblingNodeOrder(nullptr, 1), -1);
  EXPECT_EQ(root.SetSliblingNodeOrder(&root, 1), -1);  // no parent
}

}  // namespace
}  // namespace MorvexUNIT
