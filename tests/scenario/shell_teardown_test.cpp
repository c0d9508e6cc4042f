#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "PlayingScreen.h"

namespace krw {
namespace {

using test::PlayingScreen;

// The timers a world keeps by itself, with no player on it.
size_t timersOfAnEmptyWorld() {
  test::SimWorld world;
  world.runFor(60);
  return world.backend->loop.timerCount();
}

struct TeardownCase {
  const char* name;
  std::function<void(PlayingScreen&)> before;  // brings the screen to the moment it is destroyed
};

// A player destroyed while its world goes on (an in-process restart, a rig that keeps its
// world) leaves nothing scheduled behind: an hour later nothing of it has run, and the loop holds
// no more timers than a world that never had a player.
TEST(ShellTeardown, ADestroyedPlayerLeavesNothingScheduled) {
  const TeardownCase cases[] = {
      {"unpaired, 40 s after launch", [](PlayingScreen& s) { s.runFor(40); }},
      {"paired and playing, in a cross-fade",
       [](PlayingScreen& s) {
         ASSERT_TRUE(s.pairLoadAndPlay());
         s.runFor(29.6);
       }},
      {"paired, in the middle of an item",
       [](PlayingScreen& s) {
         ASSERT_TRUE(s.pairLoadAndPlay());
         s.runFor(34);
       }},
  };
  const size_t baseline = timersOfAnEmptyWorld();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PlayingScreen screen;
    c.before(screen);
    ASSERT_GT(screen.world->backend->loop.timerCount(), baseline + 5) << "the player had nothing scheduled";
    screen.app.reset();
    screen.runFor(3600);
    EXPECT_EQ(screen.world->backend->loop.timerCount(), baseline);
  }
}

}  // namespace
}  // namespace krw
