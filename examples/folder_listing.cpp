// folder_listing.cpp - the folder entries shared by the tree examples.
#include "folder_listing.h"

#include <algorithm>
#include <system_error>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Folders before files, then ascending by the names' code units.
int CompareEntries(CMXNode* a, CMXNode* b) {
  // The group type stands for a folder here, as the Entry constructor sets it.
  const bool aFolder = a->GetType() == CMXNode::MXNODE_GROUP;
  const bool bFolder = b->GetType() == CMXNode::MXNODE_GROUP;
  // The kind outranks the name: folder "src" against file "README.md" gives -1, although 'R'
  // (0x52) is below 's' (0x73).
  if (aFolder != bFolder) return aFolder ? -1 : 1;
  const int order = MXString(a->GetUuid()).compare(b->GetUuid());
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

// Goes through UTF-16, whatever encoding the path uses natively, then copies unit by unit because
// MXString need not hold char16_t.
MXString NameText(const fs::path& path) {
  const std::u16string name = path.filename().u16string();
  return MXString(name.begin(), name.end());
}

}  // namespace

Entry::Entry(MXString name, bool folder) : m_name(std::move(name)) { SetType(folder ? MXNODE_GROUP : MXNODE_LEAF); }

CMXTree* NewRoot(const MXString& name) {
  Entry* entry = new Entry(name, true);
  entry->NonDelegatingAddRef();
  return new CMXTree(entry);
}

CMXTree* AddEntry(CMXTree* parent, const MXString& name, bool folder) {
  Entry* entry = new Entry(name, folder);
  entry->NonDelegatingAddRef();
  CMXTree* node = parent->InsertChildNode(entry, nullptr, 1, nullptr);
  // A refused payload has no node to own it, so the reference taken above is given back here.
  if (node == nullptr) entry->NonDelegatingRelease();
  return node;
}

CMXTree* AddEntry(CMXTree* parent, const char* name, bool folder) {
  // Widens each char to one unit without decoding, so names passed this way should be ASCII.
  return AddEntry(parent, MXString(name, name + std::char_traits<char>::length(name)), folder);
}

std::string NameOf(const CMXTree* node) {
  std::string name;
  // A null name gives an empty string; U+20AC would come out as the single byte 0xAC.
  for (const MXWCHAR* c = node->GetUuid(); c != nullptr && *c != 0; ++c) name += static_cast<char>(*c);
  return name;
}

void AddSampleListing(CMXTree* root) {
  root->SetFlags(CMXTree::MXFLAG_SORTED, true);  // keep folders before files
  CMXTree* src = AddEntry(root, "src", true);
  // Set before the files go in, because AddEntry only picks a sorted position while the parent has
  // this flag.
  src->SetFlags(CMXTree::MXFLAG_SORTED, true);
  AddEntry(src, "main.cpp");
  AddEntry(src, "util.cpp");
  CMXTree* detail = AddEntry(src, "detail", true);
  AddEntry(detail, "parse.cpp");
  AddEntry(AddEntry(root, "docs", true), "guide.md");
  AddEntry(root, "README.md");
}

bool AddFolderListing(CMXTree* root, const std::filesystem::path& path) {
  // Folders still to list, each with the node that mirrors it; a work list
  // rather than recursion, so that deep folders cost heap, not stack.
  std::vector<std::pair<fs::path, CMXTree*>> pending{{path, root}};
  bool first = true;
  while (!pending.empty()) {
    // Moved into locals before the pop, since emplace_back below may reallocate the vector.
    auto [folder, node] = std::move(pending.back());
    pending.pop_back();
    std::error_code error;
    struct Found {
      MXString name;
      bool isFolder;
      fs::path path;
      bool operator<(const Found& other) const { return name < other.name; }
    };
    std::vector<Found> entries;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
      std::error_code kindError;
      // symlink_status does not follow links, so a link to a folder is not descended into and
      // cannot cause a cycle. An entry whose type cannot be read counts as a file, and kindError
      // keeps that from ending the loop.
      const bool isFolder = it->symlink_status(kindError).type() == fs::file_type::directory;
      entries.push_back({NameText(it->path()), isFolder, it->path()});
    }
    // Only the top folder's failure is reported, before any of its entries are added; a deeper
    // folder keeps what was read before the error.
    if (error && first) return false;
    first = false;
    std::sort(entries.begin(), entries.end());
    for (const Found& found : entries) {
      CMXTree* child = AddEntry(node, found.name, found.isFolder);
      // Queued only once its node exists, as that node becomes the parent of the folder's entries.
      if (child != nullptr && found.isFolder) pending.emplace_back(found.path, child);
    }
  }
  return true;
}

void SortListing(CMXTree* root) {
  // The walk below visits only descendants, so the root gets its flag separately.
  root->SetFlags(CMXTree::MXFLAG_SORTED, true);
  for (CMXTree* n = root->GetNextNode(nullptr, kAnyFlags, CMXTree::MXKIND_GROUP); n != nullptr;
       n = root->GetNextNode(n, kAnyFlags, CMXTree::MXKIND_GROUP))
    n->SetFlags(CMXTree::MXFLAG_SORTED, true);
  root->SortChildren(CMXTree::MXSORT_ALL_LEVELS, CompareEntries);
}
