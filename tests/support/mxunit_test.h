// The helpers every GoogleTest program of the library may use, in
// MorvexUNIT::test: the text and file helpers (support/text.h,
// support/files.h), reference counts seen from outside, a file of the
// running test in a scratch folder of its own, and work on another thread
// with bounded waits. The helpers of one component live beside this file in
// tests/support/ (config_util.h, format_util.h, sync_util.h, tree_checker.h,
// alloc_fault.h), in the same namespace.
#ifndef MXUNIT_TESTS_SUPPORT_MXUNIT_TEST_H_
#define MXUNIT_TESTS_SUPPORT_MXUNIT_TEST_H_

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "mxunit/object.h"
#include "support/files.h"
#include "support/text.h"

namespace MorvexUNIT::test {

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

// A file named after the running test, "<suite>_<test><suffix>", alone in a
// scratch folder of its own (named after the test as well), removed with it.
class TempFile {
 public:
  explicit TempFile(const std::string& suffix = ".cfg") : m_folder(TestName()), m_name(TestName() + suffix) {}
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  std::string path() const { return m_folder.Path(m_name).string(); }
  MXString wide() const { return m_folder.WidePath(m_name); }
  const std::string& name() const { return m_name; }
  // The folder that holds the file and nothing else, unless the test puts
  // more there.
  const ScratchFolder& folder() const { return m_folder; }

  void Write(const std::string& bytes) const { WriteBytes(path(), bytes); }
  // The bytes of the file; kMissing when there is none.
  std::string Read() const { return ReadBytes(path()); }

 private:
  ScratchFolder m_folder;
  std::string m_name;
};

// A scratch folder of the running test that is the working folder while the
// object lives, for code that names files relative to it (the examples of
// the headers and of the README).
class ScratchWorkingFolder {
 public:
  ScratchWorkingFolder() : m_folder(TestName()), m_previous(std::filesystem::current_path()) {
    std::filesystem::current_path(m_folder.path());
  }
  ScratchWorkingFolder(const ScratchWorkingFolder&) = delete;
  ScratchWorkingFolder& operator=(const ScratchWorkingFolder&) = delete;
  ~ScratchWorkingFolder() {
    std::error_code ignored;
    std::filesystem::current_path(m_previous, ignored);
  }

  const ScratchFolder& folder() const { return m_folder; }

 private:
  ScratchFolder m_folder;
  std::filesystem::path m_previous;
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
