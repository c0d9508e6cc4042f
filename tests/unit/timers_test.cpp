#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/loop/LoopTasks.h"
#include "platform/loop/Timers.h"
#include "platform/sim/SimClock.h"
#include "platform/sim/VirtualTime.h"

namespace krw {
namespace {

// A loop on virtual time, advanced timer by timer.
struct TimerRig {
  SimClock clock;
  EventLoop loop{clock};
  FrameClock frames{loop, 5};
  Timers timers{loop, frames};

  void runFor(double seconds) { runVirtualFor(clock, loop, seconds); }
};

struct TimerCase {
  const char* name;
  std::function<void(TimerRig&, Delay&, int&)> script;  // schedules and drives
  int expectedFires;
};

TEST(Timers, Cases) {
  const TimerCase cases[] = {
      {"fires once after its delay",
       [](TimerRig& r, Delay& d, int& n) {
         d = r.timers.delayedCall(2, [&n] { ++n; });
         r.runFor(1.9);
         EXPECT_EQ(n, 0);
         r.runFor(0.2);
       },
       1},
      {"a delay too long for the clock, or infinite, never falls due",
       [](TimerRig& r, Delay& d, int& n) {
         d = r.timers.delayedCall(1e23, [&n] { ++n; });
         Delay forever = r.timers.delayedCall(std::numeric_limits<double>::infinity(), [&n] { ++n; });
         r.runFor(86400);
       },
       0},
      {"kill before firing",
       [](TimerRig& r, Delay& d, int& n) {
         d = r.timers.delayedCall(2, [&n] { ++n; });
         r.runFor(1);
         d->kill();
         r.runFor(5);
       },
       0},
      {"kill after firing is harmless",
       [](TimerRig& r, Delay& d, int& n) {
         d = r.timers.delayedCall(1, [&n] { ++n; });
         r.runFor(2);
         d->kill();
         r.runFor(5);
         EXPECT_FALSE(d->isActive());
       },
       1},
      {"pause and resume keep the remainder",
       [](TimerRig& r, Delay& d, int& n) {
         d = r.timers.delayedCall(3, [&n] { ++n; });
         r.runFor(1);
         d->pause();
         r.runFor(10);
         EXPECT_EQ(n, 0);
         d->resume();
         r.runFor(1.9);
         EXPECT_EQ(n, 0);
         r.runFor(0.2);
       },
       1},
      {"restart after firing fires again after the full delay",
       [](TimerRig& r, Delay& d, int& n) {
         d = r.timers.delayedCall(2, [&n] { ++n; });
         r.runFor(3);
         d->restart();
         r.runFor(1.9);
         EXPECT_EQ(n, 1);
         r.runFor(0.2);
       },
       2},
      {"complete fires now and only once",
       [](TimerRig& r, Delay& d, int& n) {
         d = r.timers.delayedCall(10, [&n] { ++n; });
         d->complete();
         EXPECT_EQ(n, 1);
         r.runFor(20);
       },
       1},
      {"2 frames at 5 fps are 0.4 s",
       [](TimerRig& r, Delay& d, int& n) {
         d = r.timers.delayedCallFrames(2, [&n] { ++n; });
         r.runFor(0.39);
         EXPECT_EQ(n, 0);
         r.runFor(0.02);
       },
       1},
      {"2 frames at 3 fps are about 0.67 s",
       [](TimerRig& r, Delay& d, int& n) {
         r.frames.setRate(3);
         d = r.timers.delayedCallFrames(2, [&n] { ++n; });
         r.runFor(0.6);
         EXPECT_EQ(n, 0);
         r.runFor(0.1);
       },
       1},
      {"a repeating call with a count stops after it",
       [](TimerRig& r, Delay& d, int& n) {
         d = r.timers.repeatCall(
             1, [&n] { ++n; }, 3);
         r.runFor(0.99);
         EXPECT_EQ(n, 0);
         r.runFor(10);
         EXPECT_FALSE(d->isActive());
       },
       3},
      {"a repeating call without a count goes on",
       [](TimerRig& r, Delay& d, int& n) {
         d = r.timers.repeatCall(1, [&n] { ++n; });
         r.runFor(10.5);
         EXPECT_TRUE(d->isActive());
       },
       10},
      {"ending the period of a repeating call fires now and goes on from there",
       [](TimerRig& r, Delay& d, int& n) {
         d = r.timers.repeatCall(10, [&n] { ++n; });
         r.runFor(4);
         d->endPeriodNow();
         EXPECT_EQ(n, 1);
         r.runFor(9.9);
         EXPECT_EQ(n, 1);
         r.runFor(0.2);
         EXPECT_TRUE(d->isActive());
       },
       2},
      {"ending the period of a killed call does nothing",
       [](TimerRig& r, Delay& d, int& n) {
         d = r.timers.repeatCall(1, [&n] { ++n; });
         d->kill();
         d->endPeriodNow();
         r.runFor(5);
       },
       0},
      {"a dropped handle still fires",
       [](TimerRig& r, Delay& d, int& n) {
         r.timers.delayedCall(1, [&n] { ++n; });
         r.runFor(2);
       },
       1},
      {"the calls of a Timers that has gone never fire, a kept handle restarted included",
       [](TimerRig& r, Delay& d, int& n) {
         const size_t before = r.loop.timerCount();
         {
           Timers owner{r.loop, r.frames};
           d = owner.delayedCall(1, [&n] { ++n; });
           owner.delayedCallFrames(3, [&n] { ++n; });
           owner.repeatCall(0.5, [&n] { ++n; });
         }
         d->restart();
         r.runFor(3600);
         EXPECT_FALSE(d->isActive());
         EXPECT_EQ(r.loop.timerCount(), before);
       },
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TimerRig rig;
    Delay d;
    int fires = 0;
    c.script(rig, d, fires);
    EXPECT_EQ(fires, c.expectedFires);
  }
}

// A service's posted tasks keep their place among the loop's own, and none outlives the service.
TEST(LoopTasks, PostedTasksRunInOrderAndNotOnceTheirOwnerHasGone) {
  TimerRig rig;
  std::vector<int> ran;
  auto tasks = std::make_unique<LoopTasks>(rig.loop);
  rig.loop.post([&] { ran.push_back(1); });
  tasks->post([&] { ran.push_back(2); });
  rig.loop.post([&] { ran.push_back(3); });
  rig.loop.runDue();
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));

