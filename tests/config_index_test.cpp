// Lookups by name in large containers (which keep a name index) against a
// plain walk: every path that can change what a name finds, applied to
// documents whose indexes are already built, each followed by lookups of
// every name in play compared with a walk from the first item; renames
// through records shared with a second document; the index's size; and a
// document used on another thread while the records it shares are renamed.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "config/internal.h"
#include "support/config_util.h"

namespace MorvexUNIT {
namespace {

using test::Narrow;
using test::Wide;

// The position of the first item named `name` (null finds nothing), by a
// plain walk over First, Next and At.
template <class Container>
__MXUINT_POSITION* Walk(Container& items, const MXWCHAR* name) {
  if (name == nullptr) return nullptr;
  for (__MXUINT_POSITION* pos = items.First(); pos != nullptr; pos = items.Next(pos)) {
    const MXWCHAR* stored = items.At(pos)->Key();
    if (stored != nullptr && MXString(stored) == name) return pos;
  }
  return nullptr;
}

// Every name a document holds, with the names of `extra`.
std::set<MXString> Names(CMXCfg& doc, std::set<MXString> names = {}) {
  for (auto* s = doc.First(); s != nullptr; s = doc.Next(s)) {
    CMXKey* section = doc.At(s);
    names.insert(section->Key());
    for (auto* k = section->First(); k != nullptr; k = section->Next(k)) names.insert(section->At(k)->Key());
  }
  return names;
}

// Looks up every name of `names` in the document and in each of its
// sections, and expects what the walk finds.
void ExpectLookupsAsWalked(CMXCfg& doc, const std::set<MXString>& names, const std::string& what) {
  for (const MXString& name : names) {
    __MXUINT_POSITION* walked = Walk(doc, name.c_str());
    ASSERT_EQ(doc.GetPosition(name.c_str()), walked) << what << ": section " << Narrow(name);
    ASSERT_EQ(doc.At(name.c_str()), walked != nullptr ? doc.At(walked) : nullptr) << what;
  }
  for (auto* s = doc.First(); s != nullptr; s = doc.Next(s)) {
    CMXKey* section = doc.At(s);
    for (const MXString& name : names) {
      __MXUINT_POSITION* walked = Walk(*section, name.c_str());
      ASSERT_EQ(section->GetPosition(name.c_str()), walked)
          << what << ": key " << Narrow(name) << " in " << Narrow(section->Key());
      ASSERT_EQ(section->At(name.c_str()), walked != nullptr ? section->At(walked) : nullptr) << what;
    }
  }
}

// Names that no item holds, long ones among them.
std::set<MXString> Strangers() {
  return {MXString(),
          Wide("absent"),
          Wide("renamed"),
          Wide("k"),
          Wide("S"),
          MXString(63, static_cast<MXWCHAR>('n')),
          Wide(std::string(64, 'n')),
          Wide(std::string(70, 'x'))};
}

// A text of `sections` sections of `keys` keys each: section "dup" stands
// three times, and one key name twice in every section.
std::string Text(int sections, int keys) {
  std::string text;
  for (int s = 0; s < sections; ++s) {
    text += s % 13 == 5 ? "[dup]\n" : "[s" + std::to_string(s) + "]\n";
    for (int k = 0; k < keys; ++k) text += "k" + std::to_string(k) + "=" + std::to_string(s * 100 + k) + "\n";
  }
  return text;
}

// Two documents sharing their records (the second copies the first), plus
// sections and keys that callers added, all with their indexes built.
struct Documents {
  Documents() {
    EXPECT_EQ(doc.LoadStream(Wide(Text(40, 24)).c_str()), 0);
    CMXKey* added = doc.Add(MXTEXT("added"));
    for (int k = 0; k < 20; ++k) added->Add(Wide("a" + std::to_string(k)).c_str())->Add(MXTEXT("v"));
    added->Add(new CMXKeyChild(MXTEXT("a3"), 2));  // a second key "a3", shadowed
    doc.At(MXTEXT("s1"))->Add(new CMXKeyChild(MXTEXT("k2"), 2));
    other = doc;
    Warm();
  }
  void Warm() {
    names = Names(doc, Names(other, Strangers()));
    ExpectLookupsAsWalked(doc, names, "before");
    ExpectLookupsAsWalked(other, names, "before");
  }

