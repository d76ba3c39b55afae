// A chain a million levels deep: built by attaching chains to chains, then
// checked, walked, searched, checked and unchecked, sorted, re-levelled,
// partly torn down and destroyed. Nothing may recurse along the depth: a
// Windows main thread has 2 MiB of stack.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "support/tree_checker.h"

namespace MorvexUNIT {
namespace {

using test::CheckTree;
using test::Payload;
using test::TestPayload;
using test::Wide;

constexpr int kSegment = 64;
constexpr int kSegments = 15625;  // kSegment * kSegments = 1,000,000 nodes
constexpr int kDepth = kSegment * kSegments;

TEST(TreeDeep, MillionLevelChain) {
  // Every node shares one group payload, one reference each.
  TestPayload* shared = Payload("p", CMXNode::MXNODE_GROUP);
  const auto share = [shared] {
    shared->NonDelegatingAddRef();
    return shared;
  };

  // Short chains built by insertion at their bottom, then merged pairwise:
  // each merge attaches one chain under the bottom of another.
  std::vector<std::pair<CMXTree*, CMXTree*>> chains;  // head, bottom
  for (int s = 0; s < kSegments; ++s) {
    CMXTree* head = new CMXTree(share());
    CMXTree* bottom = head;
    for (int i = 1; i < kSegment; ++i) bottom = bottom->InsertChildNode(share(), nullptr, 1, nullptr);
    chains.emplace_back(head, bottom);
  }
  while (chains.size() > 1) {
    std::vector<std::pair<CMXTree*, CMXTree*>> merged;
    for (size_t i = 0; i + 1 < chains.size(); i += 2) {
      ASSERT_EQ(chains[i].second->AttachNode(chains[i + 1].first, nullptr), 0);
      merged.emplace_back(chains[i].first, chains[i + 1].second);
    }
    if (chains.size() % 2 != 0) merged.push_back(chains.back());
    chains.swap(merged);
  }
  CMXTree* head = chains[0].first;
  CMXTree* last = chains[0].second;
  TestPayload* leafPayload = Payload("bottom");
  CMXTree* bottom = last->InsertChildNode(leafPayload, nullptr, 1, nullptr);
  ASSERT_NE(bottom, nullptr);

  EXPECT_EQ(CheckTree(head), "");
  EXPECT_EQ(head->GetNodeCounts(), kDepth);
  EXPECT_EQ(head->GetRootCounts(), kDepth - 1);
  EXPECT_EQ(bottom->GetLevel(), (kDepth - 1) % 65536);  // head 65535, its child 0

  // Walks and searches.
  int visited = 0;
  for (CMXTree* n = head->GetNextNode(nullptr, 0, CMXTree::MXKIND_ALL); n != nullptr;
       n = head->GetNextNode(n, 0, CMXTree::MXKIND_ALL))
    ++visited;
  EXPECT_EQ(visited, kDepth);
  EXPECT_EQ(head->GetNextNode(nullptr, 0, CMXTree::MXKIND_LEAF), bottom);
  EXPECT_EQ(head->IsHasNode(leafPayload, CMXTree::MXKIND_LEAF), bottom);
  EXPECT_EQ(head->IsHasNode(leafPayload, CMXTree::MXKIND_GROUP), nullptr);
  EXPECT_EQ(head->IsHasNode(Wide("bottom").c_str(), CMXTree::MXKIND_ALL, nullptr), bottom);
  EXPECT_EQ(head->IsHasNode(bottom), 1);
  EXPECT_EQ(CMXTree::RecurGetNode(head, bottom), 0);
  EXPECT_EQ(bottom->GetInstanceNode(), head);

  // Check states: the whole chain, then one change carried all the way up.
  head->CheckNode(CMXTree::MXCHECK_ON);
  EXPECT_TRUE(bottom->GetFlags(CMXTree::MXFLAG_CHECKED));
  bottom->CheckSelfNode(CMXTree::MXCHECK_OFF);
  EXPECT_FALSE(head->GetFlags(CMXTree::MXFLAG_CHECKED));
  bottom->CheckSelfNode(CMXTree::MXCHECK_ON);
  EXPECT_TRUE(head->GetFlags(CMXTree::MXFLAG_CHECKED));
  head->CheckNode(CMXTree::MXCHECK_OFF);
  EXPECT_FALSE(bottom->GetFlags(CMXTree::MXFLAG_CHECKED));

  // Sorting every level: one child each, so nothing moves.
  head->SortChildren(CMXTree::MXSORT_ALL_LEVELS, nullptr);
  EXPECT_EQ(head->GetNextNode(nullptr, 0, CMXTree::MXKIND_LEAF), bottom);
  EXPECT_EQ(CheckTree(head), "");

  // Levels.
  head->SetLevel(7);
  EXPECT_EQ(bottom->GetLevel(), (7 + kDepth) % 65536);

  // Tear down the lower half below a middle node; the counts above follow.
  CMXTree* middle = head;
  for (int i = 0; i < kDepth / 2; ++i) middle = middle->GetChildNode();
  middle->RemoveAllChild();
  EXPECT_EQ(head->GetNodeCounts(), kDepth / 2);
  EXPECT_EQ(middle->GetNodeCounts(), 0);
  EXPECT_EQ(CheckTree(head), "");

  delete head;
  EXPECT_EQ(shared->NonDelegatingRelease(), 0u);  // every node released its reference
}

}  // namespace
}  // namespace MorvexUNIT
