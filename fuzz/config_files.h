// The input of the configuration fuzz targets as a configuration file. The
// scratch folder and the file helpers are those of the tests
// (tests/support/).
#ifndef MXUNIT_FUZZ_CONFIG_FILES_H_
#define MXUNIT_FUZZ_CONFIG_FILES_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "support/config_text.h"
#include "support/files.h"

namespace fuzz {

// Writes the input to `path` as a configuration file: with the header line
// in front unless the input starts with it, so that the reader runs on most
// inputs.
inline void WriteCfgInput(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size) {
  const std::string& header = MorvexUNIT::test::kHeader;
  std::string bytes;
  if (size < header.size() || std::memcmp(data, header.data(), header.size()) != 0) bytes = header + "\r\n";
  bytes.append(reinterpret_cast<const char*>(data), size);
  MorvexUNIT::test::WriteBytes(path, bytes);
}

}  // namespace fuzz

#endif  // MXUNIT_FUZZ_CONFIG_FILES_H_
