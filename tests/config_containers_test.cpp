// Keys, sections and documents: ownership, lookup by name, positions, copies
// and the sharing of name records.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <vector>

#include "support/config_util.h"

namespace MorvexUNIT {
namespace {

using test::Dump;
using test::Narrow;
using test::Refs;

TEST(CfgDocument, NewDocumentIsEmpty) {
  CMXCfg doc;
  EXPECT_EQ(doc.Size(), 0);
  EXPECT_EQ(doc.First(), nullptr);
  EXPECT_EQ(doc.At(MXTEXT("S")), nullptr);
  EXPECT_EQ(doc.At(nullptr), nullptr);
  // Deleting a missing or null name also returns 0, the same as a successful delete, so the result
  // doesn't tell whether anything was removed.
  EXPECT_EQ(doc.Delete(MXTEXT("S")), 0);
  EXPECT_EQ(doc.Delete(nullptr), 0);
  EXPECT_EQ(doc.GetPosition(MXTEXT("S")), nullptr);
}

TEST(CfgDocument, AddFindsOrCreates) {
  CMXCfg doc;
  CMXKey* s = doc.Add(MXTEXT("S"));
  ASSERT_NE(s, nullptr);
  // A repeated name gives back the existing section, so the pointer is the same and the size stays
  // at 1.
  EXPECT_EQ(doc.Add(MXTEXT("S")), s);
  EXPECT_EQ(doc.Size(), 1);
  EXPECT_EQ(doc.Add(MXTEXT("")), nullptr);
  EXPECT_EQ(doc.Add(static_cast<const MXWCHAR*>(nullptr)), nullptr);
  EXPECT_EQ(doc.At(MXTEXT("S")), s);
  EXPECT_EQ(doc.At(MXTEXT("s")), nullptr);  // case matters
  EXPECT_EQ(doc.At(doc.GetPosition(MXTEXT("S"))), s);

  // Sections differ from documents here: an empty key name is accepted and found again by the next
  // Add, and only null is refused.
  CMXKeyChild* empty = s->Add(MXTEXT(""));
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(s->Add(MXTEXT("")), empty);
  EXPECT_EQ(s->Add(static_cast<const MXWCHAR*>(nullptr)), nullptr);
  EXPECT_EQ(s->Size(), 1);
}

TEST(CfgDocument, LongNamesAreCutSoTheFullNameNeverMatches) {
  CMXCfg doc;
  const MXString name(70, MXTEXT('n'));
  CMXKey* first = doc.Add(name.c_str());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Narrow(first->Key()), std::string(63, 'n'));
  // The stored name has 63 units and the lookup text 70, so no match is found and a second section
  // is added, cut to the same 63.
  EXPECT_NE(doc.Add(name.c_str()), first);
  EXPECT_EQ(doc.Size(), 2);
  // Two sections now answer to the 63-unit name; the lookup returns the one added first.
  EXPECT_EQ(doc.At(name.substr(0, 63).c_str()), first);
}

TEST(CfgSection, RefusingAppendAndPlainAdd) {
  CMXKey section(MXTEXT("S"), 1);
  ASSERT_EQ(section << new CMXKeyChild(MXTEXT("k"), 1), 0);
  auto* twin = new CMXKeyChild(MXTEXT("k"), 1);
  // A refused pointer stays with the caller, which is what lets the same object be handed to the
  // plain Add below.
  EXPECT_EQ(section << twin, -1);
  EXPECT_EQ(section << *twin, -1);
  EXPECT_EQ(section.Size(), 1);
  // The plain Add skips the check for duplicates and returns the new item's zero-based position,
  // here 1 behind the first k.
  EXPECT_EQ(section.Add(twin), 1);  // now owned by the section
  EXPECT_EQ(section.Size(), 2);
  // Lookup by name stops at the first k, so the twin can be reached only by position.
  EXPECT_NE(section.At(MXTEXT("k")), twin);
  EXPECT_EQ(section.At(section.Next(section.First())), twin);
  CMXKeyChild other(MXTEXT("o"), 1);
  other.Add(MXTEXT("1"));
  EXPECT_EQ(section << other, 2);
  EXPECT_EQ(Narrow(*section.At(MXTEXT("o"))->At(0)->LHString()), "1");
}

TEST(CfgSection, RemoveHandsTheItemOverDeleteDestroys) {
  CMXCfg doc;
  CMXKey* s = doc.Add(MXTEXT("S"));
  CMXKeyChild* k = s->Add(MXTEXT("k"));
  k->Add(MXTEXT("1"));
  k->Add(MXTEXT("2"));
  s->Add(MXTEXT("j"));

  EXPECT_EQ(s->Remove(static_cast<__MXUINT_POSITION*>(nullptr)), nullptr);
  EXPECT_EQ(s->Delete(static_cast<__MXUINT_POSITION*>(nullptr)), 0);
  EXPECT_EQ(s->Size(), 2);

  // Remove detaches the key with its two lines intact and passes ownership to the caller, who has
  // to release it.
  CMXKeyChild* removed = s->Remove(s->GetPosition(MXTEXT("k")));
  EXPECT_EQ(removed, k);
  EXPECT_EQ(s->Size(), 1);
  EXPECT_EQ(removed->Size(), 2);
  EXPECT_EQ(Narrow(*removed->At(1)->LHString()), "2");
  removed->Release();

  // Both deletes return 0, whether or not the name exists; the size afterwards shows that j is
  // gone.
  EXPECT_EQ(s->Delete(MXTEXT("missing")), 0);
  EXPECT_EQ(s->Delete(MXTEXT("j")), 0);
  EXPECT_EQ(s->Size(), 0);
  EXPECT_EQ(doc.Delete(doc.First()), 0);
  EXPECT_EQ(doc.Size(), 0);
}

TEST(CfgKey, IndexAccessAndLineReferences) {
  CMXKeyChild key(MXTEXT("k"), 1);
  CMXKeyValue* record = key.LHKeyValuePtr();
  EXPECT_EQ(Refs(record), 1u);
  CMXLine* line = key.Add(MXTEXT("v"));
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->LHKeyValuePtr(), record);
  // One reference is held by the key and one by its line, since both use the same name record.
  EXPECT_EQ(Refs(record), 2u);
  // A null text is not refused: it adds a line with an empty string.
  EXPECT_EQ(key.Add(nullptr)->LHString()->size(), 0u);
  EXPECT_EQ(key.Size(), 2);
  EXPECT_EQ(key.At(-1), nullptr);
  EXPECT_EQ(key.At(key.Size()), nullptr);
  EXPECT_EQ(key.Delete(key.Size()), 0);
  EXPECT_EQ(key.Size(), 2);
  // The higher index goes first, so index 0 still names the remaining line.
  EXPECT_EQ(key.Delete(1), 0);
  EXPECT_EQ(key.Delete(0), 0);
  EXPECT_EQ(key.Size(), 0);
  EXPECT_EQ(Refs(record), 1u);

