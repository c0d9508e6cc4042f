// The relaunch alarms over hours of virtual time, in exact and inexact mode.
#include <gtest/gtest.h>

#include <algorithm>

#include "UpkeepWorld.h"
#include "shell/Shell.h"

namespace krw::test {
namespace {

using Entry = SimAppExtension::AlarmLogEntry;
using Kind = Entry::Kind;

// API level 30 gives exact mode: the tests below expect exactAlarmsAllowed() to be true on it once
// the permission is answered, while the rig's default profile gives inexact mode.
DeviceProfile exactDevice() {
  DeviceProfile profile;
  profile.device->osVersion = "11";
  profile.device->sdkLevel = 30;
  return profile;
}

struct AlarmRig {
  explicit AlarmRig(DeviceProfile profile = {}) : w(options(std::move(profile))) {}
  // Static because the constructor calls it to build w, before any member of the rig exists.
  static UpkeepWorld::Options options(DeviceProfile profile) {
    UpkeepWorld::Options o;
    o.profile = std::move(profile);
    o.startHandOff = false;
    return o;
  }
  SimAppExtension& alarms() { return w.world.backend->device.app(); }
  Upkeep& upkeep() { return w.upkeep(); }
  // A negative id matches any alarm. The result is a copy, so a log taken before more virtual time
  // runs does not show later entries; take it again after runFor.
  std::vector<Entry> log(Kind kind, int id = -1) {
    std::vector<Entry> out;
    for (const auto& e : alarms().alarmLog())
      if (e.kind == kind && (id < 0 || e.id == id)) out.push_back(e);
    return out;
  }

