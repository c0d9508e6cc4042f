/*
 * Asks for the delayed restart and the PC reboot under virtual time, and checks if the restart
 * service is called or the quit hook fires.
 */
#include <gtest/gtest.h>

#include "UpkeepWorld.h"

namespace krw::test {
namespace {

TEST(WholeRestart, GoesThroughTheRestartServiceSevenSecondsLaterOrExits) {
  for (const bool service : {true, false}) {
    UpkeepWorld::Options options;
    options.profile.restartServiceAvailable = service;
    UpkeepWorld w(options);
    bool quit = false;
    w.app->quit = [&quit] { quit = true; };
    w.upkeep().restartAppWatchdog();
    // 6.9 s and then 7.1 s enclose the seven-second wait.
    w.runFor(6.9);
    EXPECT_EQ(w.world.backend->device.restart().restarts(), 0);
    EXPECT_FALSE(quit);
    w.runFor(0.2);
    EXPECT_EQ(w.world.backend->device.restart().restarts(), service ? 1 : 0);
    EXPECT_EQ(quit, !service);
  }
}

TEST(RebootPc, DoesNothingToTheDevice) {
  UpkeepWorld w;
  bool quit = false;
  w.app->quit = [&quit] { quit = true; };
  w.upkeep().rebootPc();
  // Ten seconds outlast that wait, so a merely delayed restart would show.
  w.runFor(10);
  EXPECT_EQ(w.world.backend->device.restart().restarts(), 0);
  EXPECT_FALSE(quit);
}

}  // namespace
}  // namespace krw::test
