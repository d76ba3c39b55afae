// folder_listing.h - folder entries as tree payloads, shared by the tree
// examples: a payload class for files and folders, a small built-in listing,
// a reader that mirrors a real folder into a tree, and a sort of every
// folder's entries.
#ifndef MXUNIT_EXAMPLES_FOLDER_LISTING_H_
#define MXUNIT_EXAMPLES_FOLDER_LISTING_H_

#include <filesystem>
#include <string>

#include "mxunit/tree.h"

using MorvexUNIT::CMXNode;
using MorvexUNIT::CMXTree;
using MorvexUNIT::MXString;

// A walk mask of 0: every node, whatever its flags.
constexpr unsigned int kAnyFlags = 0;

// A folder (a group node) or a file (a leaf), known by its name.
class Entry : public CMXNode {
 public:
  Entry(MXString name, bool folder);
  const MXWCHAR* GetUuid() override { return m_name.c_str(); }
  int STDMETHODCALLTYPE AddAttribute(unsigned int, void*, void*) override { return -1; }
  void* STDMETHODCALLTYPE GetAttribute(unsigned int, void*) override { return nullptr; }
  int STDMETHODCALLTYPE DelAttribute(unsigned int) override { return -1; }

 private:
  MXString m_name;
};

// A top-level node for a folder called `name`; the caller owns it.
CMXTree* NewRoot(const MXString& name);

// Adds an entry under `parent` (at the sorted position when `parent` keeps its
// children sorted, else last); the new payload's one reference goes to the
// tree node. Returns the new node, null when the tree refuses it.
CMXTree* AddEntry(CMXTree* parent, const MXString& name, bool folder = false);
CMXTree* AddEntry(CMXTree* parent, const char* name, bool folder = false);

// The node's name as 8-bit text (each code unit cut to a byte: for ASCII
// names in printed output).
std::string NameOf(const CMXTree* node);

// Fills `root` with a small, fixed project listing: the folders src (kept
// sorted, with src/detail) and docs, and a few files.
void AddSampleListing(CMXTree* root);

// Mirrors everything below the folder `path` into `root`, each folder's
// entries in ascending order of their names' code units (files and folders
// mixed, as a plain listing shows them). Symbolic links are listed as files
// and not followed. False when the folder cannot be read (entries already
// added stay); entries that vanish or cannot be read while listing are
// skipped.
bool AddFolderListing(CMXTree* root, const std::filesystem::path& path);

// Sorts every folder at and below `root` (CMXTree::SortChildren), folders
// first, then by name, and gives each folder the keep-sorted flag, so that
// entries added later go in order too. Check states and counts stay as they
// were.
void SortListing(CMXTree* root);

#endif  // MXUNIT_EXAMPLES_FOLDER_LISTING_H_
