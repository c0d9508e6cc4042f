// Work done away from the loop: on a thread of its own in order, or at once under virtual time.
#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <vector>

#include "platform/loop/OffLoopWork.h"

namespace krw {
namespace {

TEST(OffLoopWork, AThreadOfItsOwnRunsTheJobsInOrder) {
  ThreadWork work;
  std::vector<int> order;
  std::thread::id ran;
  std::promise<void> last;
  for (int i = 0; i < 5; ++i) {
    work.submit([&, i] {
      order.push_back(i);
      ran = std::this_thread::get_id();
      if (i == 4) last.set_value();
    });
  }
  ASSERT_EQ(last.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_NE(ran, std::this_thread::get_id());
}

TEST(OffLoopWork, InlineWorkRunsAtOnce) {
  InlineWork work;
  bool ran = false;
  work.submit([&] { ran = true; });
  EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace krw
