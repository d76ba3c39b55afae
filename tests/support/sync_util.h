// Helpers of the synchronisation tests: waits on events that tell a wait that
// went through from one whose time ran out (CMXEvent::WaitEvent gives 0 for
// both). Threads with bounded waits are in support/mxunit_test.h.
#ifndef MXUNIT_TESTS_SUPPORT_SYNC_UTIL_H_
#define MXUNIT_TESTS_SUPPORT_SYNC_UTIL_H_

#include <chrono>

#include "mxunit/sync.h"
#include "support/mxunit_test.h"

namespace MorvexUNIT::test {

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

}  // namespace MorvexUNIT::test

#endif  // MXUNIT_TESTS_SUPPORT_SYNC_UTIL_H_
