// The record an edit lock's holder writes into the lock file: formatted and
// parsed back, and the records a reader may meet half written or planted by
// someone else, which read as "not known".
#include <gtest/gtest.h>

#include <string>

#include "platform/holder.h"

namespace MorvexUNIT::platform {
namespace {

TEST(LockHolderRecord, FormattedRecordParsesBack) {
  char text[lockholder::kMaxBytes];
  const std::size_t n = lockholder::Format(text, 4242, "build-host", 1798243200123LL);
  ASSERT_EQ(std::string(text, n), "pid=4242\nhost=build-host\nstarted=1798243200123\n");
  long pid = 0;
  std::string host;
  long long started = 0;
  ASSERT_TRUE(lockholder::Parse(text, pid, host, started));
  EXPECT_EQ(pid, 4242);
  EXPECT_EQ(host, "build-host");
  EXPECT_EQ(started, 1798243200123LL);
}

TEST(LockHolderRecord, RecordsNotWholeAreNotKnown) {
  const char* const cases[] = {
      "",                                                  // emptied, not yet written
      "pid=4242\nhost=h",                                  // cut short
      "pid=4242\nhost=h\nstarted=17",                      // cut inside the last number
      "pid=0\nhost=h\nstarted=1\n",                        // no process
      "pid=-3\nhost=h\nstarted=1\n",                       // no process
      "pid=x\nhost=h\nstarted=1\n",                        // not a number
      "host=h\npid=1\nstarted=1\n",                        // fields out of order
      "pid=1 \nhost=h\nstarted=1\n",                       // text after the number
      "pid=99999999999999999999999\nhost=h\nstarted=1\n",  // out of range
      "pid=1\nhost=h\nstarted=99999999999999999999999\n",  // out of range
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    long pid = 7;
    std::string host = "kept";
    long long started = 9;
    EXPECT_FALSE(lockholder::Parse(text, pid, host, started));
    EXPECT_EQ(pid, 7);
    EXPECT_EQ(host, "kept");
    EXPECT_EQ(started, 9);
  }
}

}  // namespace
}  // namespace MorvexUNIT::platform
