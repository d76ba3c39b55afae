// Configuration documents when memory runs out, in the way of SQLite's malloc
// tests: for each of a set of texts and each loader, the N-th allocation of
// the load fails, for N = 1, 2, ... until a load completes. Every attempt
// must give either the normal result with the normal document, or -1 with an
// empty document. Copies of documents, sections and keys are swept the same
// way: the failure reaches the caller as std::bad_alloc and the source stays
// as it was. Leaks show under the sanitizers.
//
// The program links the library's testing flavour, whose allocation seam
// (support/alloc_fault.h) makes the library's allocations fail; on Linux
// the C library's allocations inside the library's calls fail as well.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "support/alloc_fault.h"
#include "support/config_util.h"

namespace MorvexUNIT {

namespace test {
HINSTANCE ExecutableModule();  // config_module.cpp of the platform
}  // namespace test

namespace {

using test::Dump;
using test::kHeader;
using test::TempFile;
using test::Wide;

// Runs `call` with its `n`-th allocation failing; true when that allocation
// was reached.
bool WithFailure(long n, const std::function<void()>& call) {
  test::FailAllocation(n);
  call();
  test::FailAllocation(0);
  return test::AllocationFailed();
}

const std::string kE = "\xC3\xA9";  // U+00E9 in UTF-8

// The texts after the header line: sections, multi-values, comments, levels,
// long names, non-ASCII text, a section large enough for a hashed key index
// around a nested one, a malformed section line and a long value.
std::vector<std::string> Texts() {
  std::string big = "[Big]\n";
  for (int i = 0; i < 40; ++i) big += "k" + std::to_string(i) + "=" + std::to_string(i) + "\n";
  big += "[Inner]\na=1\n[END]\nk5=again\n";
  return {
      ";head\n\n[A]\n;c\nk=1\nk=2\n j = 3  \n;d\n\n[B]\nx=y\n;dropped\n[END]\nz=3\n",
      "[A]\nx=1\n[B]\ny=2\n[END]\nz=3\n[END]\nw=4\n[END]\nq=5",
      "[" + std::string(70, 's') + "]\n" + std::string(70, 'k') + "=1\n" + std::string(63, 'k') + "=2\n",
      ";" + kE + "\n[" + kE + "\xF0\x9F\x98\x80]\n" + kE + "=caf" + kE + "\xFF\n",
      big,
      "[S]\n;c\n[bad\nk=1\n[T]\nk=2\n",
      "[S]\nlong=" + std::string(70000, 'v') + "\nk=1\n",
  };
}

// A reading callback that builds through the public operations and lets an
// allocation failure escape, as std::bad_alloc.
int BuildingCallback(CMXCfg* doc, MXWCHAR* text) {
  CMXKey* section = doc->Add(MXTEXT("callback"));
  CMXKeyChild* key = section != nullptr ? section->Add(MXTEXT("text")) : nullptr;
  if (key == nullptr || key->Add(text) == nullptr) throw std::bad_alloc();
  return 5;
}

// A reading callback that hands the whole text to the built-in reader.
int StreamCallback(CMXCfg* doc, MXWCHAR* text) { return text[0] == 0 ? 0 : doc->LoadStream(text); }

// What the sweeps did: how many sweeps ran and how many calls they made
// (each sweep's last call is the one without a failure).
int g_sweeps = 0;
int g_attempts = 0;

// Sweeps one load: `load` fills the document it is given, which holds one
// section beforehand. `unchangedOnFailure` allows -1 with the document as it
// was (a resource that cannot be copied is not told from a missing one).
void Sweep(const std::string& what, const std::function<int(CMXCfg&)>& load, bool unchangedOnFailure = false) {
  ++g_sweeps;
  CMXCfg normal;
  const int expected = load(normal);
  const std::string expectedDump = Dump(normal);
  for (long n = 1;; ++n) {
    ++g_attempts;
    CMXCfg doc;
    doc.Add(MXTEXT("old"));
    int result = 0;
    const bool failed = WithFailure(n, [&] { result = load(doc); });
    const std::string dump = Dump(doc);
    if (!failed) {
      EXPECT_EQ(result, expected) << what;
      EXPECT_EQ(dump, expectedDump) << what;
      return;
    }
    const bool whole = result == expected && dump == expectedDump;
    const bool empty = result == -1 && doc.Size() == 0;
    const bool unchanged = unchangedOnFailure && result == -1 && dump == "[old]";
    ASSERT_TRUE(whole || empty || unchanged) << what << ", allocation " << n << ": " << result << " " << dump;
  }
}

TEST(CfgOutOfMemory, LoadsGiveTheWholeDocumentOrNothing) {
  TempFile file;
  g_sweeps = g_attempts = 0;
  int index = 0;
  for (const std::string& text : Texts()) {
    const std::string name = "text " + std::to_string(index++);
    file.Write(kHeader + "\r\n" + text);
    const MXString path = file.wide();
    const MXString wide = Wide(text);
    Sweep(name + " Load", [&](CMXCfg& doc) { return doc.Load(path.c_str()); });
    Sweep(name + " Load+stream callback", [&](CMXCfg& doc) { return doc.Load(path.c_str(), StreamCallback); });
    Sweep(name + " Load+building callback", [&](CMXCfg& doc) { return doc.Load(path.c_str(), BuildingCallback); });
    Sweep(name + " LoadStream", [&](CMXCfg& doc) { return doc.LoadStream(wide.c_str()); });
    Sweep(name + " LoadStream+building callback",
          [&](CMXCfg& doc) { return doc.LoadStream(wide.c_str(), BuildingCallback); });
  }
  HINSTANCE self = test::ExecutableModule();
  ASSERT_NE(self, nullptr);
  Sweep(
      "resource", [&](CMXCfg& doc) { return doc.Load(self, 104); }, true);
  Sweep(
      "resource+building callback", [&](CMXCfg& doc) { return doc.Load(self, 104, BuildingCallback); }, true);
  std::printf("load sweeps: %d, calls: %d, allocations failed: %d\n", g_sweeps, g_attempts, g_attempts - g_sweeps);
}

// Sweeps one copy: `copy` makes it, `made` dumps what it made (outside the
// failing call: dumps allocate too), which must be `expected` whenever no
// exception came.
void SweepCopy(const std::string& what, CMXCfg& source, const std::function<void()>& copy,
               const std::function<std::string()>& made, const std::string& expected) {
  ++g_sweeps;
  const std::string before = Dump(source);
  for (long n = 1;; ++n) {
    ++g_attempts;
    bool threw = false;
    const bool failed = WithFailure(n, [&] {
      try {
        copy();
      } catch (const std::bad_alloc&) {
        threw = true;
      }
    });
    ASSERT_EQ(Dump(source), before) << what << ", allocation " << n;
    if (!threw) {
      ASSERT_EQ(made(), expected) << what << ", allocation " << n;
    }
    if (!failed) return;
  }
}

std::string SectionDump(const CMXKey& section) {
  CMXCfg holder;
  holder << section;
  return Dump(holder);
}

std::string KeyDump(CMXKeyChild& key) {
  std::string out = test::Narrow(key.Key()) + "=";
  for (int i = 0; i < key.Size(); ++i) out += test::Narrow(*key.At(i)->LHString()) + ",";
  return out;
}

TEST(CfgOutOfMemory, CopiesThrowAndLeaveTheSource) {
  g_sweeps = g_attempts = 0;
  for (const std::string& text : Texts()) {
    CMXCfg source;
    source.LoadStream(Wide(text).c_str());
    if (source.Size() == 0) continue;
    const std::string all = Dump(source);
    CMXKey& section = *source.At(source.First());
    std::unique_ptr<CMXCfg> doc;
    SweepCopy(
        "document", source, [&] { doc = std::make_unique<CMXCfg>(source); }, [&] { return Dump(*doc); }, all);
    SweepCopy(
        "document assignment", source,
        [&] {
          doc = std::make_unique<CMXCfg>();
          *doc = source;
        },
        [&] { return Dump(*doc); }, all);
    std::unique_ptr<CMXKey> sectionCopy;
    SweepCopy(
        "section", source, [&] { sectionCopy = std::make_unique<CMXKey>(section); },
        [&] { return SectionDump(*sectionCopy); }, SectionDump(section));
    SweepCopy(
        "section assignment", source,
        [&] {
          sectionCopy = std::make_unique<CMXKey>(MXTEXT("x"), 1);
          *sectionCopy = section;
        },
        [&] { return SectionDump(*sectionCopy); }, SectionDump(section));
    if (section.Size() > 0) {
      CMXKeyChild& key = *section.At(section.First());
      std::unique_ptr<CMXKeyChild> keyCopy;
      SweepCopy(
          "key", source, [&] { keyCopy = std::make_unique<CMXKeyChild>(key); }, [&] { return KeyDump(*keyCopy); },
          KeyDump(key));
    }
  }
  std::printf("copy sweeps: %d, calls: %d, allocations failed: %d\n", g_sweeps, g_attempts, g_attempts - g_sweeps);
}

}  // namespace
}  // namespace MorvexUNIT
