// tree_example: keeps a folder listing in a tree (a small built-in one, or
// the folder named on the command line), checks the first folder with
// everything in it, lists the checked entries and prints the whole tree with
// levels, counts and check marks.
#include <cstdio>
#include <memory>
#include <string>

#include "folder_listing.h"

int main(int argc, char** argv) {
  std::unique_ptr<CMXTree> root(NewRoot(MXTEXT("project")));
  if (argc > 1) {
    if (!AddFolderListing(root.get(), argv[1])) {
      std::fprintf(stderr, "tree_example: cannot read the folder %s\n", argv[1]);
      return 1;
    }
  } else {
    AddSampleListing(root.get());
  }

  CMXTree* folder = root->GetNextNode(nullptr, kAnyFlags, CMXTree::MXKIND_GROUP);
  if (folder != nullptr) folder->CheckNode(CMXTree::MXCHECK_ON);  // the folder and everything below it

  std::printf("checked:\n");
  for (CMXTree* n = root->GetNextNode(nullptr, CMXTree::MXFLAG_CHECKED, CMXTree::MXKIND_ALL); n != nullptr;
       n = root->GetNextNode(n, CMXTree::MXFLAG_CHECKED, CMXTree::MXKIND_ALL)) {
    std::printf("  %s\n", NameOf(n).c_str());
  }

  std::printf("\n%-22s %5s %5s %6s\n", "tree", "level", "nodes", "groups");
  for (CMXTree* n = root->GetNextNode(nullptr, kAnyFlags, CMXTree::MXKIND_ALL); n != nullptr;
       n = root->GetNextNode(n, kAnyFlags, CMXTree::MXKIND_ALL)) {
    const std::string label = std::string(static_cast<size_t>(n->GetLevel()) * 2, ' ') +
                              (n->GetFlags(CMXTree::MXFLAG_CHECKED) ? "[x] " : "[ ] ") + NameOf(n) +
                              (n->IsRoot() ? "/" : "");
    std::printf("%-22s %5d %5d %6d\n", label.c_str(), n->GetLevel(), n->GetNodeCounts(), n->GetRootCounts());
  }
  std::printf("\n%d entries, %d of them folders\n", root->GetNodeCounts(), root->GetRootCounts());
  return 0;
}
