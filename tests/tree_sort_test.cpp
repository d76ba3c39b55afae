// CMXTree::SortChildren: the order it gives against the tree's own sorted
// insertion (every child taken out and attached again, first to last), on
// fixed cases and on random trees, with the invariant checker run after every
// sort, nothing but the order of siblings changed, and the notifications the
// payloads hear. A failure prints the seed; MXUNIT_TREE_SEED=<n> in the
// environment replays it.
//
// Built a second time with MXUNIT_SORT_WITHOUT_MEMORY (tree_sort_alloc_tests,
// through the allocation seam of support/alloc_fault.h), every allocation
// fails while SortChildren runs, so the same tests check the sort that needs
// no memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "support/tree_checker.h"
#ifdef MXUNIT_SORT_WITHOUT_MEMORY
#include "support/alloc_fault.h"
#endif

namespace MorvexUNIT {
namespace {

using test::CheckTree;
using test::EventLog;
using test::Name;
using test::Shape;
using test::TestPayload;

// How KeyPayload::Compare orders: by key, or as CMXNode::Compare does (groups
// of type 1 first, everything else equal).
enum class Order { kKey, kType };
Order g_order = Order::kKey;

// A payload with a sort key. A stand-in payload compares equal to everything
// in both directions, so that sorted insertion passes over it as over a child
// without a payload, and goes last itself: it takes the place of a child
// without a payload in the tree that is sorted by insertion.
class KeyPayload : public TestPayload {
 public:
  KeyPayload(const std::string& text, enNodeType type, int key, bool standIn, EventLog* log)
      : TestPayload(text, type, log), m_key(key), m_standIn(standIn) {
    NonDelegatingAddRef();
  }
  int Compare(CMXNode* other) override {
    const auto* that = static_cast<KeyPayload*>(other);
    if (m_standIn || that->m_standIn) return 0;
    if (g_order == Order::kType) return CMXNode::Compare(other);
    return m_key < that->m_key ? -1 : (m_key > that->m_key ? 1 : 0);
  }
  int OnCommandItem(CMXTree* tree, unsigned int command, void* data) override {
    // Only what a sort sends is of interest here; the log's own allocations
    // do not fail.
    if (command != MXCMD_CHILDREN_SORTED) return 0;
#ifdef MXUNIT_SORT_WITHOUT_MEMORY
    const auto fails = test::g_allocationFails;
    test::g_allocationFails = nullptr;
#endif
    TestPayload::OnCommandItem(tree, command, data);
#ifdef MXUNIT_SORT_WITHOUT_MEMORY
    test::g_allocationFails = fails;
#endif
    return 0;
  }
  int Key() const { return m_key; }
  bool StandIn() const { return m_standIn; }

