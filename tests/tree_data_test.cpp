// CMXNode and the data of a CMXTree node: payload types, ordering and
// queries, user data, attribute objects, flags and the check operations.
#include <gtest/gtest.h>

#include "support/tree_checker.h"

namespace MorvexUNIT {
namespace {

using test::Add;
using test::CheckTree;
using test::Payload;
using test::TestPayload;

TEST(TreePayload, TypeCompareAndQueries) {
  TestPayload* leaf = Payload("leaf");
  EXPECT_EQ(leaf->GetType(), 2);
  TestPayload* group = Payload("group", CMXNode::MXNODE_GROUP);
  TestPayload* three = Payload("three", static_cast<CMXNode::enNodeType>(3));
  const struct {
    CMXNode* a;
    CMXNode* b;
    int expected;
  } cases[] = {{group, leaf, -1}, {leaf, group, 1}, {leaf, leaf, 0}, {group, group, 0}, {three, group, 1}};
  for (const auto& c : cases) EXPECT_EQ(c.a->Compare(c.b), c.expected);
  EXPECT_EQ(leaf->CMXNode::OnCommandItem(nullptr, CMXNode::MXCMD_CHILD_ADDED, nullptr), -1);

  void* out = nullptr;
  EXPECT_EQ(leaf->NonDelegatingQueryInterface(IID_IMXAttribute, &out), S_OK);
  EXPECT_EQ(out, static_cast<IMXAttribute*>(leaf));
  EXPECT_EQ(leaf->NonDelegatingQueryInterface(IID_IUnknown, &out), S_OK);
  EXPECT_EQ(out, static_cast<IMXNonDelegatingUnknown*>(leaf));
  EXPECT_EQ(leaf->NonDelegatingQueryInterface(IID_IMXAttribute, nullptr), E_POINTER);
  const GUID other = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  EXPECT_EQ(leaf->NonDelegatingQueryInterface(other, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(leaf->NonDelegatingRelease(), 2u);  // 1 + the two successful queries
  leaf->NonDelegatingRelease();
  leaf->NonDelegatingRelease();
  group->NonDelegatingRelease();
  three->NonDelegatingRelease();
}

TEST(TreeData, PayloadAndUserData) {
  CMXTree node(Payload("a"));
  TestPayload* a = static_cast<TestPayload*>(node.GetNode());
  EXPECT_EQ(test::Narrow(node.GetUuid()), "a");
  // Attribute calls reach the payload unchanged.
  int x = 0, y = 0;
  EXPECT_EQ(node.AddAttribute(5, &x, &y), 7);
  EXPECT_EQ(a->lastId, 5u);
  EXPECT_EQ(a->lastB, &y);
  EXPECT_EQ(node.GetAttribute(6, &x), a);
  EXPECT_EQ(node.DelAttribute(8), 9);
  // DetachNode() hands the reference over; SetNode takes one without adding.
  EXPECT_EQ(node.DetachNode(), a);
  EXPECT_EQ(node.GetNode(), nullptr);
  EXPECT_EQ(node.GetUuid(), nullptr);
  node.SetNode(a);
  a->NonDelegatingAddRef();
  node.SetNode(Payload("b"));
  EXPECT_EQ(a->NonDelegatingRelease(), 0u);  // SetNode released a once

  static std::vector<std::pair<int, void*>> released;
  released.clear();
  auto f = [](void* p) { released.push_back({1, p}); };
  auto g = [](void* p) { released.push_back({2, p}); };
  int p = 0, q = 0;
  {
    CMXTree n;
    n.SetUsrData(&p, f);
    n.SetUsrData(&q, g);
    EXPECT_EQ(released, (std::vector<std::pair<int, void*>>{{1, &p}}));
    n.SetUsrData(&q, f);  // same data: only the function changes
    EXPECT_EQ(n.GetUsrData(), &q);
    EXPECT_EQ(released.size(), 1u);
  }
  EXPECT_EQ(released, (std::vector<std::pair<int, void*>>{{1, &p}, {1, &q}}));
  {
    CMXTree n;
    n.SetUsrData(&p, nullptr);
    n.SetUsrData(&q, nullptr);
  }
  EXPECT_EQ(released.size(), 2u);

  RECT rect = {1, 2, 3, 4};
  node.SetRect(rect);
  EXPECT_EQ(node.GetRect()->bottom, 4);
  node.SetIndex(3);
  EXPECT_EQ(node.GetIndex(), 3);
}

TEST(TreeData, AttributeObjectReferences) {
  TestPayload* attribute = Payload("attr");  // count 1: ours
  CMXTree node;
  IMXAttribute* out = nullptr;
  EXPECT_EQ(node.QueryAttribute(&out), -1);
  EXPECT_EQ(out, nullptr);
  node.SetAttribute(attribute);
  node.SetAttribute(attribute);  // still one reference held by the node
  EXPECT_EQ(node.QueryAttribute(&out), 0);
  EXPECT_EQ(out, attribute);
  EXPECT_EQ(attribute->NonDelegatingRelease(), 2u);  // ours + the node's
  node.SetAttribute(nullptr);
  EXPECT_EQ(attribute->NonDelegatingRelease(), 0u);

  // Destroying a node releases the attribute object it holds.
  test::EventLog log;
  TestPayload* held = Payload("held", CMXNode::MXNODE_LEAF, &log);
  CMXTree* owner = new CMXTree(Payload("owner"));
  owner->SetAttribute(held);
  EXPECT_EQ(held->NonDelegatingRelease(), 1u);  // the node's reference is all that is left
  EXPECT_TRUE(log.empty());
  delete owner;
  EXPECT_EQ(log, test::EventLog{"~held"});
}

TEST(TreeData, FlagsAndCheckOperations) {
  CMXTree node(Payload("n", CMXNode::MXNODE_GROUP));
  node.SetFlags(0x12345);
  EXPECT_EQ(node.GetFlags(), 0x2345);
  EXPECT_TRUE(node.GetFlags(CMXTree::MXFLAG_CHECKED));
  EXPECT_FALSE(node.GetFlags(CMXTree::MXFLAG_SORTED));
  node.SetFlags(0);
  CMXTree* a = Add(&node, "a");
  CMXTree* b = Add(&node, "b");
  Add(b, "b1");
  a->CheckSelfNode(CMXTree::MXCHECK_ON);
  b->CheckSelfNode(CMXTree::MXCHECK_ON);
  EXPECT_TRUE(node.GetFlags(CMXTree::MXFLAG_CHECKED));
  a->CheckSelfNode(CMXTree::MXCHECK_TOGGLE);
  EXPECT_FALSE(node.GetFlags(CMXTree::MXFLAG_CHECKED));
  // SetFlags(int) carries a change of bit 4 like SetFlags(bits, on).
  a->SetFlags(a->GetFlags() | CMXTree::MXFLAG_CHECKED);
  EXPECT_TRUE(node.GetFlags(CMXTree::MXFLAG_CHECKED));
  a->SetFlags(CMXTree::MXFLAG_VISIBLE);
  EXPECT_FALSE(node.GetFlags(CMXTree::MXFLAG_CHECKED));
  EXPECT_EQ(node.GetCheckCount(), 1);
  EXPECT_EQ(CheckTree(&node), "");

  const struct {
    int state;
    bool a, b, b1;
  } steps[] = {
      {1, true, true, true},     // check the whole subtree
      {3, true, true, true},     // unknown state: nothing
      {2, false, false, false},  // uncheck it
      {0, true, true, true},     // toggle each node on its own
  };
  for (const auto& s : steps) {
    node.CheckNode(s.state);
    EXPECT_EQ(a->GetFlags(CMXTree::MXFLAG_CHECKED), s.a) << s.state;
    EXPECT_EQ(b->GetFlags(CMXTree::MXFLAG_CHECKED), s.b) << s.state;
    EXPECT_EQ(b->GetChildNode()->GetFlags(CMXTree::MXFLAG_CHECKED), s.b1) << s.state;
    EXPECT_EQ(CheckTree(&node), "");
  }
  // A toggle flips the node itself even after its children changed it.
  b->GetChildNode()->CheckSelfNode(CMXTree::MXCHECK_OFF);
  EXPECT_FALSE(b->GetFlags(CMXTree::MXFLAG_CHECKED));
  node.CheckNode(CMXTree::MXCHECK_TOGGLE);
  EXPECT_FALSE(node.GetFlags(CMXTree::MXFLAG_CHECKED));
  EXPECT_EQ(CheckTree(&node), "");
}

}  // namespace
}  // namespace MorvexUNIT
