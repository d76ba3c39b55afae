// tree_example: keeps a small folder listing in a tree, checks one folder
// with everything in it, lists the checked entries and prints the whole tree
// with levels, counts and check marks.
#include <cstdio>
#include <string>

#include "mxunit/tree.h"

using MorvexUNIT::CMXNode;
using MorvexUNIT::CMXTree;
using MorvexUNIT::MXString;

// A folder (a group node) or a file (a leaf), known by its name.
class Entry : public CMXNode {
 public:
  Entry(const char* name, bool folder) : m_name(name, name + std::char_traits<char>::length(name)) {
    SetType(folder ? MXNODE_GROUP : MXNODE_LEAF);
  }
  const MXWCHAR* GetUuid() override { return m_name.c_str(); }
  int STDMETHODCALLTYPE AddAttribute(unsigned int, void*, void*) override { return -1; }
  void* STDMETHODCALLTYPE GetAttribute(unsigned int, void*) override { return nullptr; }
  int STDMETHODCALLTYPE DelAttribute(unsigned int) override { return -1; }

 private:
  MXString m_name;
};

// Adds an entry under `parent`; the new payload's one reference goes to the
// tree node.
CMXTree* Add(CMXTree* parent, const char* name, bool folder = false) {
  Entry* entry = new Entry(name, folder);
  entry->NonDelegatingAddRef();
  return parent->InsertChildNode(entry, nullptr, 1, nullptr);
}

std::string NameOf(const CMXTree* node) {
  std::string name;
  for (const MXWCHAR* c = node->GetUuid(); c != nullptr && *c != 0; ++c) name += static_cast<char>(*c);
  return name;
}

int main() {
  Entry* project = new Entry("project", true);
  project->NonDelegatingAddRef();
  CMXTree root(project);
  root.SetFlags(CMXTree::MXFLAG_SORTED, true);  // keep folders before files
  CMXTree* src = Add(&root, "src", true);
  src->SetFlags(CMXTree::MXFLAG_SORTED, true);
  Add(src, "main.cpp");
  Add(src, "util.cpp");
  CMXTree* detail = Add(src, "detail", true);
  Add(detail, "parse.cpp");
  Add(Add(&root, "docs", true), "guide.md");
  Add(&root, "README.md");

  src->CheckNode(CMXTree::MXCHECK_ON);  // src and everything below it

  std::printf("checked:\n");
  for (CMXTree* n = root.GetNextNode(nullptr, CMXTree::MXFLAG_CHECKED, CMXTree::MXKIND_ALL); n != nullptr;
       n = root.GetNextNode(n, CMXTree::MXFLAG_CHECKED, CMXTree::MXKIND_ALL)) {
    std::printf("  %s\n", NameOf(n).c_str());
  }

  std::printf("\n%-22s %5s %5s %6s\n", "tree", "level", "nodes", "groups");
  for (CMXTree* n = root.GetNextNode(nullptr, 0, CMXTree::MXKIND_ALL); n != nullptr;
       n = root.GetNextNode(n, 0, CMXTree::MXKIND_ALL)) {
    const std::string label = std::string(static_cast<size_t>(n->GetLevel()) * 2, ' ') +
                              (n->GetFlags(CMXTree::MXFLAG_CHECKED) ? "[x] " : "[ ] ") + NameOf(n) +
                              (n->IsRoot() ? "/" : "");
    std::printf("%-22s %5d %5d %6d\n", label.c_str(), n->GetLevel(), n->GetNodeCounts(), n->GetRootCounts());
  }
  std::printf("\n%d entries, %d of them folders\n", root.GetNodeCounts(), root.GetRootCounts());
  return 0;
}
