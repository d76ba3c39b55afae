// CMXEventSink: order, duplicates, positions, null entries, removal during a
// pass, copies, exceptions, and notification while other threads change the
// listeners.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "mxunit/sync.h"
#include "support/sync_util.h"

namespace MorvexUNIT {
namespace {

using test::Task;

// A listener that logs its name and arguments, then runs an optional action.
class Listener : public IMXEventSink {
 public:
  Listener(char name, std::string* log) : m_name(name), m_log(log) {}

  int STDMETHODCALLTYPE OnEvent(unsigned int code, unsigned int param1, LONG param2) override {
    ++calls;
    if (m_log != nullptr) *m_log += m_name;
    last = {code, param1, param2};
    if (action) action();
    return 1;
  }

  struct Arguments {
    unsigned int code = 0, param1 = 0;
    LONG param2 = 0;
  } last;
  int calls = 0;
  std::function<void()> action;

 private:
  char m_name;
  std::string* m_log;
};

// The order in which `sink` notifies, as the listeners' names.
std::string Order(CMXEventSink& sink, std::string& log) {
  log.clear();
  EXPECT_EQ(sink.NotifyEvent(0, 0, 0), 0);
  return log;
}

class EventSinkTest : public ::testing::Test {
 protected:
  std::string log;
  Listener a{'a', &log}, b{'b', &log}, c{'c', &log}, x{'x', &log};
  CMXEventSink sink;
};

TEST_F(EventSinkTest, NotifiesInOrderWithTheArguments) {
  for (Listener* l : {&a, &b, &c, &a}) EXPECT_EQ(sink.AddEvent(l), 0);  // the second a is ignored
  EXPECT_EQ(sink.NotifyEvent(1, 2, -3), 0);
  EXPECT_EQ(log, "abc");
  for (Listener* l : {&a, &b, &c}) {
    EXPECT_EQ(l->calls, 1);
    EXPECT_EQ(l->last.code, 1u);
    EXPECT_EQ(l->last.param1, 2u);
    EXPECT_EQ(l->last.param2, -3);
  }
}

TEST_F(EventSinkTest, InsertsAtAPositionOfTheOrder) {
  const struct {
    int index;
    int result;
    const char* order;
  } cases[] = {{0, 0, "xab"}, {1, 0, "axb"}, {2, 0, "abx"}, {3, -1, "ab"}, {-1, -1, "ab"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    CMXEventSink two;
    two.AddEvent(&a);
    two.AddEvent(&b);
    EXPECT_EQ(two.InsertEvent(&x, c.index), c.result);
    EXPECT_EQ(Order(two, log), c.order);
  }
  EXPECT_EQ(sink.InsertEvent(&x, -1), -1);
  EXPECT_EQ(sink.InsertEvent(&x, 5), 0);  // an empty sink takes any index of 0 or more
  EXPECT_EQ(sink.InsertEvent(&a, 0), 0);
  EXPECT_EQ(sink.InsertEvent(&x, 99), 0);  // present already: stays where it is
  EXPECT_EQ(sink.InsertEvent(&x, 0), 0);
  EXPECT_EQ(Order(sink, log), "ax");
}

TEST_F(EventSinkTest, RemovesAndClears) {
  for (Listener* l : {&a, &b, &c}) sink.AddEvent(l);
  EXPECT_EQ(sink.DelEvent(&x), 0);
  EXPECT_EQ(sink.DelEvent(&b), 0);
  EXPECT_EQ(Order(sink, log), "ac");
  sink.Clear();
  EXPECT_EQ(Order(sink, log), "");
  sink.AddEvent(&c);
  sink.AddEvent(&a);
  EXPECT_EQ(Order(sink, log), "ca");
}

TEST_F(EventSinkTest, StoresANullEntryOnce) {
  sink.AddEvent(nullptr);
  sink.AddEvent(&a);
  sink.AddEvent(nullptr);
  EXPECT_EQ(Order(sink, log), "a");       // skipped
  EXPECT_EQ(sink.InsertEvent(&x, 2), 0);  // two entries before it: the null one and a
  EXPECT_EQ(sink.DelEvent(nullptr), 0);
  EXPECT_EQ(sink.InsertEvent(&b, 3), -1);  // two entries now
  EXPECT_EQ(Order(sink, log), "ax");
}

TEST_F(EventSinkTest, ListenersChangeTheSinkDuringAPass) {
  // Removing itself: the pass goes on with the next listener, none skipped.
  for (Listener* l : {&a, &b, &c}) sink.AddEvent(l);
  b.action = [&] { sink.DelEvent(&b); };
  EXPECT_EQ(Order(sink, log), "abc");
  EXPECT_EQ(Order(sink, log), "ac");

  // Added during the pass: called in it only beyond the point the pass noted.
  Listener late{'l', &log};
  a.action = [&] { sink.AddEvent(&x); };     // appended beyond the point noted: called
  x.action = [&] { sink.AddEvent(&late); };  // appended during the last call: not yet
  EXPECT_EQ(Order(sink, log), "acx");
  a.action = x.action = nullptr;
  EXPECT_EQ(Order(sink, log), "acxl");
}

TEST_F(EventSinkTest, CopiesHaveTheirOwnListeners) {
  sink.AddEvent(&a);
  sink.AddEvent(&b);
  CMXEventSink copy(sink);
  EXPECT_EQ(Order(copy, log), "ab");
  copy.AddEvent(&c);
  EXPECT_EQ(Order(sink, log), "ab");

  CMXEventSink assigned;
  assigned.AddEvent(&x);
  assigned = copy;
  EXPECT_EQ(Order(assigned, log), "abc");
  const CMXEventSink& self = assigned;
  assigned = self;
  EXPECT_EQ(Order(assigned, log), "abc");
  assigned.DelEvent(&a);
  EXPECT_EQ(Order(copy, log), "abc");
}

TEST_F(EventSinkTest, ExceptionFromAListenerPassesOutAndReleasesTheLock) {
  for (Listener* l : {&a, &b, &c}) sink.AddEvent(l);
  b.action = [] { throw std::runtime_error("listener failed"); };
  EXPECT_THROW(sink.NotifyEvent(0, 0, 0), std::runtime_error);
  EXPECT_EQ(log, "ab");
  b.action = nullptr;
  Task other([&] {
    sink.DelEvent(&b);
    sink.NotifyEvent(0, 0, 0);
  });
  EXPECT_TRUE(other.Finishes()) << "the sink's lock stayed held";
  EXPECT_EQ(log, "abac");
}

// Two threads notify while two others add, insert and remove listeners of
// their own, some of which remove themselves when called. Every pass must
// reach the permanent listeners exactly once; their counters, like the rest
// of the listeners' state, are guarded only by the sink's lock.
TEST(ConcurrencyEventSink, NotifiesWhileOtherThreadsChangeTheListeners) {
  CMXEventSink sink;
  Listener first{'f', nullptr}, last{'l', nullptr};
  sink.AddEvent(&first);
  sink.AddEvent(&last);
  constexpr int kPasses = 1000, kChanges = 300;
  std::atomic<bool> calledTwice{false};
  {
    std::vector<std::unique_ptr<Task>> tasks;
    for (int t = 0; t < 2; ++t) {
      tasks.push_back(std::make_unique<Task>([&] {
        for (int i = 0; i < kPasses; ++i) sink.NotifyEvent(7, 8, 9);
      }));
      tasks.push_back(std::make_unique<Task>([&, t] {
        for (int i = 0; i < kChanges; ++i) {
          Listener once{'o', nullptr}, stays{'s', nullptr};
          once.action = [&] { sink.DelEvent(&once); };
          sink.InsertEvent(&once, 1);
          if (t == 0)
            sink.InsertEvent(&stays, 0);
          else
            sink.AddEvent(&stays);
          sink.AddEvent(&stays);  // present already: ignored
          std::this_thread::yield();
          sink.DelEvent(&stays);
          sink.DelEvent(&once);
          // Both are out of the sink: no pass runs them any more.
          if (once.calls > 1) calledTwice = true;
        }
      }));
    }
    for (auto& task : tasks) EXPECT_TRUE(task->Finishes());
  }
  EXPECT_FALSE(calledTwice) << "a listener that removed itself was called again";
  EXPECT_EQ(first.calls, 2 * kPasses);
  EXPECT_EQ(last.calls, 2 * kPasses);
  EXPECT_EQ(last.last.param2, 9);
  std::string log;
  Listener probe{'p', &log};
  EXPECT_EQ(sink.InsertEvent(&probe, 3), -1) << "listeners of the changing threads were left behind";
}

}  // namespace
}  // namespace MorvexUNIT