 private:
  int m_key;
  bool m_standIn;
};

// node->SortChildren(depth, cmp), with no allocation granted under
// MXUNIT_SORT_WITHOUT_MEMORY.
void Sort(CMXTree* node, int depth, CMXTree::NodeCompare cmp) {
#ifdef MXUNIT_SORT_WITHOUT_MEMORY
  test::g_allocationFails = [](std::size_t, std::size_t) { return true; };
#endif
  node->SortChildren(depth, cmp);
#ifdef MXUNIT_SORT_WITHOUT_MEMORY
  test::g_allocationFails = nullptr;
#endif
}

// Descending by key; stand-ins as in KeyPayload::Compare.
int Descending(CMXNode* a, CMXNode* b) {
  const auto* x = static_cast<KeyPayload*>(a);
  const auto* y = static_cast<KeyPayload*>(b);
  if (x->StandIn() || y->StandIn()) return 0;
  return x->Key() > y->Key() ? -1 : (x->Key() < y->Key() ? 1 : 0);
}

// The node's number, kept in its user data.
int Id(const CMXTree* node) { return static_cast<int>(reinterpret_cast<std::intptr_t>(node->GetUsrData())); }

// The subtree below `node` by numbers: "3(5 4) 7".
std::string Ids(const CMXTree* node) {
  std::string out;
  for (const CMXTree* c = node->GetChildNode(); c != nullptr; c = c->GetNextNode()) {
    out += (out.empty() ? "" : " ") + std::to_string(Id(c));
    if (c->IsHasChilds()) out += "(" + Ids(c) + ")";
  }
  return out;
}

// The sort of reference: with the keep-sorted flag set, every child of each
// node is detached and attached again, first to last, through sorted
// insertion.
void SortByInsertion(CMXTree* top, int depth, CMXTree::NodeCompare cmp) {
  std::vector<CMXTree*> parents{top};
  if (depth == CMXTree::MXSORT_ALL_LEVELS) {
    for (CMXTree* n = top->GetNextNode(nullptr, 0, CMXTree::MXKIND_ALL); n != nullptr;
         n = top->GetNextNode(n, 0, CMXTree::MXKIND_ALL)) {
      parents.push_back(n);
    }
  }
  for (CMXTree* parent : parents) {
    std::vector<CMXTree*> children;
    for (CMXTree* c = parent->GetChildNode(); c != nullptr; c = c->GetNextNode()) children.push_back(c);
    parent->SetFlags(CMXTree::MXFLAG_SORTED, true);
    for (CMXTree* c : children) parent->DetachNode(c);
    for (CMXTree* c : children) ASSERT_EQ(parent->AttachNode(c, cmp), 0);
  }
}

// The payloads that must hear MXCMD_CHILDREN_SORTED, in post-order.
void ExpectedNotices(const CMXTree* node, int depth, bool top, EventLog& out) {
  if (depth == CMXTree::MXSORT_ALL_LEVELS || top) {
    for (const CMXTree* c = node->GetChildNode(); c != nullptr && depth == CMXTree::MXSORT_ALL_LEVELS;
         c = c->GetNextNode()) {
      ExpectedNotices(c, depth, false, out);
    }
    if (node->GetNode() != nullptr && node->IsHasChilds()) out.push_back("3 " + Name(node));
  }
}

// Everything of a node that a sort must leave alone.
using Facts = std::tuple<int, int, int, int, int, int, int, int>;
std::map<int, Facts> FactsOf(const CMXTree* root) {
  std::map<int, Facts> facts;
  const auto add = [&facts](const CMXTree* n) {
    facts[Id(n)] = Facts(n->GetParentNode() != nullptr ? Id(n->GetParentNode()) : -1, n->GetFlags(), n->GetNodeCounts(),
                         n->GetRootCounts(), n->GetLevel(), n->GetSingleLevelChildCount(), n->GetCheckCount(),
                         n->GetNode() != nullptr);
  };
  add(root);
  for (CMXTree* n = root->GetNextNode(nullptr, 0, CMXTree::MXKIND_ALL); n != nullptr;
       n = root->GetNextNode(n, 0, CMXTree::MXKIND_ALL)) {
    add(n);
  }
  return facts;
}

// Two equal random trees from one seed: in the first, some groups have no
// payload; in the reference, stand-in payloads take their place. Nodes are
// numbered in their user data, the roots 0.
class TwinTrees {
 public:
  explicit TwinTrees(unsigned int seed) : m_rng(seed) {
    for (int side = 0; side < 2; ++side) m_nodes[side].push_back(new CMXTree(Make(0, CMXNode::MXNODE_GROUP, 0, false)));
    const int count = 1 + static_cast<int>(Pick(1500));
    for (int id = 1; id <= count; ++id) {
      // Parents among the latest nodes make the trees deep, the root and the
      // first nodes wide (sibling lists of hundreds, merged in runs), others
      // at random.
      const size_t size = m_nodes[0].size();
      const size_t where = Pick(8);
      const size_t p = where < 2   ? size - 1 - Pick(std::min<size_t>(3, size))
                       : where < 5 ? Pick(std::min<size_t>(3, size))
                                   : Pick(size);
      const int roll = static_cast<int>(Pick(20));
      const int type = roll < 7 ? CMXNode::MXNODE_GROUP : (roll == 7 ? 3 : CMXNode::MXNODE_LEAF);
      const int key = static_cast<int>(Pick(5));
      const bool bare = type == CMXNode::MXNODE_GROUP && Pick(6) == 0;
      const int flags = static_cast<int>(Pick(4)) * 16;
      for (int side = 0; side < 2; ++side) {
        CMXTree* n = m_nodes[side][p]->InsertChildNode(Make(id, type, key, bare && side == 1), nullptr, 1, nullptr);
        EXPECT_NE(n, nullptr);
        // Still a group, and without children that it would have counted.
        if (bare && side == 0) static_cast<IMXAttribute*>(n->DetachNode())->Release();
        n->SetUsrData(reinterpret_cast<void*>(static_cast<std::intptr_t>(id)), nullptr);
        n->SetFlags(flags, true);
        m_nodes[side].push_back(n);
      }
    }
    // Check states, the same on both sides.
    for (size_t i = 0; i < m_nodes[0].size(); ++i) {
      if (Pick(3) != 0) continue;
      const int state = static_cast<int>(Pick(3));
      for (auto& nodes : m_nodes) nodes[i]->CheckSelfNode(state);
    }
  }
  ~TwinTrees() {
    for (auto& nodes : m_nodes) delete nodes[0];
  }

