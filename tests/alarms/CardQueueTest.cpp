#include <gtest/gtest.h>

#include "core/alarms/CardQueue.h"

namespace {
TCardQueueEntry entry(int n) {
  TCardQueueEntry e;
  e.Code = n;
  e.Text = QString::number(n);
  return e;
}
}  // namespace

// More than 300 waiting alarms: none is lost or overwritten, and they come out in order,
// also when the ring wraps before it grows.
TEST(CardQueue, NeverLosesAnAlarmWhenFull) {
  for (int offset : {0, 150, 300}) {
    SCOPED_TRACE(offset);
    TCardQueue q;
    for (int i = 0; i < offset; ++i) q.Push(entry(-1));
    for (int i = 0; i < offset; ++i) q.Pop();
    ASSERT_TRUE(q.Empty());
    const int n = 1000;
    for (int i = 0; i < n; ++i) {
      q.Push(entry(i));
      ASSERT_FALSE(q.Empty());
      ASSERT_EQ(q.Count(), i + 1);
    }
    EXPECT_GE(q.Capacity(), n + 1);
    for (int i = 0; i < n; ++i) {
      ASSERT_FALSE(q.Empty());
      EXPECT_EQ(q.Front().Code, i);
      q.Pop();
    }
    EXPECT_TRUE(q.Empty());
  }
}

TEST(CardQueue, ExactlyFullRingStaysFull) {
  TCardQueue q;
  for (int i = 0; i < TCardQueue::kInitialSize; ++i) q.Push(entry(i));  // one past the old limit
  EXPECT_EQ(q.Count(), TCardQueue::kInitialSize);
  EXPECT_EQ(q.Front().Code, 0);
}