  CMXCfg doc;
  CMXCfg other;
  std::set<MXString> names;
};

// The first section, or key, of a name, made when there is none (so that a
// change finds what it works on also after other changes).
CMXKey* Section(CMXCfg& doc, const char* name) { return doc.Add(Wide(name).c_str()); }
CMXKeyChild* Key(CMXKey* section, const char* name) {
  CMXKeyChild* key = section->Add(Wide(name).c_str());
  if (key->Size() == 0) key->Add(MXTEXT("v"));
  return key;
}

// Removes and releases the item at `pos` of `items`, when there is one.
template <class Container>
void Drop(Container& items, __MXUINT_POSITION* pos) {
  if (auto* item = items.Remove(pos)) item->Release();
}

void Rename(CMXKeyValue* record, const char* name) {
  const MXString text = Wide(name);
  record->Key(text.c_str(), static_cast<int>(text.size()));
}

// Record assignment, which renames `target`. It copies the object base as
// well (the count, and the owner), so the target's own count is put back
// afterwards, that the holders' references stay right.
void AssignRecord(CMXKeyValue* target, const CMXKeyValue& source) {
  auto count = [](CMXKeyValue* record) {
    record->NonDelegatingAddRef();
    return record->NonDelegatingRelease();
  };
  const ULONG held = count(target);
  *target = source;
  while (count(target) < held) target->NonDelegatingAddRef();
  while (count(target) > held) target->NonDelegatingRelease();
}

int ReadByAdding(CMXCfg* doc, MXWCHAR*) {
  for (int i = 0; i < 30; ++i) doc->Add(Wide("cb" + std::to_string(i % 25)).c_str())->Add(MXTEXT("key"));
  return 0;
}

// Keys and sections of a caller's own class, with name records of the
// caller's own (the protected constructors take over one reference).
class OwnKey : public CMXKeyChild {
 public:
  explicit OwnKey(CMXKeyValue* name) : CMXKeyChild(name) {}
};
class OwnSection : public CMXKey {
 public:
  explicit OwnSection(CMXKeyValue* name) : CMXKey(name) {}
};
CMXKeyValue* OwnRecord(const char* name) {
  auto* record = new CMXKeyValue;
  Rename(record, name);
  record->NonDelegatingAddRef();
  return record;
}

struct Change {
  const char* name;
  std::function<void(Documents&)> apply;
};

const Change kChanges[] = {
    // sections of a document
    {"CMXCfg::Add(name) appends", [](Documents& d) { d.doc.Add(MXTEXT("fresh")); }},
    {"CMXCfg::Add(name) finds", [](Documents& d) { d.doc.Add(MXTEXT("s7")); }},
    {"CMXCfg::Add(pointer) of a present name", [](Documents& d) { d.doc.Add(new CMXKey(MXTEXT("s3"), 2)); }},
    {"CMXCfg::operator<< copies a section", [](Documents& d) { d.doc << *Section(d.doc, "s9"); }},
    {"CMXCfg::operator= appends copies", [](Documents& d) { d.doc = d.other; }},
    {"CMXCfg copy constructor",
     [](Documents& d) {
       CMXCfg copy(d.doc);
       ExpectLookupsAsWalked(copy, d.names, "the copy");
     }},
    {"CMXCfg::Remove of the first of three of a name",
     [](Documents& d) { Drop(d.doc, d.doc.GetPosition(MXTEXT("dup"))); }},
    {"CMXCfg::Remove of a later one of a name",
     [](Documents& d) {
       __MXUINT_POSITION* first = d.doc.GetPosition(MXTEXT("dup"));
       for (__MXUINT_POSITION* pos = d.doc.Next(first); pos != nullptr; pos = d.doc.Next(pos)) {
         if (MXString(d.doc.At(pos)->Key()) == MXTEXT("dup")) {
           Drop(d.doc, pos);
           break;
         }
       }
     }},
    {"CMXCfg::Delete(position) of the first section", [](Documents& d) { d.doc.Delete(d.doc.First()); }},
    {"CMXCfg::Delete(name)", [](Documents& d) { d.doc.Delete(MXTEXT("s20")); }},
    {"CMXCfg::Delete(name) down to 16 sections and back",
     [](Documents& d) {
       while (d.doc.Size() > 10) d.doc.Delete(d.doc.First());
       for (int i = 0; i < 30; ++i) d.doc.Add(Wide("again" + std::to_string(i)).c_str());
     }},
    {"CMXCfg::Clear and Add",
     [](Documents& d) {
       d.doc.Clear();
       for (int i = 0; i < 20; ++i) d.doc.Add(Wide("s" + std::to_string(i)).c_str());
     }},
    {"many appends grow the index",
     [](Documents& d) {
       for (int i = 0; i < 500; ++i) {
         d.doc.Add(Wide("grown" + std::to_string(i)).c_str());
         if (i % 50 == 0) ExpectLookupsAsWalked(d.doc, {Wide("grown0"), Wide("grown" + std::to_string(i))}, "growing");
       }
     }},
    {"the reader replaces the document", [](Documents& d) { d.doc.LoadStream(Wide(Text(30, 20)).c_str()); }},
    {"a reading callback adds sections", [](Documents& d) { d.doc.LoadStream(MXTEXT("x"), ReadByAdding); }},
    {"a failed load empties the document", [](Documents& d) { d.doc.Load(MXTEXT("no such file.cfg")); }},
    // renames of sections
    {"rename a section to the name of a later one",
     [](Documents& d) { Rename(Section(d.doc, "s2")->LHKeyValuePtr(), "s30"); }},
    {"rename a section to the name of an earlier one",
     [](Documents& d) { Rename(Section(d.doc, "s30")->LHKeyValuePtr(), "s2"); }},
    {"rename a section to a new name", [](Documents& d) { Rename(Section(d.doc, "s11")->LHKeyValuePtr(), "renamed"); }},
    {"rename the first of three of a name",
     [](Documents& d) { Rename(Section(d.doc, "dup")->LHKeyValuePtr(), "renamed"); }},
    {"rename a section to a name cut at 63",
     [](Documents& d) { Rename(Section(d.doc, "s4")->LHKeyValuePtr(), std::string(70, 'n').c_str()); }},
    {"assign a section's record",
     [](Documents& d) {
       AssignRecord(Section(d.doc, "s12")->LHKeyValuePtr(), *Section(d.doc, "s38")->LHKeyValuePtr());
     }},
    {"assign a section in place", [](Documents& d) { *Section(d.doc, "s14") = *Section(d.doc, "s36"); }},
    {"rename through a record the other document shares",
     [](Documents& d) { Rename(Section(d.other, "s15")->LHKeyValuePtr(), "s1"); }},
    {"move a section to the other document",
     [](Documents& d) {
       CMXKey* moved = d.doc.Remove(d.doc.GetPosition(Section(d.doc, "s16")->Key()));
       d.other.Add(moved);
       Rename(moved->LHKeyValuePtr(), "s0");
     }},
    {"append a section and rename it at once",
     [](Documents& d) { Rename(d.doc.Add(MXTEXT("fresh"))->LHKeyValuePtr(), "renamed"); }},
    {"move in sections of unrelated documents, then rename",
     [](Documents& d) {
       for (int round = 0; round < 3; ++round) {
         CMXCfg unrelated;
         ASSERT_EQ(unrelated.LoadStream(Wide(Text(20, 18)).c_str()), 0);
         ASSERT_NE(unrelated.At(MXTEXT("s19")), nullptr);  // its index, of a family of its own
         CMXKey* moved = unrelated.Remove(unrelated.GetPosition(MXTEXT("s19")));
         d.doc.Add(moved);  // the families merge
         ExpectLookupsAsWalked(d.doc, {Wide("s19"), Wide("s17")}, "moved in");
         Rename(moved->LHKeyValuePtr(), ("renamed" + std::to_string(round)).c_str());
         Rename(unrelated.At(MXTEXT("s17"))->LHKeyValuePtr(), "gone");  // a rename in the old family
         const std::string fresh = "shared" + std::to_string(round);
         Rename(Section(d.other, ("s" + std::to_string(20 + round)).c_str())->LHKeyValuePtr(), fresh.c_str());
         ExpectLookupsAsWalked(d.other, {Wide(fresh), Wide("s" + std::to_string(20 + round))}, "renamed");
       }
     }},
    {"add a section with a record of a caller's own, then rename it",
     [](Documents& d) {
       CMXKeyValue* record = OwnRecord("own");
       d.doc.Add(new OwnSection(record));
       ExpectLookupsAsWalked(d.doc, {Wide("own"), Wide("s1")}, "added");
       Rename(record, "s1");
       ExpectLookupsAsWalked(d.doc, {Wide("own"), Wide("s1")}, "renamed to an earlier name");
       Rename(record, "renamed");
     }},
    // keys of a section
    {"CMXKey::Add(name) appends", [](Documents& d) { Section(d.doc, "s3")->Add(MXTEXT("fresh")); }},
    {"add a key with a record of a caller's own, then rename it",
     [](Documents& d) {
       CMXKeyValue* record = OwnRecord("own");
       CMXKey* section = Section(d.doc, "s3");
       section->Add(new OwnKey(record));
       Rename(record, "k1");
       Rename(record, "renamed");
     }},
    {"append a key and rename it at once",
     [](Documents& d) { Rename(Section(d.doc, "s3")->Add(MXTEXT("fresh"))->LHKeyValuePtr(), "renamed"); }},
    {"move in a key of an unrelated section and rename it",
     [](Documents& d) {
       CMXCfg unrelated;
       ASSERT_EQ(unrelated.LoadStream(Wide(Text(2, 30)).c_str()), 0);
       CMXKey* from = unrelated.At(MXTEXT("s1"));
       ASSERT_NE(from->At(MXTEXT("k29")), nullptr);
       CMXKeyChild* moved = from->Remove(from->GetPosition(MXTEXT("k29")));
       Section(d.doc, "s3")->Add(moved);
       Rename(moved->LHKeyValuePtr(), "renamed");
     }},
    {"CMXKey::Add(pointer) of a present name",
     [](Documents& d) { Section(d.doc, "s3")->Add(new CMXKeyChild(MXTEXT("k5"), 2)); }},
    {"CMXKey::operator<< (pointer) refused and accepted",
     [](Documents& d) {
       CMXKey* section = Section(d.doc, "s3");
       Key(section, "k6");
       CMXKeyChild* refused = new CMXKeyChild(MXTEXT("k6"), 2);
       EXPECT_EQ(*section << refused, -1);
       delete refused;
       EXPECT_GE(*section << new CMXKeyChild(MXTEXT("new"), 3), 0);
     }},
    {"CMXKey::operator<< (copy)", [](Documents& d) { *Section(d.doc, "s3") << *Key(Section(d.doc, "s8"), "k1"); }},
    {"CMXKey::Remove of the first of two of a name",
     [](Documents& d) {
       CMXKey* section = Section(d.doc, "s1");
       Drop(*section, section->GetPosition(MXTEXT("k2")));
     }},
    {"CMXKey::Delete(position) and Delete(name)",
     [](Documents& d) {
       CMXKey* section = Section(d.doc, "s6");
       section->Delete(section->First());
       section->Delete(MXTEXT("k10"));
     }},
    {"CMXKey::Delete down to 16 keys",
     [](Documents& d) {
       CMXKey* section = Section(d.doc, "s6");
       while (section->Size() > 16) section->Delete(section->First());
     }},
    {"CMXKey::Clear", [](Documents& d) { Section(d.doc, "s6")->Clear(); }},
    {"CMXKey::operator= replaces the keys", [](Documents& d) { *Section(d.doc, "s7") = *Section(d.doc, "added"); }},
    {"CMXKey copy constructor",
     [](Documents& d) {
       CMXKey copy(*Section(d.doc, "s1"));
       for (const MXString& name : d.names) ASSERT_EQ(copy.GetPosition(name.c_str()), Walk(copy, name.c_str()));
     }},
    {"rename a key to the name of an earlier one",
     [](Documents& d) { Rename(Key(Section(d.doc, "s2"), "k20")->LHKeyValuePtr(), "k3"); }},
    {"rename a key to a new name",
     [](Documents& d) { Rename(Key(Section(d.doc, "s2"), "k3")->LHKeyValuePtr(), "renamed"); }},
    {"assign a key in place (its record changes)",
     [](Documents& d) { *Key(Section(d.doc, "s2"), "k4") = *Key(Section(d.doc, "s2"), "k0"); }},
    {"assign a key's record",
     [](Documents& d) {
       AssignRecord(Key(Section(d.doc, "s2"), "k9")->LHKeyValuePtr(),
                    *Key(Section(d.doc, "s2"), "k1")->LHKeyValuePtr());
     }},
    {"rename a key through a record the other document shares",
     [](Documents& d) { Rename(Key(Section(d.other, "s2"), "k12")->LHKeyValuePtr(), "k0"); }},
    {"a key's lines change (nothing a name finds)",
     [](Documents& d) {
       CMXKeyChild* key = Key(Section(d.doc, "s2"), "k13");
       key->Add(MXTEXT("more"));
       key->Delete(0);
       *key->At(0) = *Key(Section(d.doc, "s3"), "k1")->At(0);
     }},
};

// Applies `change`, then expects the lookups of a walk in both documents for
// every name in play, before the change and after it.
void ApplyAndCompare(const Change& change, Documents& d) {
  SCOPED_TRACE(change.name);
  const std::set<MXString> before = Names(d.doc, Names(d.other, Strangers()));
  change.apply(d);
  const std::set<MXString> names = Names(d.doc, Names(d.other, before));
  ExpectLookupsAsWalked(d.doc, names, change.name);
  ExpectLookupsAsWalked(d.other, names, change.name);
}

TEST(CfgIndex, EveryChangeIsFollowedByTheLookupsOfAWalk) {
  for (const Change& change : kChanges) {
    Documents d;
    ApplyAndCompare(change, d);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

// A series of changes to one pair of documents, without a fresh start
// between them, so that each change meets an index the others left.
TEST(CfgIndex, ChangesOneAfterAnotherKeepTheIndexesRight) {
  Documents d;
  for (const Change& change : kChanges) {
    ApplyAndCompare(change, d);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

// Sixteen items are walked; from the seventeenth on the index takes at most
// 16 bytes an item, also after items are removed.
TEST(CfgIndex, OnlyLargeContainersHaveAnIndexOfAtMost16BytesAnItem) {
  CMXCfg doc;
  CMXList& sections = CMXCfg::Internal::Items(doc);
  for (int i = 0; i < 16; ++i) doc.Add(Wide("s" + std::to_string(i)).c_str());
  EXPECT_NE(doc.At(MXTEXT("s15")), nullptr);
  EXPECT_EQ(config::IndexBytes(sections), 0u);
  for (int n = 17; n <= 3000; ++n) {
    doc.Add(Wide("s" + std::to_string(n - 1)).c_str());  // a lookup, then an append
    EXPECT_NE(doc.At(MXTEXT("s0")), nullptr);            // built at the first lookup when there was none
    const std::size_t bytes = config::IndexBytes(sections);
    ASSERT_GT(bytes, 0u) << n;
    ASSERT_LE(bytes, config::kIndexBytesPerItem * static_cast<std::size_t>(n)) << n;
  }
  while (doc.Size() > 17) {
    doc.Delete(doc.First());
    EXPECT_NE(doc.At(MXTEXT("s2999")), nullptr);
    ASSERT_LE(config::IndexBytes(sections), config::kIndexBytesPerItem * static_cast<std::size_t>(doc.Size()));
  }
  doc.Delete(doc.First());
  EXPECT_NE(doc.At(MXTEXT("s2999")), nullptr);
  EXPECT_EQ(config::IndexBytes(sections), 0u);
}

// Two documents that share their records, each used on a thread of its
// own: lookups, appends, removals and renames of unshared records on one
// run while the other looks up and changes its own items; then a rename of
// a shared record on the first thread (the threads take turns) is seen by
// the other document's next lookups.
TEST(CfgIndexConcurrency, RenamesOfSharedRecordsReachADocumentOnAnotherThread) {
  constexpr int kRounds = 20;
  CMXCfg mine;
  ASSERT_EQ(mine.LoadStream(Wide(Text(40, 24)).c_str()), 0);
  CMXCfg theirs(mine);
  const std::set<MXString> names = Names(mine, Strangers());
  for (int round = 0; round < kRounds; ++round) {
    bool theirsRight = true;
    std::thread other([&] {
      for (const MXString& name : names) {
        theirsRight = theirsRight && theirs.GetPosition(name.c_str()) == Walk(theirs, name.c_str());
        CMXKey* section = theirs.At(MXTEXT("s3"));
        theirsRight = theirsRight && section->GetPosition(name.c_str()) == Walk(*section, name.c_str());
      }
      theirs.Add(Wide("theirs" + std::to_string(round)).c_str())->Add(MXTEXT("k"));
      if (round % 9 != 3) theirs.Delete(Wide("s" + std::to_string(round % 9)).c_str());  // a record both hold
    });
    const MXString added = Wide("mine" + std::to_string(round));
    CMXKey* section = mine.Add(added.c_str());
    for (const MXString& name : names) EXPECT_EQ(mine.GetPosition(name.c_str()), Walk(mine, name.c_str()));
    Rename(section->LHKeyValuePtr(), ("unshared" + std::to_string(round)).c_str());
    mine << *mine.At(MXTEXT("s9"));  // shares a record within this document
    mine.Delete(MXTEXT("s9"));
    other.join();
    EXPECT_TRUE(theirsRight) << round;

    // A rename of a record both documents hold, then the other thread looks.
    const int renamed = 10 + round + (10 + round >= 18) + (10 + round >= 30);  // s18 and s31 are "dup"
    CMXKey* shared = mine.At(Wide("s" + std::to_string(renamed)).c_str());
    ASSERT_NE(shared, nullptr);
    Rename(shared->LHKeyValuePtr(), ("shared" + std::to_string(round)).c_str());
    std::thread look([&] {
      const MXString renamed = Wide("shared" + std::to_string(round));
      theirsRight =
          theirs.GetPosition(renamed.c_str()) == Walk(theirs, renamed.c_str()) && theirs.At(renamed.c_str()) != nullptr;
    });
    look.join();
    EXPECT_TRUE(theirsRight) << round;
  }
}

}  // namespace
}  // namespace MorvexUNIT
