// Helpers of the synchronisation tests: work on another thread with a bounded
// wait for it, and waits on events that tell a wait that went through from
// one whose time ran out (CMXEvent::WaitEvent gives 0 for both).
#ifndef MXUNIT_TESTS_SYNC_HELPERS_H_
#define MXUNIT_TESTS_SYNC_HELPERS_H_

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "mxunit/sync.h"

namespace MorvexUNIT::testing {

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

// A wait long enough that going through before half of it means signalled.
constexpr ULONG kThrough = 10000;
// A wait that shows an unsignalled event by using up (at least half of) it.
constexpr ULONG kBlocked = 200;

// Waits up to `milliseconds` on `event`; true when the wait went through
// (returned before half of the time, which a timed-out wait never does).
inline bool WaitGoesThrough(CMXEvent& event, ULONG milliseconds) {
  const auto start = std::chrono::steady_clock::now();
  const int result = event.WaitEvent(milliseconds);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  return result == 0 && elapsed < std::chrono::milliseconds(milliseconds / 2);
}

// Whether the event is signalled: a wait goes through (consuming the signal
// of an automatic-reset event).
inline bool Signalled(CMXEvent& event) { return WaitGoesThrough(event, kThrough); }

// Whether the event stays unsignalled for kBlocked milliseconds.
inline bool Unsignalled(CMXEvent& event) { return !WaitGoesThrough(event, kBlocked); }

}  // namespace MorvexUNIT::testing

#endif  // MXUNIT_TESTS_SYNC_HELPERS_H_
