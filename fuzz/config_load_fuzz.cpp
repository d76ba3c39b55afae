// Raw bytes through CMXCfg::Load from a file, then the round trip of the
// writer and the reader: what Save writes, Load reads back into a document
// that saves to the same bytes.
//
// Input that does not start with the header line gets one in front, so that
// the reader runs on most inputs. The reader makes two keys of one name only
// from key names it cuts to 63 characters; such a document is merged on its
// first round trip, so for it the property is checked from the second save.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "mxunit/config.h"

namespace {

using MorvexUNIT::CMXCfg;
using MorvexUNIT::CMXKey;
using MorvexUNIT::MXString;

constexpr char kHeader[] = ";cfg file created by tovrelin 2007.";

const char* const kLeaves[] = {"input.cfg", "first.cfg", "second.cfg"};

// A folder of this process for the files of one run, removed at exit.
char g_folder[] = "/tmp/config_load_fuzz.XXXXXX";

void RemoveFolder() {
  for (const char* leaf : kLeaves) std::remove((std::string(g_folder) + "/" + leaf).c_str());
  rmdir(g_folder);
}

const char* Folder() {
  static const bool made = [] {
    if (mkdtemp(g_folder) == nullptr) std::abort();
    std::atexit(RemoveFolder);
    return true;
  }();
  (void)made;
  return g_folder;
}

MXString Path(const char* leaf) {
  const std::string path = std::string(Folder()) + "/" + leaf;
  return MXString(path.begin(), path.end());
}

std::string ReadBytes(const MXString& path) {
  std::ifstream in(std::string(path.begin(), path.end()), std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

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
  return ReadBytes(path);
}

// Loads what was saved; a saved file always loads.
void LoadSaved(CMXCfg& cfg, const MXString& path) {
  if (cfg.Load(path.c_str(), nullptr) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const MXString input = Path(kLeaves[0]), first = Path(kLeaves[1]), second = Path(kLeaves[2]);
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
