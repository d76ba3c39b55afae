// Loaded documents whose items live in the storage of their load: every way
// of destroying an item, items mixed with ones added by callers, removed
// items and copies that outlive their document, their release on other
// threads, and the memory checkers seeing a loaded item used after it was
// destroyed.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <vector>

#include "support/config_util.h"

#if defined(__SANITIZE_ADDRESS__)
#define MXUNIT_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MXUNIT_TEST_ASAN 1
#endif
#endif
#if defined(MXUNIT_HAVE_MEMCHECK)
#include <valgrind/memcheck.h>
#endif

namespace MorvexUNIT {
namespace {

using test::CommentText;
using test::Dump;
using test::Narrow;
using test::Refs;
using test::Wide;

// A text of `sections` sections of `keys` keys, each with two values, and a
// comment before every section and every value line; enough of them fill
// many slabs.
std::string Text(int sections, int keys) {
  std::string text;
  for (int s = 0; s < sections; ++s) {
    text += ";s" + std::to_string(s) + "\n[S" + std::to_string(s) + "]\n";
    for (int k = 0; k < keys; ++k) {
      const std::string key = "k" + std::to_string(k) + "=";
      text += ";c\n" + key + "a value long enough for the heap\n" + key + "v\n";
    }
  }
  return text;
}

// Loaded items destroyed every way a caller can, in lists that also hold
// items the caller added: what is left reads as expected, and the sanitizers
// see every block freed once, where it came from.
TEST(CfgStorage, LoadedAndAddedItemsMixInOneList) {
  CMXCfg doc;
  ASSERT_EQ(doc.LoadStream(MXTEXT("[A]\na=1\na=2\nb=3\n[B]\nc=4\n[C]\nd=5\n[D]\ne=6")), 0);
  CMXKey* added = doc.Add(MXTEXT("E"));
  added->Add(MXTEXT("f"))->Add(MXTEXT("7"));
  CMXKey* a = doc.At(MXTEXT("A"));
  a->Add(MXTEXT("x"))->Add(MXTEXT("8"));
  CMXKeyChild* key = a->At(MXTEXT("a"));
  key->Add(MXTEXT("9"));
  EXPECT_EQ(key->Delete(0), 0);                         // a loaded line before an added one
  key->Remove(key->First())->Release();                 // the next one loaded, by Release
  delete a->Remove(a->GetPosition(MXTEXT("b")));        // a loaded key between a loaded and an added one
  EXPECT_EQ(doc.Delete(MXTEXT("B")), 0);                // a loaded section in the middle
  doc.Remove(doc.GetPosition(MXTEXT("D")))->Release();  // the last loaded one, before an added one
  EXPECT_EQ(Dump(doc), "[A] a=9 x=8 [C] d=5 [E] f=7");

  CMXKey* c = doc.At(MXTEXT("C"));
  *c = *a;  // the assignment destroys the loaded keys
  c->At(MXTEXT("a"))->Clear();
  EXPECT_EQ(doc.Delete(doc.First()), 0);
  EXPECT_EQ(Dump(doc), "[A] a= x=8 [E] f=7");
  doc.Add(MXTEXT("F"));
  doc.Clear();
  EXPECT_EQ(doc.Size(), 0);
}

// A removed section, key and line, and a comment a caller holds, stay whole
// after their document is destroyed, and go when they are released.
TEST(CfgStorage, RemovedItemsOutliveTheirDocument) {
  auto doc = std::make_unique<CMXCfg>();
  ASSERT_EQ(doc->LoadStream(Wide(Text(40, 4)).c_str()), 0);
  CMXKey* section = doc->Remove(doc->GetPosition(MXTEXT("S7")));
  CMXKey* other = doc->At(MXTEXT("S30"));
  CMXKeyChild* key = other->Remove(other->GetPosition(MXTEXT("k2")));
  CMXKeyChild* lines = other->At(MXTEXT("k3"));
  CMXLine* line = lines->Remove(lines->First());
  auto* comment = const_cast<CMXComment*>(doc->At(MXTEXT("S39"))->LHCommmentPtr());
  comment->AddRef();
  doc.reset();

  EXPECT_EQ(Narrow(section->Key()), "S7");
  EXPECT_EQ(CommentText(section->LHCommmentPtr()), ";s7|");
  EXPECT_EQ(Narrow(*section->At(MXTEXT("k1"))->At(1)->LHString()), "v");
  EXPECT_EQ(Narrow(key->Key()), "k2");
  EXPECT_EQ(Narrow(*key->At(0)->LHString()), "a value long enough for the heap");
  EXPECT_EQ(Narrow(line->LHKeyValuePtr()->Key()), "k3");
  EXPECT_EQ(CommentText(line->LHCommmentPtr()), ";c|");
  EXPECT_EQ(CommentText(comment), ";s39|");
  section->Release();
  delete key;
  line->Release();
  EXPECT_EQ(comment->Release(), 0u);
}

// Copies share the loaded name records and comments, which stay with them
// after the document is gone; renaming through a shared record still works.
TEST(CfgStorage, CopiesKeepSharedRecordsAfterTheDocumentIsGone) {
  auto doc = std::make_unique<CMXCfg>();
  ASSERT_EQ(doc->LoadStream(MXTEXT(";one\n[A]\n;two\nk=1\n[B]\nj=2")), 0);
  CMXCfg copy(*doc);
  CMXKey section(*doc->At(MXTEXT("B")));
  CMXKeyValue* record = doc->At(MXTEXT("A"))->LHKeyValuePtr();
  EXPECT_EQ(Refs(record), 2u);
  doc.reset();
  EXPECT_EQ(Refs(record), 1u);
  record->Key(MXTEXT("R"), 1);
  EXPECT_EQ(Dump(copy), "[R]{;one|} k=1{;two|} [B] j=2");
  EXPECT_EQ(Narrow(section.Key()), "B");
}

#if defined(MXUNIT_TEST_ASAN) || defined(MXUNIT_HAVE_MEMCHECK)
// The ways a loaded value line is destroyed: on its own, with the other
// lines of its key, and with its whole document.
enum class LineDestroyed { kDeleted, kKeyCleared, kDocumentDestroyed };

// Loads a document, destroys a value line of it and reads the line again
// (a use after free, which a memory checker reports); returns what it read.
int ReadALoadedLineAfterItsDestruction(LineDestroyed how) {
  auto doc = std::make_unique<CMXCfg>();
  if (doc->LoadStream(MXTEXT("[S]\nk=a loaded value\nk=another one\n")) != 0) return -1;
  CMXKeyChild* key = doc->At(MXTEXT("S"))->At(MXTEXT("k"));
  CMXLine* line = key->At(0);
  switch (how) {
    case LineDestroyed::kDeleted:
      key->Delete(0);
      break;
    case LineDestroyed::kKeyCleared:
      key->Clear();
      break;
    case LineDestroyed::kDocumentDestroyed:
      doc.reset();
      break;
  }
  return line->GetProperty();
}

const LineDestroyed kWaysToDestroy[] = {LineDestroyed::kDeleted, LineDestroyed::kKeyCleared,
                                        LineDestroyed::kDocumentDestroyed};
#endif

TEST(CfgStorage, UseAfterFreeOfALoadedLineIsReportedByAddressSanitizer) {
#if defined(MXUNIT_TEST_ASAN)
  for (LineDestroyed how : kWaysToDestroy) {
    // A freed block of a live run is poisoned; once every block of its run
    // is freed, the run goes back to the heap.
    EXPECT_DEATH(std::printf("%d\n", ReadALoadedLineAfterItsDestruction(how)),
                 "AddressSanitizer: (use-after-poison|heap-use-after-free)")
        << static_cast<int>(how);
  }
#else
  GTEST_SKIP() << "AddressSanitizer is not in this build (the asan preset has it)";
#endif
}

// Runs under valgrind in the test command (CfgStorageMemcheck.*); skipped
// elsewhere.
TEST(CfgStorage, UseAfterFreeOfALoadedLineIsReportedByMemcheck) {
#if defined(MXUNIT_HAVE_MEMCHECK)
  if (!RUNNING_ON_VALGRIND) GTEST_SKIP() << "not running under valgrind";
  for (LineDestroyed how : kWaysToDestroy) {
    const unsigned before = VALGRIND_COUNT_ERRORS;
    std::printf("%d\n", ReadALoadedLineAfterItsDestruction(how));
    EXPECT_EQ(VALGRIND_COUNT_ERRORS, before + 1) << static_cast<int>(how);
  }
#else
  GTEST_SKIP() << "valgrind's client requests (valgrind/memcheck.h) are not installed";
#endif
}

// Copies, removed sections and held records of one loaded document are
// released on several threads at once after the document is gone: the
// blocks of one slab are freed on different threads, and the last of them
// gives the slab back.
TEST(CfgConcurrency, LoadedItemsReleasedOnOtherThreadsAfterTheDocumentIsGone) {
  constexpr int kThreads = 8;
  auto doc = std::make_unique<CMXCfg>();
  ASSERT_EQ(doc->LoadStream(Wide(Text(4 * kThreads, 6)).c_str()), 0);
  struct Share {
    std::unique_ptr<CMXCfg> copy;
    CMXKey* removed;
    CMXKeyValue* record;
  };
  std::vector<Share> shares;
  for (int i = 0; i < kThreads; ++i) {
    Share share{std::make_unique<CMXCfg>(*doc), doc->Remove(doc->First()), nullptr};
    share.record = share.removed->At(MXTEXT("k5"))->LHKeyValuePtr();
    share.record->AddRef();
    shares.push_back(std::move(share));
  }
  doc.reset();
  std::vector<std::future<void>> done;
  for (Share& share : shares) {
    done.push_back(std::async(std::launch::async, [&share] {
      CMXCfg again(*share.copy);  // takes and gives back references on the shared records
      share.copy.reset();
      share.removed->Release();
      share.record->Release();
    }));
  }
  for (auto& f : done) ASSERT_EQ(f.wait_for(std::chrono::seconds(30)), std::future_status::ready);
}

}  // namespace
}  // namespace MorvexUNIT
