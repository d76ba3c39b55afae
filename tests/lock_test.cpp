// CMXLock and CMXScopeLock: recursion against a second thread, mutual
// exclusion, copies with locks of their own, and guards that release every
// hold they take, on every exit.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <vector>

#include "mxunit/sync.h"
#include "support/sync_util.h"

namespace MorvexUNIT {
namespace {

using test::Eventually;
using test::Task;

// Counts the holds taken through the interface.
class CountingLock : public IMXLock {
 public:
  void STDMETHODCALLTYPE Lock() override { ++held; }
  void STDMETHODCALLTYPE Unlock() override { --held; }
  int held = 0;
};

TEST(ScopeLock, ReleasesEveryHoldItTakes) {
  CountingLock a, b;
  {
    CMXScopeLock guard(&a);
    EXPECT_EQ(a.held, 1);
    CMXScopeLock copy(guard);  // a second hold on the same lock
    EXPECT_EQ(a.held, 2);
    CMXScopeLock other(&b);
    copy = other;  // gives back its hold on a, takes b
    EXPECT_EQ(a.held, 1);
    EXPECT_EQ(b.held, 2);
    const CMXScopeLock& self = other;
    other = self;
    EXPECT_EQ(b.held, 2);
  }
  EXPECT_EQ(a.held, 0);
  EXPECT_EQ(b.held, 0);

  try {
    CMXScopeLock guard(&a);
    EXPECT_EQ(a.held, 1);
    throw std::runtime_error("leaving the scope");
  } catch (const std::runtime_error&) {
    EXPECT_EQ(a.held, 0);
  }
}

TEST(ConcurrencyLock, HolderTakesItAgainWhileAnotherThreadWaits) {
  CMXLock lock;
  lock.Lock();
  lock.Lock();
  std::atomic<bool> acquired{false};
  Task other([&] {
    CMXScopeLock guard(&lock);
    acquired = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(acquired);
  lock.Unlock();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(acquired) << "the first Unlock of two released the lock";
  lock.Unlock();
  EXPECT_TRUE(other.Finishes());
  EXPECT_TRUE(acquired);
}

TEST(ConcurrencyLock, SerialisesThreads) {
  CMXLock lock;
  long counter = 0;  // guarded by `lock`: a race here is what ThreadSanitizer reports
  constexpr int kThreads = 4, kRounds = 2000;
  {
    std::vector<std::unique_ptr<Task>> tasks;
    for (int t = 0; t < kThreads; ++t) {
      tasks.push_back(std::make_unique<Task>([&] {
        for (int i = 0; i < kRounds; ++i) {
          CMXScopeLock outer(&lock);
          CMXScopeLock inner(&lock);
          ++counter;
        }
      }));
    }
    for (auto& task : tasks) EXPECT_TRUE(task->Finishes());
  }
  EXPECT_EQ(counter, long{kThreads} * kRounds);
}

TEST(ConcurrencyLock, CopiesHaveLocksOfTheirOwn) {
  CMXLock original;
  original.Lock();
  CMXLock copy(original);  // of a held lock: the copy is new and free
  CMXLock assigned;
  assigned = original;  // keeps its own lock
  for (CMXLock* lock : {&copy, &assigned}) {
    Task other([lock] {
      lock->Lock();
      lock->Unlock();
    });
    EXPECT_TRUE(other.Finishes());
  }
  std::atomic<bool> acquired{false};
  Task waiting([&] {
    CMXScopeLock guard(&original);
    acquired = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(acquired) << "copying or assigning released the original";
  original.Unlock();
  EXPECT_TRUE(Eventually([&] { return acquired.load(); }));
}

}  // namespace
}  // namespace MorvexUNIT