  tasks->post([&] { ran.push_back(4); });
  tasks.reset();
  rig.loop.runDue();
  EXPECT_EQ(ran.size(), 3u);
}

TEST(EventLoop, AThrowingTaskReachesTheHookAndTheLoopGoesOn) {
  TimerRig rig;
  std::string caught;
  bool later = false;
  rig.loop.setErrorHook([&](const std::string& what) { caught = what; });
  rig.loop.post([] { throw std::runtime_error("boom"); });
  rig.timers.delayedCall(1, [&] { later = true; });
  rig.runFor(2);
  EXPECT_EQ(caught, "boom");
  EXPECT_TRUE(later);
}

// Timers run by deadline and, at the same deadline, in the order they were made, whatever is
// made or cancelled on the way, from inside a timer's task too. A scripted storm checks each run
// against the test's own record of what waits.
TEST(EventLoop, TimersRunByDeadlineThenInTheOrderTheyWereMade) {
  TimerRig rig;
  std::mt19937 rng(7);
  std::map<std::pair<int64_t, int>, EventLoop::TimerId> waiting;  // (deadline, made) -> id
  int made = 0, ran = 0, wrong = 0;
  std::function<void(int64_t)> add = [&](int64_t delayUs) {
    const int64_t at = rig.clock.monoUs() + delayUs;
    const std::pair<int64_t, int> key{at, made++};
    waiting[key] = rig.loop.at(at, [&, key] {
      ++ran;
      if (waiting.empty() || waiting.begin()->first != key) ++wrong;
      waiting.erase(key);
      // Few distinct delays, so that many timers share a deadline; 0 falls due in this round.
      const int64_t delays[] = {0, 1000, 1000, 5000, 20000};
      // About a hundred waiting, so that cancellations reach deep into the table.
      for (int more = static_cast<int>(rng() % 3) + (waiting.size() < 100 ? 1 : 0); more > 0; --more)
        add(delays[rng() % 5]);
      if (!waiting.empty() && rng() % 3 == 0) {
        auto victim = std::next(waiting.begin(), static_cast<long>(rng() % waiting.size()));
        rig.loop.cancel(victim->second);
        waiting.erase(victim);
      }
    });
  };
  for (int i = 0; i < 50; ++i) add(static_cast<int64_t>(rng() % 4) * 1000);
  const size_t frameTimers = 1;
  while (ran < 20000 && !waiting.empty()) {
    rig.runFor(0.001);
    ASSERT_EQ(rig.loop.timerCount(), waiting.size() + frameTimers);
  }
  EXPECT_GE(ran, 20000);
  EXPECT_EQ(wrong, 0);
}

TEST(EventLoop, CancellingDropsTheTaskAtOnceAndAStaleIdCancelsNothing) {
  TimerRig rig;
  auto held = std::make_shared<int>(0);
  const auto first = rig.loop.after(1000, [held] {});
  EXPECT_EQ(held.use_count(), 2);
  rig.loop.cancel(first);
  EXPECT_EQ(held.use_count(), 1) << "the cancelled task is destroyed, not left to its deadline";

  // The ids of timers that ran or were cancelled stay dead when their room is reused.
  bool ranSecond = false, ranThird = false;
  EventLoop::TimerId second = 0;
  second = rig.loop.after(1000, [&] { rig.loop.cancel(second); });
  rig.runFor(0.002);
  const auto third = rig.loop.after(1000, [&] { ranThird = true; });
  const auto fourth = rig.loop.after(1000, [&] { ranSecond = true; });
  rig.loop.cancel(first);
  rig.loop.cancel(second);
  rig.loop.cancel(0);
  EXPECT_NE(third, first);
  EXPECT_NE(fourth, second);
  rig.runFor(0.002);
  EXPECT_TRUE(ranThird);
  EXPECT_TRUE(ranSecond);
}

// A frame reaches the listeners it began with that still listen: one that stops listening
// from inside its own call lives until it returns, one removed by an earlier listener is not
// called, and one added during the frame waits for the next.
TEST(FrameClock, ListenersMayComeAndGoDuringAFrame) {
  TimerRig rig;
  std::vector<std::string> heard;
  FrameClock::ListenerId self = 0, second = 0, removed = 0;
  auto alive = std::make_shared<std::string>("self");
  self = rig.frames.listen([&, alive] {
    rig.frames.unlisten(self);
    heard.push_back(*alive);  // its own closure still holds what it captured
  });
  alive.reset();
  second = rig.frames.listen([&] {
    heard.push_back("second");
    rig.frames.unlisten(removed);
    rig.frames.listen([&] { heard.push_back("added"); });
  });
  removed = rig.frames.listen([&] { heard.push_back("removed"); });
  rig.runFor(0.2);
  EXPECT_EQ(heard, (std::vector<std::string>{"self", "second"}));
  heard.clear();
  rig.frames.unlisten(second);
  rig.runFor(0.2);
  EXPECT_EQ(heard, (std::vector<std::string>{"added"}));
}

// Other threads come onto the loop through its one thread-safe entry: each thread's tasks run
// in order on the loop's thread, at its next round, after one wake of the backend for a batch.
TEST(EventLoop, OtherThreadsComeInThroughTheThreadSafeEntry) {
  TimerRig rig;
  std::atomic<int> wakes{0};
  rig.loop.setThreadWakeHook([&] { ++wakes; });
  constexpr int kThreads = 4, kEach = 500;
  std::vector<std::vector<int>> ran(kThreads);
  bool offTheLoop = false;
  const auto loopThread = std::this_thread::get_id();
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i)
        rig.loop.postFromAnyThread([&, t, i] {
          ran[t].push_back(i);
          offTheLoop |= std::this_thread::get_id() != loopThread;
        });
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_FALSE(rig.loop.idle());
  EXPECT_TRUE(ran[0].empty()) << "nothing runs before the loop's round";
  EXPECT_GE(wakes.load(), 1);
  EXPECT_LT(wakes.load(), kThreads * kEach) << "one wake for what waits, not one a task";
  rig.loop.runDue();
  EXPECT_FALSE(offTheLoop);
  for (const auto& one : ran) {
    ASSERT_EQ(one.size(), size_t{kEach});
    EXPECT_TRUE(std::is_sorted(one.begin(), one.end()));
  }
  rig.loop.setThreadWakeHook(nullptr);
}

