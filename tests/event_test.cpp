// CMXEvent against the Windows kernel's event semantics: automatic and
// manual reset with one thread and with several waiters, signals that do not
// add up, repeated creation, shared events by copy, assignment and name.
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "mxunit/sync.h"
#include "support/sync_util.h"

namespace MorvexUNIT {
namespace {

using test::Eventually;
using test::kThrough;
using test::Signalled;
using test::Task;
using test::Unsignalled;
using test::WaitGoesThrough;

constexpr int kManual = 1, kAutomatic = 0;
constexpr int kSet = 1, kUnset = 0;

// A name no other test (or test process) uses.
std::string UniqueName(const char* stem) {
  return std::string("mxunit-") + stem + "-" + std::to_string(std::random_device{}());
}

TEST(Event, WithoutAnEventNothingWaits) {
  CMXEvent event;
  event.SetEvent();
  event.ResetEvent();
  EXPECT_TRUE(WaitGoesThrough(event, kThrough));
}

TEST(Event, AutomaticResetLetsOneWaitThrough) {
  CMXEvent event;
  ASSERT_EQ(event.CreateEventW(kAutomatic, kSet, nullptr, nullptr), 1);
  EXPECT_TRUE(Signalled(event));
  EXPECT_EQ(event.WaitEvent(0), 0);  // unsignalled now: the time runs out at once

  event.SetEvent();
  event.SetEvent();  // nobody waits: the two signals are one
  EXPECT_TRUE(Signalled(event));
  EXPECT_TRUE(Unsignalled(event));

  event.SetEvent();
  event.ResetEvent();
  EXPECT_TRUE(Unsignalled(event));
}

TEST(Event, ManualResetStaysSignalledUntilReset) {
  CMXEvent event;
  ASSERT_EQ(event.CreateEventW(kManual, kUnset, nullptr, nullptr), 1);
  event.SetEvent();
  EXPECT_TRUE(Signalled(event));
  EXPECT_TRUE(Signalled(event));
  event.ResetEvent();
  EXPECT_TRUE(Unsignalled(event));
}

TEST(Event, SecondCreationKeepsTheFirstEvent) {
  CMXEvent event;
  ASSERT_EQ(event.CreateEventW(kAutomatic, kUnset, nullptr, nullptr), 1);
  EXPECT_EQ(event.CreateEventW(kManual, kSet, nullptr, nullptr), 1);
  EXPECT_TRUE(Unsignalled(event));
  event.SetEvent();
  EXPECT_TRUE(Signalled(event));
  EXPECT_TRUE(Unsignalled(event));  // still automatic
}

TEST(Event, CopiesAndAssignmentShareTheEvent) {
  CMXEvent target;
  ASSERT_EQ(target.CreateEventW(kAutomatic, kUnset, nullptr, nullptr), 1);
  {
    CMXEvent source;
    ASSERT_EQ(source.CreateEventW(kManual, kUnset, nullptr, nullptr), 1);
    target = source;  // closes the target's own event
    {
      CMXEvent copy(source);
      copy.SetEvent();
    }
    EXPECT_TRUE(Signalled(target));
    EXPECT_TRUE(Signalled(source));
  }
  // The event lives on while the target's handle is open.
  EXPECT_TRUE(Signalled(target));
  const CMXEvent& self = target;
  target = self;
  EXPECT_TRUE(Signalled(target));

  target.ResetEvent();
  target = CMXEvent();  // no event: waits return at once
  EXPECT_TRUE(WaitGoesThrough(target, kThrough));
  EXPECT_EQ(target.CreateEventW(kManual, kUnset, nullptr, nullptr), 1);
  EXPECT_TRUE(Unsignalled(target));
}

TEST(Event, NamedEventsAreSharedByExactNameWhileOpen) {
  const std::string name = UniqueName("named");
  CMXEvent first, second;
  ASSERT_EQ(first.CreateEventW(kAutomatic, kUnset, nullptr, name.c_str()), 1);
  ASSERT_EQ(second.CreateEventW(kManual, kSet, nullptr, name.c_str()), 1);
  EXPECT_TRUE(Unsignalled(second));  // the second creation's mode and state are ignored

  std::string upper = name;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  CMXEvent other;
  ASSERT_EQ(other.CreateEventW(kManual, kSet, nullptr, upper.c_str()), 1);
  EXPECT_TRUE(Signalled(other));  // its own manual-reset event, signalled

  first.SetEvent();
  EXPECT_TRUE(Signalled(second));
  EXPECT_TRUE(Unsignalled(first));  // one automatic-reset event, consumed through the other object

  // An empty name makes an unnamed event, like no name.
  CMXEvent unnamed1, unnamed2;
  ASSERT_EQ(unnamed1.CreateEventW(kManual, kSet, nullptr, ""), 1);
  ASSERT_EQ(unnamed2.CreateEventW(kManual, kSet, nullptr, ""), 1);
  unnamed2.ResetEvent();
  EXPECT_TRUE(Signalled(unnamed1));

  // Once every handle is closed the name is free for a new event.
  const std::string ended = UniqueName("ended");
  {
    CMXEvent gone;
    ASSERT_EQ(gone.CreateEventW(kManual, kUnset, nullptr, ended.c_str()), 1);
  }
  CMXEvent fresh;
  ASSERT_EQ(fresh.CreateEventW(kManual, kSet, nullptr, ended.c_str()), 1);
  EXPECT_TRUE(Signalled(fresh));
}

// Waiters on one event, each counting whether its wait went through.
class Waiters {
 public:
  Waiters(CMXEvent& event, int count) {
    for (int i = 0; i < count; ++i) {
      m_tasks.push_back(std::make_unique<Task>([this, &event] {
        ++started;
        if (WaitGoesThrough(event, kThrough)) ++through;
        ++returned;
      }));
    }
    // Every waiter has started; give each time to block in its wait.
    EXPECT_TRUE(Eventually([&] { return started == count; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }

  std::atomic<int> started{0}, through{0}, returned{0};

 private:
  std::vector<std::unique_ptr<Task>> m_tasks;
};

// Starts `count` waiters on `waited`, sets `set` once, and expects every
// waiter to go through.
void ExpectOneSetReleasesAll(CMXEvent& set, CMXEvent& waited, int count) {
  Waiters waiters(waited, count);
  set.SetEvent();
  EXPECT_TRUE(Eventually([&] { return waiters.returned == count; }));
  EXPECT_EQ(waiters.through, count);
}

TEST(ConcurrencyEvent, AutomaticResetReleasesOneWaiterPerSet) {
  CMXEvent event;
  ASSERT_EQ(event.CreateEventW(kAutomatic, kUnset, nullptr, nullptr), 1);
  constexpr int kWaiters = 4;
  {
    Waiters waiters(event, kWaiters);
    for (int released = 1; released <= kWaiters; ++released) {
      event.SetEvent();
      EXPECT_TRUE(Eventually([&] { return waiters.returned >= released; }));
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      EXPECT_EQ(waiters.returned, released) << "one SetEvent released more than one waiter";
    }
    EXPECT_EQ(waiters.through, kWaiters);
  }
  EXPECT_TRUE(Unsignalled(event));
}

TEST(ConcurrencyEvent, ManualResetReleasesEveryWaiterAndStaysSignalled) {
  CMXEvent event;
  ASSERT_EQ(event.CreateEventW(kManual, kUnset, nullptr, nullptr), 1);
  ExpectOneSetReleasesAll(event, event, 4);
  EXPECT_TRUE(Signalled(event));
}

TEST(ConcurrencyEvent, NamedEventSignalsAcrossObjectsAndThreads) {
  const std::string name = UniqueName("threads");
  CMXEvent setter, waiter;
  ASSERT_EQ(setter.CreateEventW(kAutomatic, kUnset, nullptr, name.c_str()), 1);
  ASSERT_EQ(waiter.CreateEventW(kAutomatic, kUnset, nullptr, name.c_str()), 1);
  ExpectOneSetReleasesAll(setter, waiter, 1);
  EXPECT_TRUE(Unsignalled(setter));
}

}  // namespace
}  // namespace MorvexUNIT
