// Application-state events, keys and clicks of a running player under virtual time.
#include <gtest/gtest.h>

#include "UpkeepWorld.h"
#include "platform/display/Stage.h"
#include "shell/Shell.h"

namespace krw::test {
namespace {

// Runs a player on virtual time and records when it asks to quit or restart instead of ending the
// test. Because the quit hook only notes the time, the world runs on after an exit, so a test can
// also see a second exit or none. Settings are changed after the constructor's 60 s, so every
// start-up runs under the same defaults.
struct StateRig {
  explicit StateRig(DeviceProfile profile = {}) : w(options(std::move(profile))) {
    w.app->quit = [this] { exits.push_back(w.world.now()); };
    device().restart().setRestartHook([this] { restarts.push_back(w.world.now()); });
    w.runFor(60);  // alarm 1 registered
    t0 = w.world.now();
  }
  static UpkeepWorld::Options options(DeviceProfile profile) {
    UpkeepWorld::Options o;
    o.profile = std::move(profile);
    o.startHandOff = false;
    return o;
  }
  SimDevice& device() { return w.world.backend->device; }
  Shell& shell() { return w.app->shell; }
  void send(AppStateType type, AppStateCode code = AppStateCode::None) {
    device().app().injectState({type, code});
    // Ten milliseconds let the work due at the event run, and stay well inside the 0.05 s
    // tolerance of the timing checks.
    w.runFor(0.01);
  }
  bool alarmsKept() { return device().app().alarms().count(1) == 1; }
  // Seconds from t0 to the first exit. The -1 for no exit matches a wantExit of -1, so one
  // EXPECT_NEAR covers both outcomes; later exits don't show here.
  double exitAfter() { return exits.empty() ? -1 : exits.front() - t0; }

