// Long random sequences of structural changes and check operations on one
// tree, with every invariant verified after each step. A failure prints the
// seed; MXUNIT_TREE_SEED=<n> in the environment replays that one seed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "support/tree_checker.h"

namespace MorvexUNIT {
namespace {

using test::CheckTree;
using test::Payload;

// Drives one tree through random operations. Nodes taken out of it move to m_loose, which owns
// them until they are attached again, so each node belongs either to the tree or to a loose chain.
class RandomTree {
 public:
  explicit RandomTree(unsigned int seed) : m_rng(seed), m_root(Payload("root", CMXNode::MXNODE_GROUP)) {}
  // Deleting a head also destroys the siblings after it, so a chain is deleted once, through its
  // first node.
  ~RandomTree() {
    for (CMXTree* chain : m_loose) delete chain;
  }

  // Applies one random operation; returns its description.
  std::string Step() {
    // Collected anew for each step, because an earlier one may have deleted or detached nodes. The
    // root is in the list, so Pick never gets 0 here.
    std::vector<CMXTree*> nodes = Collect();
    CMXTree* any = nodes[Pick(nodes.size())];
    // May be the same node as `any` or lie below it, so a drag is also tried onto itself or its
    // own subtree.
    CMXTree* other = nodes[Pick(nodes.size())];
    const CMXTree::NodeCompare byText = [](CMXNode* a, CMXNode* b) {
      return test::Narrow(a->GetUuid()) < test::Narrow(b->GetUuid()) ? -1 : 1;
    };
    switch (Pick(13)) {
      case 0:
      case 1: {  // plain insertion, beside a child or not
        CMXTree* sibling =
            Pick(2) != 0 && any->GetChildNode() != nullptr ? any->GetChildNode()->GetTailNode() : nullptr;
        any->InsertChildNode(NewPayload(), sibling, static_cast<int>(Pick(2)), nullptr);
        return "insert under " + test::Name(any);
      }
      case 2:  // sorted insertion
        // Nothing here clears the flag again, so later insertions under this node that name no
        // sibling are sorted too.
        any->SetFlags(CMXTree::MXFLAG_SORTED, true);
        any->InsertChildNode(NewPayload(), nullptr, 1, Pick(2) != 0 ? byText : nullptr);
        return "sorted insert under " + test::Name(any);
      case 3:
        if (any->GetParentNode() != nullptr) any->InsertSiblingNode(NewPayload(), nullptr, static_cast<int>(Pick(2)));
        return "insert beside " + test::Name(any);
      case 4:
        if (any == &m_root) return "nothing";
        {
          // The name is read before the deletion, while the node still exists.
          const std::string what = "delete " + test::Name(any);
          m_root.DeleteNode(any);
          return what;
        }
      case 5:
        if (any == &m_root) return "nothing";
        m_root.DetachNode(any);
        m_loose.push_back(any);
        return "detach";
      case 6:
        if (CMXTree* chain = any->DetachAllChildNode()) m_loose.push_back(chain);
        return "detach all children of " + test::Name(any);
      case 7: {  // attach a loose chain, beside a child or sorted
        if (m_loose.empty()) return "nothing";
        const size_t i = Pick(m_loose.size());
        CMXTree* sibling = any->GetChildNode();
        // On success the tree owns the whole chain and its head leaves m_loose, or the destructor
        // would delete it twice. A refused chain stays loose.
        if (any->AttachNode(m_loose[i], Pick(2) != 0 ? sibling : nullptr, nullptr, static_cast<int>(Pick(2))) == 0) {
          m_loose.erase(m_loose.begin() + static_cast<long>(i));
        }
        return "attach under " + test::Name(any);
      }
      case 8:
        m_root.DragNode(any, other, Pick(2) != 0);
        return "drag " + test::Name(any) + " onto " + test::Name(other);
      case 9:
        any->SetSliblingNodeOrder(any, static_cast<unsigned int>(Pick(6)));
        return "reorder " + test::Name(any);
      case 10:
        // Children are removed in one of four such steps; the others change nothing, though the
        // description is the same.
        if (Pick(4) == 0) any->RemoveAllChild();
        return "remove all children of " + test::Name(any);
      case 11:
        any->CheckSelfNode(static_cast<int>(Pick(3)));
        return "check self " + test::Name(any);
      default:
        any->CheckNode(static_cast<int>(Pick(3)));
        return "check subtree " + test::Name(any);
    }
  }

  std::string Check() {
    std::string problem = CheckTree(&m_root);
    for (const CMXTree* chain : m_loose) {
      // Each member of a loose chain is checked with its own call. The first problem ends the
      // loop, so a later good result cannot overwrite it.
      for (const CMXTree* n = chain; problem.empty() && n != nullptr; n = n->GetNextNode())
        problem = CheckTree(n, true);
    }
    return problem;
  }

 private:
  // Gives 0 to n - 1, so Pick(13) gives 0 to 12. n must be at least 1, since 0 - 1 wraps to the
  // largest size_t.
  size_t Pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(m_rng); }

  CMXNode* NewPayload() {
    return Payload("n" + std::to_string(m_made++), Pick(3) == 0 ? CMXNode::MXNODE_GROUP : CMXNode::MXNODE_LEAF);
  }

  // Every node of the tree, in pre-order.
  std::vector<CMXTree*> Collect() {
    // The walk from GetNextNode starts below the root, so the root is put in first.
    std::vector<CMXTree*> nodes{&m_root};
    for (CMXTree* n = m_root.GetNextNode(nullptr, 0, CMXTree::MXKIND_ALL); n != nullptr;
         n = m_root.GetNextNode(n, 0, CMXTree::MXKIND_ALL)) {
      nodes.push_back(n);
    }
    return nodes;
  }

  std::mt19937 m_rng;
  CMXTree m_root;
  std::vector<CMXTree*> m_loose;  // detached nodes and chains, heads only
  int m_made = 0;
};

TEST(TreeRandom, InvariantsHoldAfterEveryStep) {
  std::vector<unsigned int> seeds;
  if (const char* fixed = std::getenv("MXUNIT_TREE_SEED")) {
    seeds.push_back(static_cast<unsigned int>(std::strtoul(fixed, nullptr, 10)));
  } else {
    // Seed s lies between s * 7919 and s * 7919 + 999, such as 7919 to 8918 for 1 and 15838 to
    // 16837 for 2, so the twelve never coincide.
    for (unsigned int s = 1; s <= 12; ++s)
      seeds.push_back(s * 7919u + static_cast<unsigned int>(std::random_device{}() % 1000u));
  }
  for (const unsigned int seed : seeds) {
    RandomTree tree(seed);
    for (int step = 0; step < 1500; ++step) {
      const std::string what = tree.Step();
      const std::string problem = tree.Check();
      ASSERT_EQ(problem, "") << "seed " << seed << ", step " << step << " (" << what << ")";
    }
  }
}

}  // namespace
}  // namespace MorvexUNIT
