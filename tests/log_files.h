// Helpers of the log component tests: a scratch folder per test, wide paths
// into it and the bytes of the files written there.
#ifndef MXUNIT_TESTS_LOG_FILES_H_
#define MXUNIT_TESTS_LOG_FILES_H_

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "mxunit/component.h"

namespace MorvexUNIT {

// A folder of its own for each test, removed with everything in it.
class ScratchFolder {
 public:
  ScratchFolder() {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    m_root = std::filesystem::temp_directory_path() /
             ("mxunit-" + std::string(test->test_suite_name()) + "-" + test->name() + "-" + std::to_string(stamp));
    std::filesystem::create_directories(m_root);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(m_root, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  std::filesystem::path Path(const char* name) const { return m_root / name; }

  // The path of `name` in the folder, as the log components take it.
  MXString Wide(const char* name) const {
    const std::u16string units = Path(name).u16string();
    return MXString(units.begin(), units.end());
  }

  bool Empty() const { return std::filesystem::is_empty(m_root); }

 private:
  std::filesystem::path m_root;
};

inline bool Exists(const std::filesystem::path& path) { return std::filesystem::exists(path); }

// The bytes of a file; empty when it cannot be read.
inline std::string Bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The UTF-16 little-endian bytes of `text`.
inline std::string Utf16Le(const MXString& text) {
  std::string bytes;
  for (const MXWCHAR unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(static_cast<unsigned>(unit) >> 8);
  }
  return bytes;
}

// The count of references on `object`, read by taking and giving one back.
inline ULONG Refs(IUnknown* object) {
  object->AddRef();
  return object->Release();
}

}  // namespace MorvexUNIT

#endif  // MXUNIT_TESTS_LOG_FILES_H_
