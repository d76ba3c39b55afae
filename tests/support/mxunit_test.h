// The helpers every test program may use, in MorvexUNIT::test: wide and
// narrow text, reference counts seen from outside, scratch files and folders
// named after the running test, the bytes of files, and work on another
// thread with bounded waits. Helpers of one component (the tree checker, the
// formatter's calling helpers, the configuration dump) live beside its tests,
// in the same namespace.
#ifndef MXUNIT_TESTS_SUPPORT_MXUNIT_TEST_H_
#define MXUNIT_TESTS_SUPPORT_MXUNIT_TEST_H_

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "mxunit/object.h"

namespace MorvexUNIT::test {

// ---- Text ----

// Wide text from an ASCII (or byte-per-character) string.
inline MXString Wide(const std::string& text) { return MXString(text.begin(), text.end()); }

// Narrow text for comparisons and messages: ASCII units as they are, every
// other unit as "\u{XXXX}"; "" for null.
inline std::string Narrow(const MXWCHAR* text) {
  std::string out;
  for (; text != nullptr && *text != 0; ++text) {
    if (*text < 0x80) {
      out += static_cast<char>(*text);
    } else {
      char escape[16];
      std::snprintf(escape, sizeof escape, "\\u{%04X}", static_cast<unsigned>(*text));
      out += escape;
    }
  }
  return out;
}
inline std::string Narrow(const MXString& text) { return Narrow(text.c_str()); }

// The UTF-16 little-endian bytes of `text`.
inline std::string Utf16Le(const MXString& text) {
  std::string bytes;
  for (const MXWCHAR unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(static_cast<unsigned>(unit) >> 8);
  }
  return bytes;
}

// ---- Reference counts ----

// The count of references on `object`, read by taking one and giving it back.
inline ULONG Refs(IUnknown* object) {
  object->AddRef();
  return object->Release();
}

// ---- Files and folders ----

// The "<suite>_<test>" name of the running test.
inline std::string TestName() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return std::string(info->test_suite_name()) + "_" + info->name();
}

// Whether something stands at `path`; false also when it cannot be told (a
// link loop, say).
inline bool Exists(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

// The bytes of a file; empty when it cannot be read.
inline std::string Bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What ReadBytes gives for a file that is not there.
inline const std::string kMissing = "<missing>";

// The bytes of the file at `path`; kMissing when there is none.
inline std::string ReadBytes(const std::string& path) { return Exists(path) ? Bytes(path) : kMissing; }

// Makes the file at `path` hold exactly `bytes`.
inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

// A file in the working folder named after the running test (tests run in
// processes of their own, so names never collide), removed when done.
class TempFile {
 public:
  explicit TempFile(const std::string& suffix = ".cfg") : m_path("cfgtest_" + TestName() + suffix) {
    std::remove(m_path.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() { std::remove(m_path.c_str()); }

  const std::string& path() const { return m_path; }
  MXString wide() const { return Wide(m_path); }

  void Write(const std::string& bytes) const { WriteBytes(m_path, bytes); }
  // The bytes of the file; kMissing when there is none.
  std::string Read() const { return ReadBytes(m_path); }

 private:
  std::string m_path;
};

// The number of files in the working folder whose names start with `prefix`.
inline int FilesStartingWith(const std::string& prefix) {
  int n = 0;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    if (entry.path().filename().string().rfind(prefix, 0) == 0) ++n;
  }
  return n;
}

// A folder of its own for each test under the system's temporary folder,
// removed with everything in it.
class ScratchFolder {
 public:
  ScratchFolder() {
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    m_root = std::filesystem::temp_directory_path() / ("mxunit-" + TestName() + "-" + std::to_string(stamp));
    std::filesystem::create_directories(m_root);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(m_root, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  std::filesystem::path Path(const char* name) const { return m_root / name; }

  // The path of `name` in the folder, as a wide string.
  MXString WidePath(const char* name) const {
    const std::u16string units = Path(name).u16string();
    return MXString(units.begin(), units.end());
  }

  bool Empty() const { return std::filesystem::is_empty(m_root); }

 private:
  std::filesystem::path m_root;
};

// ---- Threads and bounded waits ----

// The longest any test waits for something that should happen at once.
constexpr std::chrono::milliseconds kLimit{10000};

// Runs `work` on a thread of its own. The destructor waits for it up to
// kLimit and joins it; a thread still running then (the test has failed) is
// detached, so that a fault fails the test instead of hanging it.
class Task {
 public:
  explicit Task(std::function<void()> work) : m_state(std::make_shared<State>()) {
    m_thread = std::thread([state = m_state, work = std::move(work)] {
      work();
      std::lock_guard<std::mutex> guard(state->mutex);
      state->done = true;
      state->changed.notify_all();
    });
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() {
    if (Finishes()) {
      m_thread.join();
    } else {
      m_thread.detach();
    }
  }

  // Whether the work finishes within `limit`.
  bool Finishes(std::chrono::milliseconds limit = kLimit) {
    std::unique_lock<std::mutex> lock(m_state->mutex);
    return m_state->changed.wait_for(lock, limit, [&] { return m_state->done; });
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
  };
  std::shared_ptr<State> m_state;
  std::thread m_thread;
};

// Polls `condition` until it holds; false when it still does not after kLimit.
inline bool Eventually(const std::function<bool()>& condition) {
  const auto end = std::chrono::steady_clock::now() + kLimit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace MorvexUNIT::test

#endif  // MXUNIT_TESTS_SUPPORT_MXUNIT_TEST_H_
