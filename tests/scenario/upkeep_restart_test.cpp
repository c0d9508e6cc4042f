// The ordered restart and exit under virtual time, watched through the scripted device.
#include <gtest/gtest.h>

#include "UpkeepWorld.h"
#include "engine/Engine.h"
#include "platform/scripted/ScriptedWebView.h"
#include "platform/web/WebView.h"
#include "shell/Shell.h"
#include "store/Store.h"
#include "upkeep/Upkeep.h"
#include "web/Web.h"

namespace krw::test {
namespace {

using AlarmKind = SimAppExtension::AlarmLogEntry::Kind;

// A booted player with its relaunch alarm registered, whose exits and restarts are recorded.
struct RestartRig {
  // The hooks only record the virtual time, so the player runs on after an exit or a restart and a
  // test can look at what follows. They capture this, so a rig must not be moved.
  explicit RestartRig(DeviceProfile profile = {}) : w(options(std::move(profile))) {
    w.app->quit = [this] { exits.push_back(w.world.now()); };
    device().restart().setRestartHook([this] { restarts.push_back(w.world.now()); });
    w.runFor(60);  // the set-up and the registration of the alarms
  }
  // Static because it supplies the argument for building w, when no other member exists yet.
  static UpkeepWorld::Options options(DeviceProfile profile) {
    UpkeepWorld::Options o;
    o.profile = std::move(profile);
    o.startHandOff = false;
    return o;
  }
  SimDevice& device() { return w.world.backend->device; }
  PlayerApp& app() { return *w.app; }
  Upkeep& upkeep() { return w.upkeep(); }
  size_t pendingAlarms() { return device().app().alarms().size(); }
  // Runs until `seconds` after the moment t0.
  void runTo(double t0, double seconds) { w.runFor(t0 + seconds - w.world.now()); }