  UpkeepWorld w;
  std::vector<double> exits;
  std::vector<double> restarts;
  // Tests set this again when the event they measure comes later than the end of the constructor.
  double t0 = 0;
};

// The first two rows differ only in the earlier HOME event, yet one keeps alarm 1 and the other
// loses it. The Background event carries no code in either, so the shell must remember HOME from
// the Deactivate before it.
TEST(AppState, BackgroundCases) {
  struct Case {
    const char* name;
    int workingMode;
    int autoMonitor;
    int autoStart;
    bool amazon;
    bool home;        // HOME first, then BACKGROUND
    bool lock;        // BACKGROUND with the lock code
    double wantExit;  // -1: no exit within 10 s
    bool wantAlarms;
    bool wantLockedIdle;
    bool wantRestart;
  };
  const Case cases[] = {
      {"another app in front", 0, 1, 1, false, false, false, 0.5, true, false, false},
      {"HOME then background", 0, 1, 1, false, true, false, 0.5, false, false, false},
      {"HOME then background, always on", 0, 2, 1, false, true, false, 0.5, true, false, false},
      {"HOME then background, kiosk", 1, 1, 1, false, true, false, -1, false, false, true},
      {"lock, wake-up only", 0, 1, 3, false, false, true, -1, false, true, false},
      {"lock, boot only", 0, 1, 2, false, false, true, 0.5, false, false, false},
      {"lock, Amazon, wake-up start", 0, 1, 3, true, false, true, 0.2, false, false, false},
      {"lock, Amazon always on", 0, 2, 3, true, false, true, -1, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StateRig r;
    r.shell().Global_appWorkingMode_status = c.workingMode;
    r.w.upkeep().Global_autoMonitor_status = c.autoMonitor;
    r.w.upkeep().Global_autoStartHabilitado_status = c.autoStart;
    r.shell().Global_isAmazon = c.amazon;
    if (c.home) r.send(AppStateType::Deactivate, AppStateCode::Home);
    // Taken after the HOME event, so the 0.5 s or 0.2 s is counted from Background alone.
    r.t0 = r.w.world.now();
    r.send(AppStateType::Background, c.lock ? AppStateCode::Lock : AppStateCode::None);
    r.w.runFor(10);
    EXPECT_NEAR(r.exitAfter(), c.wantExit, 0.05);
    EXPECT_EQ(r.alarmsKept(), c.wantAlarms);
    EXPECT_EQ(r.shell().lockedIdle(), c.wantLockedIdle);
    EXPECT_EQ(!r.restarts.empty(), c.wantRestart);
    EXPECT_FALSE(r.shell().Global_isForeground);
  }
}

TEST(AppState, TheLockedIdleStateRestartsAtTheNextEvent) {
  for (const bool service : {true, false}) {
    SCOPED_TRACE(service);
    DeviceProfile profile;
    profile.restartServiceAvailable = service;
    StateRig r(profile);
    r.w.upkeep().Global_autoStartHabilitado_status = 3;
    r.send(AppStateType::Background, AppStateCode::Lock);
    ASSERT_TRUE(r.shell().lockedIdle());
    EXPECT_TRUE(r.shell().Global_appIraFechar);
    EXPECT_TRUE(r.w.upkeep().Global_appIraReiniciar);
    EXPECT_EQ(r.w.world.platform().stage.frameRate(), 5);
    EXPECT_EQ(r.device().app().keepAwake(), false);
    EXPECT_FALSE(isLive(r.w.upkeep().Global_traceApp_delayedCall));
    r.w.world.platform().stage.injectKey(Stage::KEY_BACK);
    // Thirty seconds is far beyond the 1 s in which BACK closes an unlocked player, so an exit
    // that was merely late would show too.
    r.w.runFor(30);
    EXPECT_TRUE(r.exits.empty()) << "BACK is ignored while locked";
    // Restarted here so that the 5 s counts from the activation and not from the lock.
    r.t0 = r.w.world.now();
    r.send(AppStateType::Activate);
    r.w.runFor(6);
    if (service) {
      ASSERT_EQ(r.restarts.size(), 1u);
      EXPECT_NEAR(r.restarts[0] - r.t0, 5, 0.05);
    } else {
      // Without a restart service the locked player exits and its relaunch alarm brings it back.
      ASSERT_EQ(r.exits.size(), 1u);
      EXPECT_TRUE(r.alarmsKept());
    }
  }
}

TEST(AppState, AnActivationInsideTheAlarmWindowKeepsThePendingExit) {
  StateRig r;
  r.send(AppStateType::Background);
  // Set between the two events: the exit is already pending when the window opens. The activation
  // still updates the foreground state but leaves that exit alone.
  r.shell().ignoreActiveteDesativateEvent = true;
  r.send(AppStateType::Activate);
  EXPECT_TRUE(r.shell().Global_isForeground);
  r.w.runFor(1);
  EXPECT_NEAR(r.exitAfter(), 0.5, 0.05) << "the exit was not cancelled";

  StateRig plain;
  plain.send(AppStateType::Background);
  plain.send(AppStateType::Activate);
  // Twice the 0.5 s exit delay, so an exit that was not cancelled would have fired by now.
  plain.w.runFor(1);
  EXPECT_TRUE(plain.exits.empty()) << "outside the window the activation cancels the exit";
  EXPECT_FALSE(plain.shell().Global_appIraFechar);
}

TEST(AppState, BackAndEscape) {
  struct Case {
    const char* name;
    int key;
    int workingMode;
    int autoMonitor;
    double wantExit;
    bool wantAlarms;
    bool wantResumePoint;
  };
  const Case cases[] = {
      {"BACK", Stage::KEY_BACK, 0, 1, 1, false, false},
      {"ESCAPE, always on", Stage::KEY_ESCAPE, 0, 2, 1, true, false},
      {"BACK in kiosk mode", Stage::KEY_BACK, 1, 1, -1, true, true},
      {"another key", 65, 0, 1, -1, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StateRig r;
    // Written after start-up, so whether it is still there at the end depends on the key alone. An
    // exit removes it even where the alarm is kept, as the always-on row shows.
    r.w.writeFile("breakpoint", "L::1::0");
    r.shell().Global_appWorkingMode_status = c.workingMode;
    r.w.upkeep().Global_autoMonitor_status = c.autoMonitor;
    r.w.world.platform().stage.injectKey(c.key);
    r.w.runFor(5);
    EXPECT_NEAR(r.exitAfter(), c.wantExit, 0.05);
    EXPECT_EQ(r.alarmsKept(), c.wantAlarms);
    EXPECT_EQ(r.w.fileExists("breakpoint"), c.wantResumePoint);
  }
}

// The permission flag makes Background schedule its exit 60 s ahead. BACK arrives about 0.01 s
// after t0 and exits 1 s later, at about 1.01, within the tolerance.
TEST(AppState, APendingSixtySecondExitIsReplacedByTheOneOfBack) {
  StateRig r;
  r.shell().Global_aguardandoPermissoesAutoStartAndroid11 = true;
  r.send(AppStateType::Background);
  r.w.world.platform().stage.injectKey(Stage::KEY_BACK);
  // Runs past the 60 s mark, so a first exit left pending would be recorded as a second entry and
  // fail the size check.
  r.w.runFor(70);
  ASSERT_EQ(r.exits.size(), 1u);
  EXPECT_NEAR(r.exitAfter(), 1, 0.05);
}

TEST(AppState, OneRightClickClosesAndTwoDoNothing) {
  for (const int clicks : {1, 2}) {
    SCOPED_TRACE(clicks);
    StateRig r;
    auto& stage = r.w.world.platform().stage;
    stage.injectRightClick();
    if (clicks == 2) {
      // The second click lands 0.2 s after the first, well before the 1.3 s at which a single
      // click closes the player.
      r.w.runFor(0.2);
      stage.injectRightClick();
    }
    r.w.runFor(5);
    if (clicks == 1) {
      EXPECT_NEAR(r.exitAfter(), 1.3, 0.05);
    } else {
      EXPECT_TRUE(r.exits.empty());
    }
  }
}

TEST(AppState, EveryEventIsIgnoredOnceARestartIsCommitted) {
  StateRig r;
  r.w.upkeep().restartApp(true, 5);
  r.send(AppStateType::Background);
  // Longer than the 0.5 s exit a Background event normally brings, so an event that got through
  // would show as an exit.
  r.w.runFor(2);
  EXPECT_TRUE(r.exits.empty());
  EXPECT_TRUE(r.shell().Global_isForeground) << "not even the foreground state changes";
}

}  // namespace
}  // namespace krw::test
