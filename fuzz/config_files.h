// Files for the configuration fuzz targets: a scratch folder of the process
// (removed at exit), writing an input as a configuration file and reading a
// file's bytes back.
#ifndef MXUNIT_FUZZ_CONFIG_FILES_H_
#define MXUNIT_FUZZ_CONFIG_FILES_H_

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "mxunit/types.h"

namespace fuzz {

inline constexpr char kCfgHeader[] = ";cfg file created by tovrelin 2007.";

// A folder of this process under /tmp, removed with the files named through
// Path when it goes.
class ScratchFolder {
 public:
  explicit ScratchFolder(const char* prefix) : m_folder(std::string("/tmp/") + prefix + ".XXXXXX") {
    if (mkdtemp(m_folder.data()) == nullptr) std::abort();
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  ~ScratchFolder() {
    for (const std::string& path : m_paths) std::remove(path.c_str());
    rmdir(m_folder.c_str());
  }

  MorvexUNIT::MXString Path(const char* leaf) {
    m_paths.push_back(m_folder + "/" + leaf);
    return MorvexUNIT::MXString(m_paths.back().begin(), m_paths.back().end());
  }

 private:
  std::string m_folder;
  std::vector<std::string> m_paths;
};

inline std::string Narrow(const MorvexUNIT::MXString& path) { return std::string(path.begin(), path.end()); }

// Writes the input to `path` as a configuration file: with the header line
// in front unless the input starts with it, so that the reader runs on most
// inputs.
inline void WriteCfgInput(const MorvexUNIT::MXString& path, const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen(Narrow(path).c_str(), "wb");
  if (file == nullptr) std::abort();
  if (size < sizeof kCfgHeader - 1 || std::memcmp(data, kCfgHeader, sizeof kCfgHeader - 1) != 0) {
    std::fputs(kCfgHeader, file);
    std::fputs("\r\n", file);
  }
  if (size > 0) std::fwrite(data, 1, size, file);
  if (std::fclose(file) != 0) std::abort();
}

inline std::string ReadFileBytes(const MorvexUNIT::MXString& path) {
  std::ifstream in(Narrow(path), std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace fuzz

#endif  // MXUNIT_FUZZ_CONFIG_FILES_H_
