#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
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
  // What the backend's services do once the player has gone: none of it may reach the player.
  std::function<void(SimBackend&)> after = [](SimBackend&) {};
};

void pairedInAnItem(PlayingScreen& s) {
  ASSERT_TRUE(s.pairLoadAndPlay());
  s.runFor(34);
}

// A player destroyed while its world goes on (an in-process restart, a rig that keeps its
// world) leaves nothing behind: nothing scheduled, no file completion, no listener. An hour
// later nothing of it has run (a sanitizer build would stop at the first call into it), and the
// loop holds no more timers than a world that never had a player.
TEST(ShellTeardown, ADestroyedPlayerLeavesNothingScheduled) {
  const TeardownCase cases[] = {
      {"unpaired, 40 s after launch", [](PlayingScreen& s) { s.runFor(40); }},
      {"paired and playing, in a cross-fade",
       [](PlayingScreen& s) {
         ASSERT_TRUE(s.pairLoadAndPlay());
         s.runFor(29.6);
       }},
      {"paired, in the middle of an item", pairedInAnItem},
      {"reading its boot logo",
       [](PlayingScreen& s) {
         pairedInAnItem(s);
         s.app->shell.descarregarLogoInicial();
         s.app->shell.carregarLogoInicial(true);
       }},
      {"waiting for a permission's answer",
       [](PlayingScreen& s) {
         pairedInAnItem(s);
         ASSERT_TRUE(s.app->platform.permissions.request(kPermissionScheduleExactAlarm));
       }},
      {"then its page calls the host", pairedInAnItem,
       [](SimBackend& b) {
         b.webView.post({std::string("anything")});
         b.webView.post({}, "js_to_as");
       }},
      {"then the device changes state, fails and changes network", pairedInAnItem,
       [](SimBackend& b) {
         b.device.app().injectState({AppStateType::Background, AppStateCode::Home});
         b.device.app().injectError(kErrorRestartFailed);
         b.device.app().setNetworkInterfaces({{"wlan0", "02:00:00:00:00:02", true}});
       }},
      {"then a task of the world fails", pairedInAnItem,
       [](SimBackend& b) { b.loop.post([] { throw std::runtime_error("a task after the player"); }); }},
  };
  const size_t baseline = timersOfAnEmptyWorld();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PlayingScreen screen;
    c.before(screen);
    ASSERT_GT(screen.world->backend->loop.timerCount(), baseline + 5) << "the player had nothing scheduled";
    screen.app.reset();
    c.after(*screen.world->backend);
    screen.runFor(3600);
    EXPECT_EQ(screen.world->backend->loop.timerCount(), baseline);
  }
}

}  // namespace
}  // namespace krw
