// Raw bytes through CMXCfg::Load from a file, then the round trip of the
// writer and the reader: what Save writes, Load reads back into a document
// that saves to the same bytes.
//
// Input that does not start with the header line gets one in front, so that
// the reader runs on most inputs. The reader makes two keys of one name only
// from key names it cuts to 63 characters; such a document is merged on its
// first round trip, so for it the property is checked from the second save.
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>

#include "config_files.h"
#include "mxunit/config.h"

namespace {

using MorvexUNIT::CMXCfg;
using MorvexUNIT::CMXKey;
using MorvexUNIT::MXString;

// True when some section holds two keys of one name.
bool HasRepeatedKeys(CMXCfg& cfg) {
  for (auto* spos = cfg.First(); spos != nullptr; spos = cfg.Next(spos)) {
    CMXKey* section = cfg.At(spos);
    std::set<MXString> names;
    for (auto* kpos = section->First(); kpos != nullptr; kpos = section->Next(kpos)) {
      if (!names.insert(section->At(kpos)->Key()).second) return true;
    }
  }
  return false;
}

// Saves `cfg` to `path` and returns the bytes; aborts when the save fails.
std::string SaveBytes(CMXCfg& cfg, const MXString& path) {
  if (cfg.Save(path.c_str(), nullptr) != 0) std::abort();
  return MorvexUNIT::test::ReadBytes(path);
}

// Loads what was saved; a saved file always loads.
void LoadSaved(CMXCfg& cfg, const MXString& path) {
  if (cfg.Load(path.c_str(), nullptr) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const MorvexUNIT::test::ScratchFolder folder("config_load_fuzz");
  static const MXString input = folder.WidePath("input.cfg"), first = folder.WidePath("first.cfg"),
                        second = folder.WidePath("second.cfg");
  fuzz::WriteCfgInput(input, data, size);

  CMXCfg loaded;
  loaded.Load(input.c_str(), nullptr);
  if (loaded.Size() == 0) return 0;  // Save refuses an empty document
  const bool merges = HasRepeatedKeys(loaded);
  std::string saved = SaveBytes(loaded, first);

  CMXCfg again;
  LoadSaved(again, first);
  if (merges) {
    saved = SaveBytes(again, first);
    LoadSaved(again, first);
  }
  if (SaveBytes(again, second) != saved) {
    std::fprintf(stderr, "a saved document saves differently after loading it again\n");
    std::abort();
  }
  return 0;
}
