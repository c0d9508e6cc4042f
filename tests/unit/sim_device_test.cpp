/*
 * Checks the simulated device: how a JSON profile is read, and how the services built from a
 * profile behave. A test fills in a profile, builds a rig from it, makes a request and then
 * advances virtual time, because answers come through the loop and not inside the call. The rig's
 * listeners write down app states, errors and alarms, the states and alarms with their arrival
 * times. Profile fields are set before the rig is built, since its constructor takes the profile.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "LoopRig.h"
#include "platform/device/DeviceProfile.h"
#include "platform/sim/SimDevice.h"

namespace krw {
namespace {

TEST(DeviceProfile, DefaultIsACurrentAndroidOnAGenericDeviceWithEverythingGranted) {
  const DeviceProfile p;
  ASSERT_TRUE(p.device);
  EXPECT_EQ(p.device->osVersion, "14");
  EXPECT_EQ(p.device->sdkLevel, 34);
  EXPECT_TRUE(p.storageGranted && p.autoStartGranted && p.restartServiceAvailable && p.alarmsAvailable);
  EXPECT_FALSE(p.pendingCrash);
}

// The profile names only part of the possible keys, so this covers both the values read from the
// text and the defaults that fill the gaps. The launch reason, the permission answers and the
// auto-start answer are words in the text that must turn into enum values.
TEST(DeviceProfile, ReadsAnOldBoxWithDeniedPermissions) {
  const auto p = parseDeviceProfile(R"({
    "device": {"osVersion": "8.1.0", "sdkLevel": 27, "manufacturer": "Allwinner", "model": "MXQ Pro"},
    "launchReason": "boot",
    "language": "pt", "preferredLanguages": ["it-IT", "pt-BR"],
    "permissions": {"answers": {"android.permission.SCHEDULE_EXACT_ALARM": "never"}},
    "storagePermission": {"granted": false, "answers": ["deny", "grant"]},
    "autoStartPermission": {"granted": false, "answer": "noSettingsScreen"},
    "restartService": {"available": false},
    "crashReports": {"pending": {"timestampMs": 1700000000000, "name": "SIGSEGV", "reason": "11", "report": "stack"}},
    "network": [{"name": "wlan0", "hardwareAddress": "aa:bb", "active": true}]
  })");
  ASSERT_TRUE(p);
  ASSERT_TRUE(p->device);
  EXPECT_EQ(p->device->osVersion, "8.1.0");
  EXPECT_EQ(p->device->manufacturer, "Allwinner");
  EXPECT_EQ(p->device->brand, "generic") << "keys left out keep the default record's values";
  EXPECT_EQ(p->launchReason, LaunchReason::Boot);
  EXPECT_EQ(p->preferredLanguages, (std::vector<std::string>{"it-IT", "pt-BR"}));
  EXPECT_EQ(p->permissionAnswers.at(kPermissionScheduleExactAlarm), PermissionAnswer::NeverAnswer);
  EXPECT_FALSE(p->storageGranted);
  // A list of answers keeps its order, because successive requests consume it from the front.
  EXPECT_EQ(p->storageAnswers, (std::vector<PermissionAnswer>{PermissionAnswer::Deny, PermissionAnswer::Grant}));
  EXPECT_EQ(p->autoStartAnswer, AutoStartAnswer::NoSettingsScreen);
  EXPECT_FALSE(p->restartServiceAvailable);
  ASSERT_TRUE(p->pendingCrash);
  EXPECT_EQ(p->pendingCrash->name, "SIGSEGV");
  ASSERT_EQ(p->network.size(), 1u);
  EXPECT_EQ(p->network[0].name, "wlan0");
}

// An explicit null differs from leaving the key out: without the key the default device record
// stays, with null there is none.
TEST(DeviceProfile, NullDeviceMeansNoDeviceRecord) {
  const auto p = parseDeviceProfile(R"({"device": null})");
  ASSERT_TRUE(p);
  EXPECT_FALSE(p->device);
}

// The reader is strict, so a misspelt key is an error at the top level and inside a nested object
// alike. If it were ignored, a test could run on default values without anyone noticing. An empty
// answer list is refused as well.
TEST(DeviceProfile, RejectsBadProfilesWithAMessage) {
  const std::pair<const char*, const char*> cases[] = {
      {"not JSON", "{"},
      {"not an object", "[1]"},
      {"misspelt key", R"({"langauge": "pt"})"},
      {"misspelt nested key", R"({"device": {"os": "9"}})"},
      {"wrong type", R"({"device": {"sdkLevel": "nine"}})"},
      {"unknown answer", R"({"storagePermission": {"answers": ["maybe"]}})"},
      {"empty answer list", R"({"storagePermission": {"answers": []}})"},
      {"unknown launch reason", R"({"launchReason": "magic"})"},
  };
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    std::string error;
    EXPECT_FALSE(parseDeviceProfile(text, &error));
    EXPECT_FALSE(error.empty());
  }
}

TEST(DeviceProfile, LoadsFromAFileAndReportsAMissingOne) {
  const std::string path = ::testing::TempDir() + "/kerrowan-profile.json";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is loaded below.
  std::ofstream(path) << R"({"device": {"osVersion": "9", "sdkLevel": 28}})";
  const auto p = loadDeviceProfile(path);
  ASSERT_TRUE(p && p->device);
  EXPECT_EQ(p->device->sdkLevel, 28);
  std::string error;
  EXPECT_FALSE(loadDeviceProfile(path + ".missing", &error));
  // The word is part of the path asked for, so a message that quotes the path passes.
  EXPECT_NE(error.find("missing"), std::string::npos);
}

// A device on virtual time with every event it sends written down, each with its arrival time.
struct DeviceRig : LoopRig {
  // The listeners are attached in the constructor body, when the vectors declared after the device
  // already exist. They capture this, so a rig has to stay where it was built and must not be
  // copied or moved.
  explicit DeviceRig(DeviceProfile profile = {}) : device(loop, profile) {
    device.app().setStateListener([this](const AppStateEvent& e) { states.push_back({now(), e}); });
    device.app().setErrorListener([this](const std::string& text) { errors.push_back(text); });
    device.app().setAlarmListener([this](const AlarmEvent& e) { alarms.push_back({now(), e}); });
  }
  // Drops the arrival times, so that a test can compare the order of states with a plain list.
  std::vector<AppStateType> stateTypes() const {
    std::vector<AppStateType> out;
    for (const auto& s : states) out.push_back(s.second.type);
    return out;
  }

  SimDevice device;
  std::vector<std::pair<double, AppStateEvent>> states;
  std::vector<std::string> errors;
  std::vector<std::pair<double, AlarmEvent>> alarms;
};

using T = AppStateType;

// The return value says only whether the request could be made; how it ended shows later in the
// states, the errors and the granted flag. A device without the settings screen therefore returns
// true and reports an error afterwards, while a request that cannot be made returns false and
// reports nothing.
TEST(SimAppExtension, AutoStartScreenEndsAsScripted) {
  struct Case {
    const char* name;
    AutoStartAnswer answer;
    bool requestMade;
    std::vector<AppStateType> states;
    bool grantedAfter;
    bool noScreenError;
  };
  const Case cases[] = {
      {"grant: leaves, comes back granted",
       AutoStartAnswer::Grant,
       true,
       {T::Deactivate, T::Background, T::Foreground, T::Activate},
       true,
       false},
      {"deny: leaves, comes back without it",
       AutoStartAnswer::Deny,
       true,
       {T::Deactivate, T::Background, T::Foreground, T::Activate},
       false,
       false},
      {"user stays in the screen", AutoStartAnswer::NeverAnswer, true, {T::Deactivate, T::Background}, false, false},
      {"no settings screen", AutoStartAnswer::NoSettingsScreen, true, {}, false, true},
      {"request cannot be made", AutoStartAnswer::RequestFails, false, {}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DeviceProfile profile;
    profile.autoStartGranted = false;
    profile.autoStartAnswer = c.answer;
    DeviceRig rig(profile);
    rig.device.app().setUserSeconds(8);
    EXPECT_EQ(rig.device.app().requestAutoStartPermission(), c.requestMade);
    EXPECT_TRUE(rig.states.empty() && rig.errors.empty()) << "nothing arrives inside the call";
    // 60 s is well beyond the 8 s the user spends in the screen, so a missing return means that
    // the user stayed there and not that the run was too short.
    rig.runFor(60);
    EXPECT_EQ(rig.stateTypes(), c.states);
    EXPECT_EQ(rig.device.app().hasAutoStartPermission(), c.grantedAfter);
    ASSERT_EQ(rig.errors.size(), c.noScreenError ? 1u : 0u);
    if (c.noScreenError) {
      EXPECT_NE(rig.errors[0].find("No Activity found"), std::string::npos);
      EXPECT_NE(rig.errors[0].find("MANAGE_OVERLAY_PERMISSION"), std::string::npos);
    }
    // Four states mean the user left and came back. Index 3 is the Activate that ends the visit,
    // and the clock starts at 0, so it arrives at 8.
    if (c.states.size() == 4) {
      EXPECT_DOUBLE_EQ(rig.states[3].first, 8) << "the user comes back after 8 s";
    }
  }
}

TEST(SimAppExtension, InjectedStateEventsArriveLaterInOrder) {
  DeviceRig rig;
  rig.device.app().injectState({T::Deactivate, AppStateCode::Home});
  rig.device.app().injectState({T::Background, AppStateCode::Lock});
  EXPECT_TRUE(rig.states.empty());
  // Running for no time still delivers what is already queued, so both events arrive at the same
  // virtual moment, in the order they were injected.
  rig.runFor(0);
  ASSERT_EQ(rig.states.size(), 2u);
  EXPECT_EQ(rig.states[0].second.code, AppStateCode::Home);
  EXPECT_EQ(rig.states[1].second.type, T::Background);
  EXPECT_EQ(rig.states[1].second.code, AppStateCode::Lock);
}

TEST(SimPermissions, StorageAnswersFollowTheScriptAndTheDialogTakesTheFront) {
  DeviceProfile profile;
  profile.storageGranted = false;
  profile.storageAnswers = {PermissionAnswer::Deny, PermissionAnswer::Deny, PermissionAnswer::Grant};
  DeviceRig rig(profile);
  auto& permissions = rig.device.permissions();
  std::vector<PermissionStatus> answers;
  permissions.setStorageListener([&](PermissionStatus s) {
    // The state has to change before the listener is called, because a listener may ask
    // storageGranted() straight away. An answer announced first would make this comparison fail on
    // the grant.
    answers.push_back(s);
    EXPECT_EQ(permissions.storageGranted(), s == PermissionStatus::Authorised) << "granted as the answer arrives";
  });
  // Four requests meet a script of three answers, deny, deny, grant. The fourth still ends
  // authorised, so running past the end of the script does not take the permission back.
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(permissions.requestStorage());
    rig.runFor(5);
  }
  EXPECT_EQ(answers, (std::vector<PermissionStatus>{PermissionStatus::Denied, PermissionStatus::Denied,
                                                    PermissionStatus::Authorised, PermissionStatus::Authorised}));
  EXPECT_TRUE(permissions.storageGranted());
  // Each of the four requests adds a Deactivate and an Activate, 4 x 2 = 8. No Background comes
  // between them: the dialog takes the focus but does not send the app away.
  ASSERT_EQ(rig.states.size(), 8u);
  EXPECT_EQ(rig.states[0].second.type, T::Deactivate);
  EXPECT_EQ(rig.states[1].second.type, T::Activate);
}

// A request that returns false is followed by no event, and one that returns true may still stay
// unanswered, as with the dialog nobody answers. A caller therefore cannot wait for the event
// alone without a limit of its own.
TEST(SimPermissions, RuntimePermissionAnswers) {
  struct Case {
    const char* name;
    bool supported;
    std::optional<PermissionAnswer> answer;  // none: not in the profile
    bool requestMade;
    std::vector<PermissionStatus> events;
  };
  const Case cases[] = {
      {"unlisted permission is granted", true, std::nullopt, true, {PermissionStatus::Authorised}},
      {"denied", true, PermissionAnswer::Deny, true, {PermissionStatus::Denied}},
      {"dialog never answered", true, PermissionAnswer::NeverAnswer, true, {}},
      {"request fails", true, PermissionAnswer::RequestFails, false, {}},
      {"no permission service", false, std::nullopt, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DeviceProfile profile;
    profile.permissionsSupported = c.supported;
    // The entry is written only when the case has an answer, so the first case really tests a
    // permission the profile does not mention.
    if (c.answer) profile.permissionAnswers[kPermissionScheduleExactAlarm] = *c.answer;
    DeviceRig rig(profile);
    std::vector<PermissionStatus> events;
    rig.device.permissions().setListener([&](const PermissionEvent& e) {
      EXPECT_EQ(e.permission, kPermissionScheduleExactAlarm);
      events.push_back(e.status);
    });
    EXPECT_EQ(rig.device.permissions().request(kPermissionScheduleExactAlarm), c.requestMade);
    rig.runFor(120);
    EXPECT_EQ(events, c.events);
  }
}

// Alarm 1 fires at 100 s. Alarm 2 is due at 630 s, but at 600 s it is cancelled and set again for
// 600 + 630 = 1230 s. The run ends at 1200 s, so it is still pending, although its first time has
// passed.
TEST(SimAlarms, AnAlarmFiresAtItsWallTimeUnlessMovedForward) {
  DeviceRig rig;
  auto& app = rig.device.app();
  app.registerForAlarms();
  // Alarm times are absolute wall-clock milliseconds, so they are built from the rig's clock and
  // not from the seconds that now() counts.
  const int64_t start = rig.clock.wallMs();
  app.setAlarm({1, start + 100'000, R"({"id":1})", true, true});
  app.setAlarm({2, start + 630'000, R"({"id":2})", true, true});
  // Moving alarm 2 forward before it falls due, as a living player does.
  rig.runFor(600);
  app.cancelAlarm(2);
  app.setAlarm({2, rig.clock.wallMs() + 630'000, R"({"id":2})", true, true});
  rig.runFor(600);
  ASSERT_EQ(rig.alarms.size(), 1u);
  EXPECT_DOUBLE_EQ(rig.alarms[0].first, 100);
  EXPECT_EQ(rig.alarms[0].second.id, 1);
  EXPECT_EQ(rig.alarms[0].second.data, R"({"id":1})");
  EXPECT_EQ(app.alarms().count(1), 0u) << "a fired alarm is gone";
  EXPECT_EQ(app.alarms().count(2), 1u);
  EXPECT_EQ(app.alarmsCancelled(), 1);
}

TEST(SimAlarms, SettingTheSameIdReplacesAndCancelAllClears) {
  DeviceRig rig;
  auto& app = rig.device.app();
  app.registerForAlarms();
  const int64_t start = rig.clock.wallMs();
  app.setAlarm({1, start + 10'000, "first", false, true});
  app.setAlarm({1, start + 20'000, "second", false, true});
  // 15 s lies between the two due times, 10 s and 20 s. Silence here proves that the second
  // setting replaced the first and did not join it.
  rig.runFor(15);
  EXPECT_TRUE(rig.alarms.empty());
  rig.runFor(10);
  ASSERT_EQ(rig.alarms.size(), 1u);
  EXPECT_EQ(rig.alarms[0].second.data, "second");

  app.setAlarm({3, rig.clock.wallMs() + 5'000, "x", false, true});
  app.setAlarm({4, rig.clock.wallMs() + 5'000, "y", false, true});
  app.cancelAllAlarms();
  // Both cancelled alarms were due after 5 s, so an unchanged count after 60 s shows that neither
  // was delivered.
  rig.runFor(60);
  EXPECT_EQ(rig.alarms.size(), 1u);
  EXPECT_TRUE(app.alarms().empty());
}

TEST(SimAlarms, FiringByHandAndBeforeRegistration) {
  DeviceRig rig;
  auto& app = rig.device.app();
  // The alarm is an hour away, far beyond the time the test runs, so only firing by hand can
  // deliver it.
  app.setAlarm({5, rig.clock.wallMs() + 3'600'000, "screensaver", true, true});
  EXPECT_TRUE(app.fireAlarm(5));
  EXPECT_FALSE(app.fireAlarm(5)) << "only a pending alarm fires";
  // The alarm was used up although nobody heard it. Registering afterwards does not bring it back,
  // which is why the same id is set again below.
  rig.runFor(1);
  EXPECT_TRUE(rig.alarms.empty()) << "a player not registered for alarm events does not hear it";

  app.registerForAlarms();
  app.setAlarm({5, rig.clock.wallMs() + 3'600'000, "screensaver", true, true});
  app.fireAlarm(5);
  EXPECT_TRUE(rig.alarms.empty()) << "not inside the call";
  rig.runFor(0);
  ASSERT_EQ(rig.alarms.size(), 1u);
  EXPECT_EQ(rig.alarms[0].second.id, 5);
}

// Without the service, setting an alarm is accepted without an error and leaves nothing pending. A
// caller learns of it only because no alarm ever comes.
TEST(SimAlarms, NoAlarmServiceSetsNothing) {
  DeviceProfile profile;
  profile.alarmsAvailable = false;
  DeviceRig rig(profile);
  rig.device.app().registerForAlarms();
  rig.device.app().setAlarm({1, rig.clock.wallMs() + 1'000, "", false, false});
  rig.runFor(10);
  EXPECT_TRUE(rig.device.app().alarms().empty());
  EXPECT_TRUE(rig.alarms.empty());
}

// The restart goes through the loop, so the caller's code after restart() still runs. A failing
// restart is reported to the app's error listener and the hook is left alone.
TEST(SimRestartService, RestartsThroughTheHookOrFailsWithTheExtensionError) {
  DeviceRig rig;
  auto& restart = rig.device.restart();
  int relaunched = 0;
  restart.setRestartHook([&] { ++relaunched; });
  ASSERT_TRUE(restart.available() && restart.canRestartNow());
  restart.restart();
  EXPECT_EQ(relaunched, 0);
  rig.runFor(0);
  EXPECT_EQ(relaunched, 1);

  restart.setFails(true);
  restart.restart();
  rig.runFor(0);
  EXPECT_EQ(relaunched, 1);
  ASSERT_EQ(rig.errors.size(), 1u);
  EXPECT_NE(rig.errors[0].find("getApplicationContext"), std::string::npos);
  // The counter counts attempts, the failed one included, whereas relaunched counts only those
  // that reached the hook.
  EXPECT_EQ(restart.restarts(), 2);

  restart.setCanRestartNow(false);
  EXPECT_FALSE(restart.canRestartNow());
}

// Unlike a restart that fails, a call on an absent service is not counted as an attempt.
TEST(SimRestartService, AbsentServiceDoesNothing) {
  DeviceProfile profile;
  profile.restartServiceAvailable = false;
  DeviceRig rig(profile);
  int relaunched = 0;
  rig.device.restart().setRestartHook([&] { ++relaunched; });
  EXPECT_FALSE(rig.device.restart().canRestartNow());
  rig.device.restart().restart();
  rig.runFor(1);
  EXPECT_EQ(relaunched, 0);
  EXPECT_EQ(rig.device.restart().restarts(), 0);
}

TEST(SimCrashReports, PendingReportIsHandedOverOnceAndPurged) {
  DeviceProfile profile;
  profile.pendingCrash = CrashReport{1700000000000, "SIGABRT", "6", "backtrace"};
  SimCrashReports reports(profile);
  ASSERT_TRUE(reports.pendingReport());
  EXPECT_EQ(reports.pendingReport()->reason, "6");
  // Reading the report does not use it up, as the two reads above show; only the purge removes it.
  reports.purgePending();
  EXPECT_FALSE(reports.pendingReport());
  reports.installHandler();
  EXPECT_TRUE(reports.handlerInstalled());

  profile.crashReportsSupported = false;
  // A report is put in on purpose, so that the empty result comes from the missing support and not
  // from having nothing to report.
  profile.pendingCrash = CrashReport{};
  EXPECT_FALSE(SimCrashReports(profile).pendingReport()) << "an unsupported service reports nothing";
}

}  // namespace
}  // namespace krw
