// The library's name records and the rename stamps that tell a name index
// (config/index.h) that a name it holds has changed. Internal to the library.
//
// Every section and key holds a Record (the containers make them, the reader
// makes stored ones, copies share them). A record joins a family of records
// when an index over a container holding it is built; the family is a tree
// of RenameStamps, and every rename of a record (CMXKeyValue::Key, record
// assignment) and every change of an item's record (key and section
// assignment) counts a change on the root of its family. An index remembers
// the root it was built under and the count it saw, and is stale once the
// count moved. Families only merge (the root of lower address goes under the
// other, which counts a change on it, so its indexes are rebuilt and then
// watch the merged root), so records that containers share, also in
// documents used on other threads, end up in one family.
//
// Stamps are shared between documents, so everything about them is atomic:
// the reference counts, the counts of changes, the links to a parent (set
// once) and a record's link to its stamp (set once). Records hold one
// reference on their stamp, stamps one on their parent, indexes one on the
// root they watch.
#ifndef MXUNIT_SRC_CONFIG_RECORD_H_
#define MXUNIT_SRC_CONFIG_RECORD_H_

#include <atomic>
#include <cstdint>

#include "mxunit/config.h"

namespace MorvexUNIT::config {

class RenameStamp {
 public:
  RenameStamp(const RenameStamp&) = delete;
  RenameStamp& operator=(const RenameStamp&) = delete;

  // A new root with one reference held by the caller; null when it cannot be
  // allocated.
  static RenameStamp* New() noexcept;

  void AddRef() noexcept { m_refs.fetch_add(1, std::memory_order_relaxed); }
  // Drops a reference; the last one frees the stamp and drops its reference
  // on its parent.
  void Release() noexcept;

  // The root of the stamp's family.
  RenameStamp* Root() noexcept;

  // The changes counted on this stamp.
  std::uint64_t Changes() const noexcept { return m_changes.load(std::memory_order_acquire); }

  // Counts a change on the root of the family of `stamp`.
  static void Changed(RenameStamp* stamp) noexcept { stamp->Root()->Count(); }

  // Merges the families of `a` and `b` and returns the root of the merged
  // family, without adding a reference.
  static RenameStamp* Join(RenameStamp* a, RenameStamp* b) noexcept;

  // The root of the family of `stamp`, with one reference added, and the
  // changes counted on it when it was seen to be a root.
  static RenameStamp* Watch(RenameStamp* stamp, std::uint64_t& changes) noexcept;

 private:
  RenameStamp() = default;
  ~RenameStamp() = default;

  void Count() noexcept { m_changes.fetch_add(1, std::memory_order_seq_cst); }

  std::atomic<std::int32_t> m_refs{1};
  std::atomic<std::uint64_t> m_changes{0};
  std::atomic<RenameStamp*> m_parent{nullptr};  // null for a root
};

// A name record of the library: a CMXKeyValue with the link to its family.
// Every record the library makes for a section or key is one (or a stored
// one, config/builder.cpp); only a subclass using the protected
// constructors of CMXKeyChild or CMXKey can give an item another.
class Record : public CMXKeyValue {
 public:
  Record() = default;
  ~Record() override;

  // Puts the record in the family of `root` when it has none yet, or merges
  // its family with that of `root` (which may be null: the record then gets a
  // family of its own if it has none). Returns the root of the record's
  // family afterwards, or null when a stamp could not be allocated (the
  // record is then as it was).
  RenameStamp* Family(RenameStamp* root) noexcept;

  // Gives back the record's reference on its family, for a record whose
  // storage is freed next without its destructor (see config/builder.cpp).
  void ReleaseFamily() noexcept {
    if (RenameStamp* stamp = m_stamp.load(std::memory_order_acquire)) stamp->Release();
  }

  // Tells the indexes over the record's family that its name changed.
  void Renamed() noexcept {
    if (RenameStamp* stamp = m_stamp.load(std::memory_order_acquire)) RenameStamp::Changed(stamp);
  }

 private:
  std::atomic<RenameStamp*> m_stamp{nullptr};
};

// `record` as a Record, or null when it is not one (or is null). Cheap: two
// comparisons of its dynamic type.
Record* AsRecord(CMXKeyValue* record) noexcept;

}  // namespace MorvexUNIT::config

namespace MorvexUNIT {

struct CMXKeyValue::Internal {
  // Sets the name as Key(text, length) does, without telling anyone: for a
  // record no container holds yet.
  static void SetName(CMXKeyValue& record, const MXWCHAR* text, int length);
};

}  // namespace MorvexUNIT

#endif  // MXUNIT_SRC_CONFIG_RECORD_H_