// Under virtual time, with no backend to wake, such a task runs at the next due point.
TEST(EventLoop, UnderVirtualTimeAThreadsTaskRunsAtTheNextDuePoint) {
  TimerRig rig;
  bool ran = false;
  std::thread([&] { rig.loop.postFromAnyThread([&] { ran = true; }); }).join();
  const int64_t before = rig.clock.monoUs();
  EXPECT_EQ(rig.loop.nextDeadlineUs(), before + 200'000) << "it moves no deadline: the frame clock's comes first";
  rig.runFor(0.2);
  EXPECT_TRUE(ran);
}

#if defined(KRW_LOOP_THREAD_CHECKS) || !defined(NDEBUG)
TEST(EventLoopDeathTest, PostAtAndCancelFromAnotherThreadEndTheProcess) {
  const std::function<void(EventLoop&)> calls[] = {
      [](EventLoop& loop) { loop.post([] {}); },
      [](EventLoop& loop) { loop.after(1000, [] {}); },
      [](EventLoop& loop) { loop.cancel(1); },
  };
  for (const auto& call : calls) {
    EXPECT_DEATH(
        {
          TimerRig rig;
          std::thread([&] { call(rig.loop); }).join();
        },
        "off the loop's thread");
  }
}
#endif

}  // namespace
}  // namespace krw