  CMXLine extra;
  extra << MXTEXT("x");
  EXPECT_EQ(key << extra, 0);
  EXPECT_EQ(key << new CMXLine, 1);
  EXPECT_EQ(Narrow(*key.At(0)->LHString()), "x");
  EXPECT_EQ(Narrow(key.Key()), "k");
}

TEST(CfgKey, AssignmentReplacesLinesAndSharesTheName) {
  CMXKeyChild source(MXTEXT("src"), 3);
  source.Add(MXTEXT("a"));
  source.Add(MXTEXT("b"));
  CMXKeyChild target(MXTEXT("dst"), 3);
  target.Add(MXTEXT("old"));
  // With the property at 0 here and 3 in the source, the check after the assignment shows that the
  // property is not carried over.
  target.SetProperty(0);
  target = source;
  EXPECT_EQ(target.GetProperty(), 0);
  EXPECT_EQ(target.LHKeyValuePtr(), source.LHKeyValuePtr());
  ASSERT_EQ(target.Size(), 2);
  EXPECT_EQ(Narrow(*target.At(1)->LHString()), "b");
  const CMXKeyChild& self = target;
  // Self-assignment must leave the lines alone; clearing the target before copying would lose
  // both.
  target = self;
  EXPECT_EQ(target.Size(), 2);
  source.SetProperty(0);
  CMXKeyChild copy(source);
  EXPECT_EQ(copy.GetProperty(), config::kSaveBit);
  EXPECT_EQ(Narrow(copy.Key()), "src");
}