  size_t Pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(m_rng); }
  size_t Size() const { return m_nodes[0].size(); }
  CMXTree* Sorted(size_t i) const { return m_nodes[0][i]; }
  CMXTree* Reference(size_t i) const { return m_nodes[1][i]; }
  EventLog& Log() { return m_log; }

 private:
  CMXNode* Make(int id, int type, int key, bool standIn) {
    return new KeyPayload("n" + std::to_string(id), static_cast<CMXNode::enNodeType>(type), key, standIn,
                          standIn ? nullptr : &m_log);
  }

  std::mt19937 m_rng;
  EventLog m_log;
  std::vector<CMXTree*> m_nodes[2];
};

TEST(TreeSort, RandomTreesSortAsSortedInsertionDoes) {
  const struct {
    Order order;
    CMXTree::NodeCompare cmp;
    const char* name;
  } orders[] = {{Order::kKey, nullptr, "by key"}, {Order::kType, nullptr, "by type"}, {Order::kKey, Descending, "cmp"}};
  // MXUNIT_TREE_SEED=<n> in the environment replays the one seed a failure names.
  const char* fixed = std::getenv("MXUNIT_TREE_SEED");
  const unsigned int base =
      fixed != nullptr ? static_cast<unsigned int>(std::strtoul(fixed, nullptr, 10)) : std::random_device{}() % 100000u;
  for (unsigned int seed = base; seed < base + (fixed != nullptr ? 1 : 60); ++seed) {
    TwinTrees trees(seed);
    for (int round = 0; round < 4; ++round) {
      const auto& order = orders[trees.Pick(3)];
      g_order = order.order;
      const size_t at = trees.Pick(4) == 0 ? trees.Pick(trees.Size()) : 0;
      const int depth = trees.Pick(3) == 0 ? CMXTree::MXSORT_LEVEL : CMXTree::MXSORT_ALL_LEVELS;
      CMXTree* top = trees.Sorted(at);
      const std::string what = "seed " + std::to_string(seed) + ", round " + std::to_string(round) + ", " + order.name +
                               ", depth " + std::to_string(depth) + ", at n" + std::to_string(at);
      const std::map<int, Facts> before = FactsOf(trees.Sorted(0));
      EventLog expected;
      ExpectedNotices(top, depth, true, expected);
      trees.Log().clear();

      Sort(top, depth, order.cmp);
      SortByInsertion(trees.Reference(at), depth, order.cmp);

      ASSERT_EQ(CheckTree(trees.Sorted(0)), "") << what;
      ASSERT_EQ(Ids(trees.Sorted(0)), Ids(trees.Reference(0))) << what;
      ASSERT_EQ(FactsOf(trees.Sorted(0)), before) << what;
      // Post-order and once each, so the notices name the nodes in the order
      // the sorted tree gives.
      EventLog after;
      ExpectedNotices(top, depth, true, after);
      ASSERT_EQ(trees.Log(), after) << what;
      ASSERT_EQ(trees.Log().size(), expected.size()) << what;
      // The last child is known afresh: a plain insertion appends.
      CMXTree* added =
          top->InsertChildNode(new KeyPayload("x", CMXNode::MXNODE_LEAF, 0, false, nullptr), nullptr, 1, nullptr);
      ASSERT_EQ(top->GetChildNode()->GetTailNode(), added) << what;
      ASSERT_EQ(added->GetPrevNode() == nullptr, top->GetChildNode() == added) << what;
      top->DeleteNode(added);
    }
  }
}

// Fixed cases, each with the children as a list of "name:key" (a name ending
// in "/" a group, "-" a group without a payload), sorted by key.
TEST(TreeSort, OrdersFixedCasesAsSortedInsertion) {
  const struct {
    const char* children;
    const char* sorted;
  } cases[] = {
      {"", ""},
      {"a:1", "a"},
      {"b:2 a:1", "a b"},
      {"a:1 b:1 c:0 d:1 e:0", "c e a b d"},  // stable
      {"-1 b:2 a:1", "-1 a b"},              // in front: nothing before it
      {"b:2 -1 a:1 c:3", "a b -1 c"},        // after b, the highest before it
      {"b:2 c:2 -1 a:2", "b c -1 a"},        // after the last of the highest
      {"c:3 -1 b:2 -2 a:1", "a b c -1 -2"},  // both after c, in order
      {"a:1 -1 c:3 -2 b:2", "a -1 b c -2"},
      {"-1 -2", "-1 -2"},
      {"e:4 d:3 c:2 b:1 a:0", "a b c d e"},
  };
  g_order = Order::kKey;
  for (const auto& c : cases) {
    EventLog log;
    CMXTree root(new KeyPayload("r", CMXNode::MXNODE_GROUP, 0, false, &log));
    std::string names = c.children;
    for (size_t start = 0; start < names.size();) {
      size_t end = names.find(' ', start);
      if (end == std::string::npos) end = names.size();
      const std::string item = names.substr(start, end - start);
      start = end + 1;
      if (item[0] == '-') {
        CMXTree* bare =
            root.InsertChildNode(new KeyPayload(item, CMXNode::MXNODE_GROUP, 0, false, nullptr), nullptr, 1, nullptr);
        static_cast<IMXAttribute*>(bare->DetachNode())->Release();
        bare->SetUsrData(reinterpret_cast<void*>(static_cast<std::intptr_t>(std::stoi(item.substr(1)))), nullptr);
        continue;
      }
      const size_t colon = item.find(':');
      root.InsertChildNode(
          new KeyPayload(item.substr(0, colon), CMXNode::MXNODE_LEAF, std::stoi(item.substr(colon + 1)), false, &log),
          nullptr, 1, nullptr);
    }
    log.clear();
    Sort(&root, CMXTree::MXSORT_LEVEL, nullptr);
    std::string shape;
    for (const CMXTree* n = root.GetChildNode(); n != nullptr; n = n->GetNextNode()) {
      shape += (shape.empty() ? "" : " ") + (n->GetNode() != nullptr ? Name(n) : "-" + std::to_string(Id(n)));
    }
    EXPECT_EQ(shape, c.sorted) << c.children;
    EXPECT_EQ(CheckTree(&root), "") << c.children;
    EXPECT_EQ(log, root.IsHasChilds() ? EventLog{"3 r"} : EventLog{}) << c.children;
  }
}

// With MXSORT_LEVEL the grandchildren keep their order; the default
// CMXNode::Compare puts groups of type 1 first; check states, counts and the
// keep-sorted flag stay as they were.
TEST(TreeSort, OneLevelOrEveryLevel) {
  g_order = Order::kType;
  EventLog log;
  CMXTree root(new KeyPayload("r", CMXNode::MXNODE_GROUP, 0, false, &log));
  const auto add = [&log](CMXTree* parent, const char* name, int type) {
    return parent->InsertChildNode(new KeyPayload(name, static_cast<CMXNode::enNodeType>(type), 0, false, &log),
                                   nullptr, 1, nullptr);
  };
  CMXTree* a = add(&root, "a", CMXNode::MXNODE_LEAF);
  CMXTree* g = add(&root, "g", CMXNode::MXNODE_GROUP);
  add(g, "g1", CMXNode::MXNODE_LEAF);
  add(g, "g2", CMXNode::MXNODE_GROUP);
  add(&root, "t", 3);  // not type 1: sorts with the leaves
  add(&root, "h", CMXNode::MXNODE_GROUP);
  a->CheckSelfNode(CMXTree::MXCHECK_ON);
  g->CheckNode(CMXTree::MXCHECK_ON);
  log.clear();
  Sort(&root, CMXTree::MXSORT_LEVEL, nullptr);
  EXPECT_EQ(Shape(&root), "g*(g1* g2*) h a* t");
  EXPECT_EQ(log, EventLog{"3 r"});
  log.clear();
  Sort(&root, CMXTree::MXSORT_ALL_LEVELS, nullptr);
  EXPECT_EQ(Shape(&root), "g*(g2* g1*) h a* t");
  EXPECT_EQ(log, (EventLog{"3 g", "3 r"}));
  EXPECT_EQ(root.GetCheckCount(), 2);
  EXPECT_EQ(root.GetNodeCounts(), 6);
  EXPECT_FALSE(root.GetFlags(CMXTree::MXFLAG_SORTED));
  EXPECT_EQ(CheckTree(&root), "");
  // A node without children sorts nothing and hears nothing.
  log.clear();
  Sort(a, CMXTree::MXSORT_ALL_LEVELS, nullptr);
  Sort(a, CMXTree::MXSORT_LEVEL, nullptr);
  EXPECT_TRUE(log.empty());
}

}  // namespace
}  // namespace MorvexUNIT
