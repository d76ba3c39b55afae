// The two ways a file is read must build the same document: the file loader
// reads bytes in pieces and decodes them span by span, while a reading
// callback gets the whole decoded text, which LoadStream then reads. Both
// documents are compared item by item (names, values, where comments stand)
// and by the bytes they save (which hold the comments' text).
//
// Input that does not start with the header line gets one in front, so that
// the reader runs on most inputs.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "mxunit/config.h"

namespace {

using MorvexUNIT::CMXCfg;
using MorvexUNIT::CMXKey;
using MorvexUNIT::CMXKeyChild;
using MorvexUNIT::MXString;

constexpr char kHeader[] = ";cfg file created by tovrelin 2007.";

const char* const kLeaves[] = {"input.cfg", "pieces.cfg", "whole.cfg"};

// A folder of this process for the files of one run, removed at exit.
char g_folder[] = "/tmp/config_diff_fuzz.XXXXXX";

void RemoveFolder() {
  for (const char* leaf : kLeaves) std::remove((std::string(g_folder) + "/" + leaf).c_str());
  rmdir(g_folder);
}

MXString Path(const char* leaf) {
  static const bool made = [] {
    if (mkdtemp(g_folder) == nullptr) std::abort();
    std::atexit(RemoveFolder);
    return true;
  }();
  (void)made;
  const std::string path = std::string(g_folder) + "/" + leaf;
  return MXString(path.begin(), path.end());
}

void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "the two reading paths differ: %s\n", what);
  std::abort();
}

std::string Saved(CMXCfg& cfg, const MXString& path) {
  if (cfg.Size() == 0) return std::string();
  Require(cfg.Save(path.c_str(), nullptr) == 0, "a save failed");
  std::ifstream in(std::string(path.begin(), path.end()), std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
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
  static const MXString input = Path(kLeaves[0]), pieces = Path(kLeaves[1]), whole = Path(kLeaves[2]);
  {
    std::FILE* file = std::fopen(std::string(input.begin(), input.end()).c_str(), "wb");
    if (file == nullptr) std::abort();
    if (size < sizeof kHeader - 1 || std::memcmp(data, kHeader, sizeof kHeader - 1) != 0) {
      std::fputs(kHeader, file);
      std::fputs("\r\n", file);
    }
    if (size > 0) std::fwrite(data, 1, size, file);
    if (std::fclose(file) != 0) std::abort();
  }
  CMXCfg byPieces;
  CMXCfg byWhole;
  const int a = byPieces.Load(input.c_str());
  const int b = byWhole.Load(input.c_str(), ReadWhole);
  Require(a == b, "result");
  Compare(byPieces, byWhole);
  Require(Saved(byPieces, pieces) == Saved(byWhole, whole), "saved bytes");
  return 0;
}