TEST(CfgSection, CopyKeepsTheFirstOfKeysWithOneName) {
  CMXKey source(MXTEXT("S"), 1);
  source.Add(MXTEXT("k"))->Add(MXTEXT("1"));
  auto* twin = new CMXKeyChild(MXTEXT("k"), 1);
  twin->Add(MXTEXT("2"));
  // This puts a second k into the source, which the copy below reduces to one.
  source.Add(twin);
  source.SetProperty(0);
  CMXKey copy(source);
  EXPECT_EQ(copy.GetProperty(), config::kSaveBit);
  ASSERT_EQ(copy.Size(), 1);
  EXPECT_EQ(Narrow(*copy.At(MXTEXT("k"))->At(0)->LHString()), "1");
  EXPECT_EQ(copy.LHKeyValuePtr(), source.LHKeyValuePtr());
  const CMXKey& self = copy;
  copy = self;
  EXPECT_EQ(copy.Size(), 1);
}

TEST(CfgDocument, AssignmentAppendsCopiesThatShareNames) {
  CMXCfg source;
  source.Add(MXTEXT("A"))->Add(MXTEXT("k"))->Add(MXTEXT("1"));
  source.Add(MXTEXT("B"));
  CMXCfg target;
  target.Add(MXTEXT("X"));
  target.Add(MXTEXT("Y"));
  target.Add(MXTEXT("Z"));
  // Document assignment keeps the target's sections and appends the source's: 3 + 2 = 5.
  target = source;
  EXPECT_EQ(Dump(target), "[X] [Y] [Z] [A] k=1 [B]");
  const CMXCfg& self = target;
  // Appending to itself would double the document to 10 sections, so self-assignment must change
  // nothing.
  target = self;
  EXPECT_EQ(target.Size(), 5);

  CMXCfg copy(source);
  EXPECT_EQ(Dump(copy), "[A] k=1 [B]");
  CMXKey* a = copy.At(MXTEXT("A"));
  a->LHKeyValuePtr()->Key(MXTEXT("R"), 1);  // renames the source's section too
  a->Add(MXTEXT("new"))->Add(MXTEXT("2"));
  // Only the names are shared: line texts belong to each copy, so the source still shows k=1.
  a->At(MXTEXT("k"))->At(0)->LHString()->assign(MXTEXT("changed"));
  EXPECT_EQ(Dump(source), "[R] k=1 [B]");
  EXPECT_EQ(Dump(copy), "[R] k=changed new=2 [B]");
}

// Copies share name records and comments; destroying them on several threads
// at once releases the shared objects safely, the last release deleting them.
TEST(CfgConcurrency, CopiesOnOtherThreadsReleaseSharedNames) {
  auto* source = new CMXCfg;
  ASSERT_EQ(source->LoadStream(MXTEXT(";c\n[A]\nk=1\nk=2\n;d\nj=3\n[B]\nx=4")), 0);
  CMXKeyValue* record = source->At(MXTEXT("A"))->LHKeyValuePtr();
  record->AddRef();
  std::vector<CMXCfg*> copies;
  for (int i = 0; i < 8; ++i) copies.push_back(new CMXCfg(*source));
  copies.push_back(source);
  // 10 = the source, its eight copies and the reference taken by the test, which keeps the record
  // readable after every document is gone.
  EXPECT_EQ(Refs(record), 10u);
  std::vector<std::future<void>> done;
  for (CMXCfg* copy : copies) {
    done.push_back(std::async(std::launch::async, [copy] {
      for (int round = 0; round < 50; ++round) {
        CMXCfg scratch(*copy);  // copying takes references on the shared names
      }
      // Each task owns the one document it was given, the source included, and deletes it after
      // its last scratch copy has been destroyed.
      delete copy;
    }));
  }
  // All tasks must finish before the count is read, or it could still include references held by
  // living documents.
  for (auto& f : done) ASSERT_EQ(f.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(Refs(record), 1u);
  EXPECT_EQ(record->Release(), 0u);
}

}  // namespace
}  // namespace MorvexUNIT
