// The two ways a file is read must build the same document: the file loader
// reads bytes in pieces and decodes them span by span, while a reading
// callback gets the whole decoded text, which LoadStream then reads. Both
// documents are compared item by item (names, values, where comments stand)
// and by the bytes they save (which hold the comments' text).

#include <cstdint>
#include <cstdio>
#include <string>

#include "config_files.h"
#include "mxunit/config.h"

namespace {

using MorvexUNIT::CMXCfg;
using MorvexUNIT::CMXKey;
using MorvexUNIT::CMXKeyChild;
using MorvexUNIT::MXString;

void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "the two reading paths differ: %s\n", what);
  std::abort();
}

std::string Saved(CMXCfg& cfg, const MXString& path) {
  if (cfg.Size() == 0) return std::string();
  Require(cfg.Save(path.c_str(), nullptr) == 0, "a save failed");
  return MorvexUNIT::test::ReadBytes(path);
}

bool Same(const MXWCHAR* a, const MXWCHAR* b) { return MXString(a) == MXString(b); }

void Compare(CMXCfg& a, CMXCfg& b) {
  Require(a.Size() == b.Size(), "section count");
  for (auto *sa = a.First(), *sb = b.First(); sa != nullptr; sa = a.Next(sa), sb = b.Next(sb)) {
    CMXKey* x = a.At(sa);
    CMXKey* y = b.At(sb);
    Require(Same(x->Key(), y->Key()) && x->Size() == y->Size(), "section");
    Require((x->LHCommmentPtr() == nullptr) == (y->LHCommmentPtr() == nullptr), "section comment");
    for (auto *ka = x->First(), *kb = y->First(); ka != nullptr; ka = x->Next(ka), kb = y->Next(kb)) {
      CMXKeyChild* k = x->At(ka);
      CMXKeyChild* l = y->At(kb);
      Require(Same(k->Key(), l->Key()) && k->Size() == l->Size(), "key");
      for (int i = 0; i < k->Size(); ++i) {
        Require(*k->At(i)->LHString() == *l->At(i)->LHString(), "value");
        Require((k->At(i)->LHCommmentPtr() == nullptr) == (l->At(i)->LHCommmentPtr() == nullptr), "value comment");
      }
    }
  }
}

// Hands the whole decoded text to the built-in reader of wide text.
int ReadWhole(CMXCfg* cfg, MXWCHAR* text) { return text[0] == 0 ? 0 : cfg->LoadStream(text); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const MorvexUNIT::test::ScratchFolder folder("config_diff_fuzz");
  static const MXString input = folder.WidePath("input.cfg"), pieces = folder.WidePath("pieces.cfg"),
                        whole = folder.WidePath("whole.cfg");
  fuzz::WriteCfgInput(input, data, size);
  CMXCfg byPieces;
  CMXCfg byWhole;
  const int a = byPieces.Load(input.c_str());
  const int b = byWhole.Load(input.c_str(), ReadWhole);
  Require(a == b, "result");
  Compare(byPieces, byWhole);
  Require(Saved(byPieces, pieces) == Saved(byWhole, whole), "saved bytes");
  return 0;
}
