// Rename stamps and the library's name records.
#include "config/record.h"

#include <functional>
#include <new>
#include <typeinfo>
#include <utility>

#include "config/builder.h"

namespace MorvexUNIT::config {

RenameStamp* RenameStamp::New() noexcept { return new (std::nothrow) RenameStamp; }

void RenameStamp::Release() noexcept {
  RenameStamp* stamp = this;
  while (stamp != nullptr && stamp->m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    RenameStamp* parent = stamp->m_parent.load(std::memory_order_acquire);
    delete stamp;
    stamp = parent;
  }
}

RenameStamp* RenameStamp::Root() noexcept {
  RenameStamp* stamp = this;
  while (RenameStamp* parent = stamp->m_parent.load(std::memory_order_seq_cst)) stamp = parent;
  return stamp;
}

RenameStamp* RenameStamp::Join(RenameStamp* a, RenameStamp* b) noexcept {
  for (;;) {
    a = a->Root();
    b = b->Root();
    if (a == b) return a;
    // Links go from lower addresses to higher ones only, so no thread can
    // close a loop.
    if (std::less<RenameStamp*>()(b, a)) std::swap(a, b);
    b->AddRef();
    RenameStamp* none = nullptr;
    if (a->m_parent.compare_exchange_strong(none, b, std::memory_order_seq_cst)) {
      a->Count();  // the indexes watching `a` now miss the renames counted on `b`
      return b;
    }
    b->Release();  // another thread linked `a` first: start again from the roots
  }
}

RenameStamp* RenameStamp::Watch(RenameStamp* stamp, std::uint64_t& changes) noexcept {
  for (;;) {
    RenameStamp* root = stamp->Root();
    changes = root->m_changes.load(std::memory_order_seq_cst);
    // A root linked under another after this point counts a change on itself
    // after the link, which its watchers then see.
    if (root->m_parent.load(std::memory_order_seq_cst) == nullptr) {
      root->AddRef();
      return root;
    }
  }
}

Record::~Record() { ReleaseFamily(); }

Record* AsRecord(CMXKeyValue* record) noexcept {
  if (record == nullptr) return nullptr;
  return IsStoredRecord(*record) || typeid(*record) == typeid(Record) ? static_cast<Record*>(record) : nullptr;
}

RenameStamp* Record::Family(RenameStamp* root) noexcept {
  RenameStamp* mine = m_stamp.load(std::memory_order_acquire);
  if (mine == nullptr) {
    RenameStamp* given = root != nullptr ? root : RenameStamp::New();
    if (given == nullptr) return nullptr;
    if (root != nullptr) given->AddRef();  // the record's own reference (New made one)
    if (m_stamp.compare_exchange_strong(mine, given, std::memory_order_acq_rel)) return given->Root();
    given->Release();  // another thread gave the record a stamp first; `mine` holds it
  }
  return root != nullptr ? RenameStamp::Join(root, mine) : mine->Root();
}

}  // namespace MorvexUNIT::config
