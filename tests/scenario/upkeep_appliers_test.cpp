// The device-setting appliers: change-only, and what an absent element gives.
#include <gtest/gtest.h>

#include "SyncRig.h"
#include "UpkeepWorld.h"
#include "engine/Engine.h"
#include "players/Players.h"
#include "shell/Shell.h"
#include "store/Store.h"
#include "upkeep/Upkeep.h"

namespace krw::test {
namespace {

TEST(Appliers, TheAutoMonitorActsOnAChangeOnly) {
  UpkeepWorld w(UpkeepWorld::quiet());
  w.runFor(60);  // alarm 1 registered
  auto& device = w.world.backend->device.app();
  const auto calls = [&] { return device.alarmLog().size(); };
  size_t before = calls();
  // The log grows with each set, cancel and firing, so an equal size means no alarm call. The 40 s
  // end at 100 s, before alarm 1 with its 100 s delay can fire and add an entry of its own.
  w.upkeep().updateAutoMonitorStatus(1);
  w.runFor(40);
  EXPECT_EQ(calls(), before) << "the value in force: nothing";
  w.upkeep().updateAutoMonitorStatus(0);
  // No time runs between the update and this check: turning the monitor off cancels the alarms
  // within the call.
  EXPECT_TRUE(device.alarms().empty());
  before = calls();
  w.upkeep().updateAutoMonitorStatus(0);
  w.runFor(40);
  EXPECT_EQ(calls(), before);
  // The value 2 counts as on, just like 1. Registering takes time, so the alarm is looked for only
  // after 40 s.
  w.upkeep().updateAutoMonitorStatus(2);
  w.runFor(40);
  EXPECT_EQ(device.alarms().count(1), 1u) << "registered again";
}

TEST(Appliers, TheSameSettingsTwiceChangeNothingTheSecondTime) {
  UpkeepWorld w(UpkeepWorld::quiet());
  auto& u = w.upkeep();
  // One full round of settings. It runs twice with the same values, and only the first round may
  // reach the platform.
  const auto apply = [&] {
    u.updateAudioStatus(2);
    u.updateAutoStartStatus(3);
    u.updateVideoPlayerDecoder(Global_videoPlayerDecoder_RUNTIME);
    u.updateAppWorkingMode(2);
    u.updateScreensaverSetter(60);
    u.updateVideoRecriarOnPlay("1");
  };
  w.app->shell.Global_temPermissoesEspeciais = true;  // the system is told of start on boot
  apply();
  w.app->engine.Global_Timeline_Iniciou = true;  // a change now would ask for a restart
  auto& device = w.world.backend->device;
  const int bootCalls = device.app().startOnBootCalls();
  const int wakeUpCalls = device.appState().calls();
  // Without at least one platform call in the first round, the equal counts after the second would
  // prove nothing.
  ASSERT_GT(bootCalls + wakeUpCalls, 0);
  apply();
  EXPECT_EQ(device.app().startOnBootCalls(), bootCalls) << "no platform call the second time";
  EXPECT_EQ(device.appState().calls(), wakeUpCalls);
  EXPECT_FALSE(u.Global_restartAppInTransition);
  EXPECT_FALSE(w.fileExists("autorestart"));
  EXPECT_EQ(w.app->engine.ScreenSaverTime, 60);
  EXPECT_EQ(w.world.backend->device.appState().registered(), true);
  u.updateVideoPlayerDecoder(Global_videoPlayerDecoder_NATIVE);
  EXPECT_TRUE(u.Global_restartAppInTransition) << "a new decoder during playback waits for a restart";
  // The flag alone changes during playback: the players keep the old decoder until the restart.
  EXPECT_EQ(w.app->players.Global_videoPlayerDecoder, Global_videoPlayerDecoder_RUNTIME);
}

TEST(Appliers, ScreensaverTime) {
  struct Case {
    int mode;
    int seconds;
    double want;
  };
  // In modes 2 and 3 a time from 6 to 86399 s is kept and one outside that range becomes 30: 5
  // gives 30, 6 stays 6, 86400 gives 30. Modes 0 and 1 give 0 even for a valid 60.
  const Case cases[] = {{2, 3, 30},        {2, 5, 30},     {2, 6, 6},  {2, 60, 60},
                        {3, 86399, 86399}, {2, 86400, 30}, {0, 60, 0}, {1, 60, 0}};
  for (const auto& c : cases) {
    // A new world for each case, so no mode or time carries over. The mode goes in before the
    // seconds because the resulting time depends on it.
    UpkeepWorld w(UpkeepWorld::quiet());
    w.upkeep().updateAppWorkingMode(c.mode);
    w.upkeep().updateScreensaverSetter(c.seconds);
    EXPECT_EQ(w.app->engine.ScreenSaverTime, c.want) << c.mode << " " << c.seconds;
  }
}

TEST(Appliers, HasAutoStart) {
  struct Case {
    int status;
    bool wakeUpSupported;
    bool overlay;
    bool wantWakeUp;
    bool wantBoot;
  };
  // Status 1 goes by what the device can do: boot with the overlay permission, wake-up where that
  // is supported. Status 2 gives boot and status 3 wake-up even with both abilities off, and
  // status 0 gives neither with both on.
  const Case cases[] = {{1, false, true, false, true},
                        {1, true, false, true, false},
                        {3, false, false, true, false},
                        {2, false, false, false, true},
                        {0, true, true, false, false}};
  for (const auto& c : cases) {
    UpkeepWorld w(UpkeepWorld::quiet());
    // Written straight to the field, past updateAutoStartStatus, so that only the decision in
    // hasAutoStart is tested and no platform call takes part.
    w.upkeep().Global_autoStartHabilitado_status = c.status;
    w.app->shell.Global_supportStartOnWakeUp = c.wakeUpSupported;
    w.app->shell.Global_temPermissoesEspeciais = c.overlay;
    EXPECT_EQ(w.upkeep().hasAutoStart("wakeup"), c.wantWakeUp) << c.status;
    EXPECT_EQ(w.upkeep().hasAutoStart("boot"), c.wantBoot) << c.status;
    // Without an argument the question is whether either way of starting applies.
    EXPECT_EQ(w.upkeep().hasAutoStart(), c.wantWakeUp || c.wantBoot) << c.status;
  }
}

// Absent elements read as 0 or "": kept as the settings hand-off defines them.
TEST(Appliers, APlaylistWithoutTheElementsTurnsTheirSettingsOff) {
  SyncRig rig;
  ASSERT_TRUE(rig.pairAndLoad());
  auto& app = *rig.app;
  EXPECT_EQ(app.upkeep.Global_autoMonitor_status, 0) << "the relaunch alarms are cancelled";
  EXPECT_EQ(app.players.Global_audioHabilitado_status, 0) << "every item muted";
  EXPECT_EQ(app.store.Global_FileIntegrityChecker, 0);
  // The one text setting here: its absent element ends as the word continue, not as an empty
  // string.
  EXPECT_EQ(app.engine.Global_onListUpdateBehavior, "continue");
  EXPECT_EQ(app.upkeep.Global_autoStartHabilitado_status, 0);
  EXPECT_EQ(app.upkeep.startOnBootStatus(), 0);
  EXPECT_EQ(app.upkeep.startOnWakeUpStatus(), 0);
}

}  // namespace
}  // namespace krw::test