  UpkeepWorld w;
};

TEST(Alarms, ExactModeSetsFourAlarmsAndMovesThemForwardSoNoneFiresWhileThePlayerLives) {
  AlarmRig r(exactDevice());
  r.w.runFor(3 * 3600);
  EXPECT_TRUE(r.upkeep().exactAlarmsAllowed());
  EXPECT_TRUE(r.log(Kind::Fired).empty()) << "no alarm fires while the player lives";
  // Pairs of alarm id and delay in seconds. The three hours are 10800 s, enough for the longest
  // delay, 3650 s, to come round twice.
  for (const auto& [id, seconds] : std::vector<std::pair<int, int>>{{1, 100}, {2, 630}, {3, 1840}, {4, 3650}}) {
    SCOPED_TRACE(id);
    const auto sets = r.log(Kind::Set, id);
    ASSERT_FALSE(sets.empty());
    for (const auto& s : sets) EXPECT_EQ(s.dueMs - s.atMs, seconds * 1000LL) << "each set is for its own delay";
    // Each period: cancelled 5 s before it falls due, set again 5 s later.
    for (const auto& c : r.log(Kind::Cancel, id)) {
      // Searches backwards for the newest set made before this cancel, so each cancel is measured
      // against the set it ends and not against an older one of the same id.
      const auto before = std::find_if(sets.rbegin(), sets.rend(), [&](const Entry& s) { return s.atMs < c.atMs; });
      ASSERT_NE(before, sets.rend());
      EXPECT_EQ(before->dueMs - c.atMs, 5000);
    }
    ASSERT_GE(sets.size(), 2u);
    // Set to set equals the alarm's own delay because the two steps add up: alarm 1 is cancelled
    // 95 s after its set and set again 5 s later, which makes 100 s.
    EXPECT_EQ(sets[1].atMs - sets[0].atMs, seconds * 1000LL);
    // Alarm 1 gives 10800 / 100 = 108 sets and alarm 4 about 2.96. The margin of 1.5 covers the
    // time before the first set and the period cut off at the end.
    EXPECT_NEAR(static_cast<double>(sets.size()), 3 * 3600.0 / seconds, 1.5);
    // Only the newest set may still be without its cancel. The sizes are unsigned, so more cancels
    // than sets would wrap to a huge number and fail here too.
    EXPECT_LE(sets.size() - r.log(Kind::Cancel, id).size(), 1u);
  }
}

TEST(Alarms, InexactModeSetsOnlyAlarmOneWhichFiresAboutEveryHundredSecondsAndIsSetAgain) {
  AlarmRig r;  // Android 14: inexact
  r.w.runFor(3600);
  EXPECT_FALSE(r.upkeep().exactAlarmsAllowed());
  for (int id : {2, 3, 4}) EXPECT_TRUE(r.log(Kind::Set, id).empty()) << id;
  const auto fired = r.log(Kind::Fired, 1);
  const auto sets = r.log(Kind::Set, 1);
  ASSERT_GE(fired.size(), 30u);
  // The one set beyond the firings is the alarm still pending when the hour ends.
  EXPECT_EQ(sets.size(), fired.size() + 1) << "set again after every firing";
  for (size_t i = 1; i < fired.size(); ++i)
    EXPECT_NEAR(static_cast<double>(fired[i].atMs - fired[i - 1].atMs), 100000, 500);
  EXPECT_EQ(r.alarms().alarms().count(1), 1u);
  // Cleared by hand so that the true read 0.5 s after the firing can only come from the alarm
  // event. The event holds the flag briefly: it is down again by 2.5 s.
  r.w.app->shell.ignoreActiveteDesativateEvent = false;
  r.alarms().fireAlarm(1);
  r.w.runFor(0.5);
  EXPECT_TRUE(r.w.app->shell.ignoreActiveteDesativateEvent) << "activations only move the foreground state";
  r.w.runFor(2);
  EXPECT_FALSE(r.w.app->shell.ignoreActiveteDesativateEvent);
}

TEST(Alarms, EventsAreIgnoredDuringTheFirstThirtyFiveSecondsAndWhileARegistrationIsUnderWay) {
  AlarmRig r;
  r.w.runFor(10);  // alarm 1 is set 7.5 s in; the events open 37.5 s in
  ASSERT_EQ(r.alarms().alarms().count(1), 1u);
  // Fired by hand at 10 s, inside the opening window. Firing uses the alarm up and an ignored
  // event does not set it again, so none is left pending.
  r.alarms().fireAlarm(1);
  r.w.runFor(1);
  EXPECT_EQ(r.alarms().alarms().count(1), 0u) << "not set again";
  EXPECT_EQ(r.w.tracesWith("_AlarmManager_alarmHandler: ignored"), 1u);

  r.upkeep()._AlarmManager_cancel_all_alarms();
  // Takes the run to 71 s, well past the opening window, so that the next ignored event can only
  // be due to the registration still under way.
  r.w.runFor(60);
  r.upkeep()._AlarmManager_register_all_alarms();
  r.w.runFor(10);
  r.alarms().fireAlarm(1);
  r.w.runFor(1);
  EXPECT_EQ(r.w.tracesWith("_AlarmManager_alarmHandler: ignored"), 2u) << "state 0 again";
  r.w.runFor(30);
  ASSERT_EQ(r.upkeep().alarmRegistration(), AlarmRegistration::Registered);
  // The ignored firing used alarm 1 up, so it is set by hand before it is fired once more.
  r.upkeep()._AlarmManager_register_alarm(1, alarmUid(1), 100);
  r.alarms().fireAlarm(1);
  r.w.runFor(1);
  EXPECT_EQ(r.alarms().alarms().count(1), 1u) << "registered: the event sets it again";
}

TEST(Alarms, AutoMonitorOffBeforeOrDuringTheRegistrationLeavesNoAlarm) {
  {
    AlarmRig r(exactDevice());
    // Turned off before any time runs: the set-up still finishes and reports itself configured,
    // but sets no alarm.
    r.upkeep().Global_autoMonitor_status = 0;
    r.w.runFor(120);
    EXPECT_TRUE(r.log(Kind::Set).empty());
    EXPECT_TRUE(r.upkeep().alarmsConfigured());
  }
  AlarmRig r(exactDevice());
  r.w.runFor(19);  // the set-up waits for the permission's answer; alarms 1 and 2 are set
  ASSERT_EQ(r.alarms().alarms().size(), 2u);
  // Cancels in the middle of a registration. This must drop the two alarms already set and also
  // stop the steps that would set alarms 3 and 4.
  r.upkeep()._AlarmManager_cancel_all_alarms();
  r.w.runFor(120);
  EXPECT_TRUE(r.alarms().alarms().empty()) << "the remaining alarms are not set";
  EXPECT_EQ(r.upkeep().alarmRegistration(), AlarmRegistration::None);
  r.upkeep()._AlarmManager_register_all_alarms();
  r.w.runFor(30);
  EXPECT_EQ(r.alarms().alarms().size(), 4u);
}

// Every call of the set-up (the clock check's and the connectivity check's) uses up the one count.
TEST(Alarms, AnUnansweredExactPermissionHoldsTheSetUpForAtMostFiftySecondsThenGoesInexact) {
  DeviceProfile profile = exactDevice();
  profile.permissionAnswers["android.permission.SCHEDULE_EXACT_ALARM"] = PermissionAnswer::NeverAnswer;
  AlarmRig r(profile);
  r.w.runFor(20);
  EXPECT_FALSE(r.upkeep().alarmsConfigured());
  // Brings the run to 51 s, just past the 50 s limit, after the check at 20 s found the set-up
  // still waiting.
  r.w.runFor(31);
  EXPECT_TRUE(r.upkeep().alarmsConfigured());
  EXPECT_FALSE(r.upkeep().exactAlarmsAllowed());
  r.w.runFor(60);
  EXPECT_EQ(r.alarms().alarms().size(), 1u);
}

TEST(Alarms, TheScreensaverAlarmIsSetRightAfterACancelAll) {
  AlarmRig r;
  r.w.runFor(60);
  r.upkeep()._AlarmManager_cancel_all_alarms();
  // The cancel at 60 s ended the registration, so setting alarm 2 does nothing, while alarm 5 is
  // accepted in the same state.
  r.upkeep()._AlarmManager_register_alarm(2, alarmUid(2), 630);
  EXPECT_TRUE(r.alarms().alarms().empty()) << "alarms 1 to 4 need a registration";
  r.upkeep()._AlarmManager_register_alarm(5, alarmUid(5), 40);
  ASSERT_EQ(r.alarms().alarms().count(5), 1u);
  // Compared as exact text, so the order of the keys and the lack of spaces count as well as the
  // values.
  EXPECT_EQ(r.alarms().alarms().at(5).data, R"({"id":5,"seconds":40,"uid":"kq.androidapp.alarm5"})");
}

}  // namespace
}  // namespace krw::test