  UpkeepWorld w;
  // Moments on the scale of w.world.now(); tests subtract their t0 from them.
  std::vector<double> exits;
  std::vector<double> restarts;
};

// Three steps: the release at once, the point of no return at 2 s, and the restart after the usual
// wait of 5 s, 2 + 5 = 7. Each is checked 0.05 s before and after it is due.
TEST(Restart, TheWholeRestartReleasesAtZeroStopsAtTwoAndRestartsAtSeven) {
  RestartRig r;
  r.w.putSlot(0, "a", "A");
  r.app().engine.Global_arrayChildrens_indexAtualEmExecucao = 0;
  r.app().web.ativar_webview();
  // Switched on first, so that finding it off after the stop shows a real change.
  r.upkeep().updateStartOnWakeUp(1);
  ASSERT_EQ(r.pendingAlarms(), 1u);
  const double t0 = r.w.world.now();
  r.upkeep().disposeAll_and_restartApp();

  EXPECT_EQ(r.app().engine.Global_arrayChildrens[0].disposed, 0) << "the newest slot is released at once";
  EXPECT_TRUE(r.app().platform.webView.disposed());
  EXPECT_FALSE(r.upkeep().Global_appIraReiniciar);

  r.runTo(t0, 1.95);
  EXPECT_FALSE(r.upkeep().Global_appIraReiniciar);
  // Until the stop the alarm must remain, so that a player dying in these two seconds is still
  // brought back.
  EXPECT_EQ(r.pendingAlarms(), 1u);
  r.runTo(t0, 2.05);
  EXPECT_TRUE(r.upkeep().Global_appIraReiniciar);
  EXPECT_TRUE(r.app().shell.Global_appIraFecharNoWayBack);
  EXPECT_TRUE(r.app().shell.Global_appIraFechar);
  EXPECT_EQ(r.upkeep().Global_restartsAttempts, 1);
  EXPECT_EQ(r.pendingAlarms(), 0u) << "the alarms are cancelled";
  EXPECT_EQ(r.device().appState().registered(), false) << "wake-up start switched off";

  r.runTo(t0, 6.95);
  EXPECT_TRUE(r.restarts.empty());
  r.runTo(t0, 7.05);
  ASSERT_EQ(r.restarts.size(), 1u);
  EXPECT_TRUE(r.exits.empty());
}

TEST(Restart, RestartAppByServiceAndForceWithTheDelayClampedToOneSecond) {
  struct Case {
    const char* name;
    bool service;
    bool force;
    double delay;
    // Delays below one second are raised to one, so the rows with 0 and 0.2 both expect 1.
    double wantAt;      // when it restarts or exits; 0: nothing at all
    bool wantRestart;   // else an exit
    bool wantRelaunch;  // a relaunch alarm is left for the exit
  };
  const Case cases[] = {
      {"service, not forced", true, false, 5, 5, true, false},
      {"service, forced, no wait", true, true, 0, 1, true, false},
      {"no service, not forced: nothing", false, false, 5, 0, false, false},
      {"no service, forced: exit with a relaunch alarm", false, true, 0.2, 1, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DeviceProfile profile;
    profile.restartServiceAvailable = c.service;
    RestartRig r(profile);
    const double t0 = r.w.world.now();
    r.upkeep().restartApp(c.force, c.delay);
    // Six seconds cover the longest delay in the table, 5 s.
    r.runTo(t0, 6);  // before a relaunch alarm would fall due
    if (c.wantAt == 0) {
      EXPECT_TRUE(r.restarts.empty() && r.exits.empty());
      EXPECT_FALSE(r.upkeep().Global_appIraReiniciar);
      // The alarm from the set-up must survive a request that leads to nothing.
      EXPECT_EQ(r.pendingAlarms(), 1u) << "untouched";
      continue;
    }
    const auto& done = c.wantRestart ? r.restarts : r.exits;
    ASSERT_EQ(done.size(), 1u);
    EXPECT_NEAR(done[0] - t0, c.wantAt, 0.05);
    EXPECT_EQ((c.wantRestart ? r.exits : r.restarts).size(), 0u);
    // A restart through the service leaves no alarm, as the service brings the player back; an
    // exit has to leave one.
    EXPECT_EQ(r.pendingAlarms(), c.wantRelaunch ? 1u : 0u);
  }
}

// A player that cannot restart must not exit for good with every alarm cancelled.
TEST(Restart, AnExitInPlaceOfARestartLeavesOneShortRelaunchAlarmUnlessAutoMonitorIsOff) {
  for (const int autoMonitor : {1, 2, 0}) {
    SCOPED_TRACE(autoMonitor);
    DeviceProfile profile;
    // The service is there but cannot restart at this moment, so the forced request ends in an
    // exit.
    profile.canRestartNow = false;
    RestartRig r(profile);
    r.upkeep().Global_autoMonitor_status = autoMonitor;
    const double t0 = r.w.world.now();
    r.upkeep().restartApp(true, 1);
    r.runTo(t0, 1.05);
    ASSERT_EQ(r.exits.size(), 1u);
    const auto& alarms = r.device().app().alarms();
    if (autoMonitor == 0) {
      EXPECT_TRUE(alarms.empty());
      continue;
    }
    ASSERT_EQ(alarms.count(1), 1u);
    // The exit comes at 1 s and this check runs at 1.05 s, so an alarm set for 10 s after the exit
    // reads about 9.95, within the tolerance of 0.1.
    EXPECT_NEAR(static_cast<double>(alarms.at(1).wallMs - r.app().platform.clock.wallMs()) / 1000.0, 10, 0.1);
    EXPECT_NE(alarms.at(1).data.find("\"uid\":\"kq.androidapp.alarm1\""), std::string::npos);
  }
}

// The watchdog and the locked idle state: without a restart service a plain restartApp() does
// nothing, so a frozen player would stay frozen.
TEST(Restart, WithoutARestartServiceTheFrozenPlayerExitsAndIsRelaunched) {
  DeviceProfile profile;
  profile.restartServiceAvailable = false;
  RestartRig r(profile);
  const double t0 = r.w.world.now();
  // With the same profile, restartApp(false, 5) does nothing in the table above. This call exits
  // after the 5 s and leaves alarm 1 behind.
  r.upkeep().restartApp_or_relaunch();
  r.runTo(t0, 5.05);
  ASSERT_EQ(r.exits.size(), 1u);
  EXPECT_EQ(r.device().app().alarms().count(1), 1u);
}

TEST(Restart, TheNativeViewsAreReleasedOnceOverTwoRestartRequests) {
  RestartRig r;
  r.app().web.ativar_webview();
  r.upkeep().restartApp(true, 5);
  r.w.runFor(1);
  // The second request does not replace the first. Its wait ends at 1 + 1 = 2 s and the first
  // one's at 5 s, so the service is asked twice, while the release of the views is guarded and
  // happens once.
  r.upkeep().restartApp(true, 1);
  EXPECT_EQ(r.upkeep().Global_restartsAttempts, 2);
  r.w.runFor(10);
  EXPECT_EQ(r.restarts.size(), 2u) << "each wait that ends asks the service";
  EXPECT_EQ(r.w.tracesWith("disposeANEs: releasing"), 1u);
  EXPECT_TRUE(r.app().platform.webView.disposed());
}

TEST(Restart, AWebViewOnScreenIsHiddenThenReleased) {
  RestartRig r;
  auto& web = r.app().web;
  web.ativar_webview();
  web.mostrar_webview();
  // Without a view really on screen, the check that it is hidden afterwards would prove nothing.
  ASSERT_TRUE(web.webview_esta_exibindo());
  r.upkeep().disposeANEs();
  EXPECT_FALSE(r.app().platform.webView.visible());
  EXPECT_TRUE(r.app().platform.webView.disposed());
  EXPECT_TRUE(r.upkeep().extensionsDisposed());
}

TEST(Restart, TheSecondRestartFailureExitsWithARelaunchAlarmLeft) {
  DeviceProfile profile;
  profile.restartFails = true;
  RestartRig r(profile);
  const double t0 = r.w.world.now();
  r.upkeep().restartApp(true, 1);
  r.runTo(t0, 1.1);  // the first failure asks again in 10 s
  EXPECT_TRUE(r.exits.empty());
  // The attempt is counted when it is requested, so the number is already 2 while the second wait
  // of 10 s is still running.
  EXPECT_EQ(r.upkeep().Global_restartsAttempts, 2);
  r.runTo(t0, 11.1);  // the second failure: exit 2 s later
  EXPECT_TRUE(r.exits.empty());
  r.runTo(t0, 13.2);
  ASSERT_EQ(r.exits.size(), 1u);
  // 1 s for the first wait, 10 s to the second attempt and 2 s to the exit make 13.
  EXPECT_NEAR(r.exits[0] - t0, 13, 0.05);
  EXPECT_EQ(r.device().app().alarms().count(1), 1u) << "something brings the player back";
}

TEST(Restart, CancelAllDelayedCallsStopsExactlyTheListedTimers) {
  RestartRig r;
  auto& app = r.app();
  auto& upkeep = r.upkeep();
  // These three timers are set by hand so that each listed handle is live before the cancel;
  // otherwise finding it dead afterwards would show nothing.
  app.upkeep.Global_imInIDLE_delayedCall = app.platform.timers.repeatCall(9.5, [] {});
  app.engine.Global_trace_segundos_timeline_playing_delayedCall = app.platform.timers.repeatCall(30, [] {});
  app.store.activity.Global_intervalSalvarActivity_delayedCall = app.platform.timers.repeatCall(25, [] {});
  // Addresses of the handles rather than copies, so the loops before and after the cancel look at
  // what the objects hold at that time.
  const std::vector<Delay*> listed{&upkeep.Global_traceApp_delayedCall,
                                   &app.store.activity.Global_intervalSalvarActivity_delayedCall,
                                   &upkeep.Global_enviarLogPlayerOnlineCommand_delayedCall,
                                   &app.engine.Global_trace_segundos_timeline_playing_delayedCall,
                                   &upkeep.Global_imInIDLE_delayedCall,
                                   &upkeep.Global_enviarLogException_delayedCall,
                                   &upkeep.Global_update_all_TimezoneInfos_delayedCall};
  for (Delay* d : listed) ASSERT_TRUE(isLive(*d));
  int slotTimerFired = 0;
  // A one-shot call of 20 s, due within the 30 s that follow the cancel.
  auto slotTimer = app.platform.timers.delayedCall(20, [&] { ++slotTimerFired; });
  upkeep.Global_autoReiniciar_timeout = app.platform.timers.delayedCall(20, [] {});

  upkeep.cancel_allDelayedCalls();
  for (Delay* d : listed) EXPECT_FALSE(isLive(*d));
  EXPECT_FALSE(isLive(app.shell.interval_checkNumSubXMLsCarregados));
  const double uptime = app.engine.Global_appWorking_time;
  r.w.runFor(30);
  EXPECT_EQ(app.engine.Global_appWorking_time, uptime) << "the heartbeat is stopped";
  EXPECT_EQ(slotTimerFired, 1) << "one-shot calls are not touched";
  // Still waiting or fired exactly once: either way the cancel has left this timeout alone.
  EXPECT_TRUE(isLive(upkeep.Global_autoReiniciar_timeout) || upkeep.Global_autoReiniciar_timeout->timesFired() == 1);
}

}  // namespace
}  // namespace krw::test
