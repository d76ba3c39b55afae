// Shared by the tree tests: a payload class that records what the tree tells
// it, helpers that build and describe small trees, and CheckTree, which walks
// a tree without recursion and verifies every invariant the tree keeps.
#ifndef MXUNIT_TESTS_SUPPORT_TREE_CHECKER_H_
#define MXUNIT_TESTS_SUPPORT_TREE_CHECKER_H_

#include <string>
#include <vector>

#include "mxunit/tree.h"
#include "support/mxunit_test.h"

namespace MorvexUNIT::test {

// The name of a tree node: its payload's text, or "-" without one.
inline std::string Name(const CMXTree* node) {
  if (node == nullptr) return "null";
  return node->GetNode() != nullptr ? Narrow(node->GetUuid()) : "-";
}

// What payloads were told, in order: "0 a" (a's node destroyed), "1 a<b"
// (b added under a), "2 a<b" (b removed from under a), "~a" (a destroyed).
using EventLog = std::vector<std::string>;

class TestPayload : public CMXNode {
 public:
  TestPayload(const std::string& text, enNodeType type, EventLog* log) : m_text(Wide(text)), m_log(log) {
    SetType(type);
  }
  ~TestPayload() override {
    if (m_log != nullptr) m_log->push_back("~" + Narrow(m_text.c_str()));
  }

  const MXWCHAR* GetUuid() override { return m_text.empty() ? nullptr : m_text.c_str(); }
  int STDMETHODCALLTYPE AddAttribute(unsigned int id, void* a, void* b) override {
    lastId = id;
    lastA = a;
    lastB = b;
    return 7;
  }
  void* STDMETHODCALLTYPE GetAttribute(unsigned int id, void* a) override {
    lastId = id;
    lastA = a;
    return this;
  }
  int STDMETHODCALLTYPE DelAttribute(unsigned int id) override {
    lastId = id;
    return 9;
  }
  int OnCommandItem(CMXTree* tree, unsigned int command, void* data) override {
    if (m_log != nullptr) {
      std::string entry = std::to_string(command) + " " + Name(tree);
      if (data != nullptr) entry += "<" + Name(static_cast<CMXTree*>(data));
      m_log->push_back(entry);
    }
    return 0;
  }

  unsigned int lastId = 0;
  void* lastA = nullptr;
  void* lastB = nullptr;

 private:
  MXString m_text;
  EventLog* m_log;
};

// A new payload holding one reference, ready to be handed to a tree node.
inline TestPayload* Payload(const std::string& text, CMXNode::enNodeType type = CMXNode::MXNODE_LEAF,
                            EventLog* log = nullptr) {
  TestPayload* payload = new TestPayload(text, type, log);
  payload->NonDelegatingAddRef();
  return payload;
}

// Appends a child with a new payload (a group when `group`).
inline CMXTree* Add(CMXTree* parent, const std::string& text, bool group = false, EventLog* log = nullptr) {
  return parent->InsertChildNode(Payload(text, group ? CMXNode::MXNODE_GROUP : CMXNode::MXNODE_LEAF, log), nullptr, 1,
                                 nullptr);
}

// The subtree below `node` as "a(a1 a2) b"; a "*" after a name marks a
// checked node.
inline std::string Shape(const CMXTree* node) {
  std::string out;
  for (const CMXTree* child = node->GetChildNode(); child != nullptr; child = child->GetNextNode()) {
    if (!out.empty()) out += " ";
    out += Name(child);
    if (child->GetFlags(CMXTree::MXFLAG_CHECKED)) out += "*";
    if (child->IsHasChilds()) out += "(" + Shape(child) + ")";
  }
  return out;
}

// Walks `top` and everything below it in pre-order, without recursion, and
// returns a description of the first broken invariant, or "" when all hold:
// links agree both ways, every child is one level below its parent, node and
// root counts are the sums of the children's weights, no count is negative,
// and a node with a payload counts its children and its checked children
// (a node without one counts neither). A detached node is at level 0 while
// its children keep their levels until it is attached again: pass `detached`
// to skip the level test between `top` and its children.
inline std::string CheckTree(const CMXTree* top, bool detached = false) {
  if (top->GetParentNode() != nullptr) {
    bool linked = false;
    for (const CMXTree* c = top->GetParentNode()->GetChildNode(); c != nullptr; c = c->GetNextNode()) {
      linked = linked || c == top;
    }
    if (!linked) return Name(top) + ": not among its parent's children";
  }
  const CMXTree* node = top;
  while (node != nullptr) {
    const std::string at = Name(node) + " (level " + std::to_string(node->GetLevel()) + "): ";
    if (node->GetNodeCounts() < 0 || node->GetRootCounts() < 0 || node->GetCheckCount() < 0 ||
        node->GetSingleLevelChildCount() < 0) {
      return at + "negative count";
    }
    long nodes = 0, roots = 0, children = 0, checked = 0;
    const CMXTree* first = node->GetChildNode();
    if (first != nullptr && first->GetPrevNode() != nullptr) return at + "first child has a previous sibling";
    for (const CMXTree* c = first; c != nullptr; c = c->GetNextNode()) {
      if (c->GetParentNode() != node) return at + "child " + Name(c) + " has another parent";
      if (c->GetNextNode() != nullptr && c->GetNextNode()->GetPrevNode() != c) return at + "broken sibling links";
      const bool leveled = !(detached && node == top);
      if (leveled && c->GetLevel() != ((node->GetLevel() + 1) & 0xFFFF))
        return at + "child " + Name(c) + " at a wrong level";
      const bool group = c->GetNode() == nullptr || (c->GetNode()->GetType() & CMXNode::MXNODE_GROUP) != 0;
      nodes += group || c->IsHasChilds() ? c->GetNodeCounts() + 1 : 1;
      roots += group ? c->GetRootCounts() + 1 : c->IsHasChilds() ? c->GetRootCounts() : 0;
      ++children;
      if (c->GetFlags(CMXTree::MXFLAG_CHECKED)) ++checked;
    }
    if (node->GetNodeCounts() != nodes || node->GetRootCounts() != roots) {
      return at + "counts " + std::to_string(node->GetNodeCounts()) + "/" + std::to_string(node->GetRootCounts()) +
             ", children weigh " + std::to_string(nodes) + "/" + std::to_string(roots);
    }
    if (node->GetNode() == nullptr) children = checked = 0;
    if (node->GetSingleLevelChildCount() != children || node->GetCheckCount() != checked) {
      return at + "child/check count " + std::to_string(node->GetSingleLevelChildCount()) + "/" +
             std::to_string(node->GetCheckCount()) + ", expected " + std::to_string(children) + "/" +
             std::to_string(checked);
    }
    // Next in pre-order within top.
    if (first != nullptr) {
      node = first;
      continue;
    }
    while (node != top && node->GetNextNode() == nullptr) node = node->GetParentNode();
    node = node == top ? nullptr : node->GetNextNode();
  }
  return "";
}

}  // namespace MorvexUNIT::test

#endif  // MXUNIT_TESTS_SUPPORT_TREE_CHECKER_H_
