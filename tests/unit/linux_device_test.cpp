/*
 * Tests the Linux device layer against temporary folders that stand in for its storage, the system
 * root and the user's configuration. A rig holds these folders with a loop and a clock that the
 * tests move by hand, so alarms, polling and deferred events run without waiting. The usual path
 * is to adjust the profile and setup, make a device, register listeners, call it, run the loop,
 * then check the events and the files left behind. State meant to outlive a run, such as alarms
 * and crash records, is checked by reading it through a second object.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "LoopRig.h"
#include "TempDir.h"
#include "platform/linux/AlarmFile.h"
#include "platform/linux/Autostart.h"
#include "platform/linux/LinuxCrashReports.h"
#include "platform/linux/LinuxDevice.h"
#include "platform/linux/LinuxFiles.h"
#include "platform/linux/SoundOutput.h"

namespace krw {
namespace {

namespace fs = std::filesystem;

TEST(AlarmFile, KeepsIdWallTimeAndDataAcrossARewrite) {
  TempDir dir;
  const AlarmFile file(dir / "launcher/alarms.json");
  EXPECT_TRUE(file.load().empty()) << "no file yet";
  // The file lies in a launcher folder that the test itself does not make, so saving has to create
  // it. The data holds quotes, JSON and UTF-8 text, which must come back byte for byte after being
  // written into JSON.
  ASSERT_TRUE(file.save({{1, 1767225700000, R"({"id":1,"uid":"kq.androidapp.alarm1","seconds":100})"},
                         {5, 1767229200000, "caf\xc3\xa9 \"quoted\""}}));
  const auto alarms = file.load();
  ASSERT_EQ(alarms.size(), 2u);
  EXPECT_EQ(alarms[0].id, 1);
  EXPECT_EQ(alarms[0].wallMs, 1767225700000);
  EXPECT_EQ(alarms[0].data, R"({"id":1,"uid":"kq.androidapp.alarm1","seconds":100})");
  EXPECT_EQ(alarms[1].data, "caf\xc3\xa9 \"quoted\"");
  ASSERT_TRUE(file.save({}));
  EXPECT_TRUE(file.load().empty());
  EXPECT_FALSE(fs::exists(dir / "launcher/alarms.json.tmp")) << "the temporary file is renamed away";
}

TEST(AlarmFile, DamagedContentHoldsOnlyTheWellFormedAlarms) {
  // The number is how many alarms survive. An entry needs a whole-number id, a whole-number wallMs
  // and a data text: a quoted id, 5.5 or a missing data drops that entry. An entry that is no
  // object, like the 7, does not cost the good one after it, and two entries with one id count as
  // one.
  const std::pair<const char*, size_t> cases[] = {
      {"", 0},
      {"{\"alarms\":[{\"id\":1,\"wallMs\":5,", 0},  // cut short by a crash of an older writer
      {"[1,2,3]", 0},
      {R"({"alarms":{"id":1}})", 0},
      {R"({"alarms":[{"id":"1","wallMs":5,"data":""},{"id":2,"wallMs":5.5,"data":""},{"id":3,"wallMs":5}]})", 0},
      {R"({"alarms":[7,{"id":4,"wallMs":5,"data":"x"}]})", 1},
      {R"({"alarms":[{"id":4,"wallMs":5,"data":"old"},{"id":4,"wallMs":9,"data":"new"}]})", 1},
  };
  for (const auto& [text, count] : cases) {
    TempDir dir;
    dir.write("alarms.json", text);
    const auto alarms = AlarmFile(dir / "alarms.json").load();
    EXPECT_EQ(alarms.size(), count) << text;
  }
  TempDir dir;
  dir.write("alarms.json", R"({"alarms":[{"id":4,"wallMs":5,"data":"old"},{"id":4,"wallMs":9,"data":"new"}]})");
  EXPECT_EQ(AlarmFile(dir / "alarms.json").load().at(0).data, "new") << "the later entry of an id wins";
}

// A Linux device on virtual time, over a prepared storage folder and machine.
struct DeviceRig {
  LoopRig rig;
  TempDir storage;
  TempDir machine;
  TempDir config;
  // Tests change the profile and the setup before make(), which hands both to the device.
  DeviceProfile profile;
  LinuxDeviceSetup setup;

  DeviceRig() {
    setup.storageBase = storage.path();
    setup.systemRoot = machine.path();
    setup.autostartPath = autostartEntryPath(config.path().c_str(), nullptr);
    // The last argument has a space and a dollar sign so that the autostart test can check the
    // quoting of both.
    setup.startCommand = {"/opt/kerrowan/kerrowan-launcher",
                          "--boot",
                          "--player",
                          "/opt/kerrowan/kerrowan",
                          "--",
                          "--storage",
                          "/srv/signage $HOME"};
  }
  // The device is built directly in the caller's variable, with no copy or move. A rig can make
  // several in turn over the same folders and clock, which is how a later run is imitated.
  LinuxDevice make() { return LinuxDevice(rig.loop, profile, setup); }
  // Opens the file anew, so it shows what was written to storage and not what a device holds in
  // memory.
  std::vector<AlarmRequest> stored() const { return AlarmFile(alarmsFilePath(setup.storageBase)).load(); }
  // Alarms are set by wall time in milliseconds: wallIn(100) is the rig's present time plus
  // 100000.
  int64_t wallIn(double seconds) const { return rig.clock.wallMs() + static_cast<int64_t>(seconds * 1000); }
};

TEST(LinuxAlarms, AreKeptInTheFileAndFireInProcessOnceRegistered) {
  DeviceRig r;
  auto device = r.make();
  std::vector<AlarmEvent> events;
  device.app().setAlarmListener([&](const AlarmEvent& e) { events.push_back(e); });
  device.app().registerForAlarms();
  device.app().setAlarm({1, r.wallIn(100), "one"});
  device.app().setAlarm({2, r.wallIn(630), "two"});
  device.app().setAlarm({1, r.wallIn(200), "one again"});  // replaces the first
  ASSERT_EQ(r.stored().size(), 2u);
  EXPECT_EQ(r.stored()[0].data, "one again");

  device.app().cancelAlarm(2);
  EXPECT_EQ(r.stored().size(), 1u);
  // This passes the 100 s at which the replaced alarm was due and stops one second short of the
  // new time. An event here would mean that replacing the entry left the old timer running.
  r.rig.runFor(199);
  EXPECT_TRUE(events.empty());
  r.rig.runFor(1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].id, 1);
  EXPECT_EQ(events[0].data, "one again");
  EXPECT_TRUE(r.stored().empty()) << "a fired alarm is gone from the file";

  device.app().setAlarm({3, r.wallIn(50), "three"});
  device.app().setAlarm({4, r.wallIn(60), "four"});
  device.app().cancelAllAlarms();
  // Runs past both due times, 50 and 60 s, so a timer that outlived the cancelling would add an
  // event.
  r.rig.runFor(100);
  EXPECT_EQ(events.size(), 1u);
  EXPECT_TRUE(r.stored().empty());
}

TEST(LinuxAlarms, AlarmsOfAnEarlierRunStaySetAndWithoutTheServiceNothingIsKept) {
  DeviceRig r;
  {
    // The inner scope destroys the first device before the second is made, while the storage
    // folder and the clock live on in the rig. The alarm can reach the second device through the
    // file alone.
    auto first = r.make();
    first.app().setAlarm({1, r.wallIn(100), "from the first run"});
  }
  auto second = r.make();
  std::vector<AlarmEvent> events;
  second.app().setAlarmListener([&](const AlarmEvent& e) { events.push_back(e); });
  second.app().registerForAlarms();
  r.rig.runFor(100);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].data, "from the first run");

  DeviceRig without;
  without.profile.alarmsAvailable = false;
  auto device = without.make();
  // With alarms unavailable in the profile, setting one must not even create the file.
  device.app().setAlarm({1, without.wallIn(100), "x"});
  EXPECT_FALSE(fs::exists(alarmsFilePath(without.setup.storageBase)));
}

TEST(LinuxAlarms, AnAlarmBeforeRegistrationIsDropped) {
  DeviceRig r;
  auto device = r.make();
  int events = 0;
  device.app().setAlarmListener([&](const AlarmEvent&) { ++events; });
  device.app().setAlarm({1, r.wallIn(10), "x"});
  // The alarm comes due with a listener set but without registerForAlarms. It gives no event and
  // still leaves the file, so it is not delivered later.
  r.rig.runFor(10);
  EXPECT_EQ(events, 0);
  EXPECT_TRUE(r.stored().empty());
}

TEST(LinuxStartOnBoot, InstallsAndRemovesTheAutostartEntry) {
  DeviceRig r;
  auto device = r.make();
  const std::string entry = r.config / "autostart/kerrowan.desktop";
  device.app().setStartOnBoot(true);
  const auto text = readTextFile(entry);
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("[Desktop Entry]\nType=Application\n"), std::string::npos);
  // Each argument is quoted by itself, which keeps the space in the last one from splitting it.
  // Its dollar sign ends up behind two backslashes: one from the quoting, doubled by the escaping
  // of string values.
  EXPECT_NE(text->find("Exec=\"/opt/kerrowan/kerrowan-launcher\" \"--boot\" \"--player\" \"/opt/kerrowan/kerrowan\" "
                       "\"--\" \"--storage\" \"/srv/signage \\\\$HOME\"\n"),
            std::string::npos)
      << *text;
  device.app().setStartOnBoot(true);  // twice is the same entry
  device.app().setStartOnBoot(false);
  EXPECT_FALSE(fs::exists(entry));
  device.app().setStartOnBoot(false);  // nothing to remove
  EXPECT_FALSE(fs::exists(entry));
}

TEST(LinuxStartOnBoot, EntryPlaceAndQuoting) {
  EXPECT_EQ(autostartEntryPath("/cfg", "/home/ana"), "/cfg/autostart/kerrowan.desktop");
  EXPECT_EQ(autostartEntryPath("relative/cfg", "/home/ana"), "/home/ana/.config/autostart/kerrowan.desktop");
  EXPECT_EQ(autostartEntryPath(nullptr, "/home/ana"), "/home/ana/.config/autostart/kerrowan.desktop");
  EXPECT_EQ(autostartEntryPath(nullptr, nullptr), "");
  // Inside quotes ", `, $ and \ are escaped, % is doubled; then each \ is escaped once more as a string value.
  const std::string text = autostartEntryText({"/a b/run", "50%", "say \"hi\"", "back\\slash", "`x`", "two\nlines"});
  // One backslash in an argument becomes two inside the quotes and four in the file. The line
  // break is turned into a backslash and an n, which is not doubled.
  EXPECT_NE(text.find(R"(Exec="/a b/run" "50%%" "say \\"hi\\"" "back\\\\slash" "\\`x\\`" "two\nlines")"),
            std::string::npos)
      << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 6) << "a line break in an argument stays inside Exec";
}

// Sound goes to the sink given, else to the default output where the machine has one, else to a
// silent sink: GStreamer's default would write a score of errors for each video.
TEST(LinuxSoundOutput, TheDefaultOutputOnlyWhereThereIsOne) {
  struct Case {
    const char* name;
    std::vector<std::string> files;  // below the folder, which is the system root and the runtime folder
    std::string pulseServer, configured, sink;
  } cases[] = {
      {"nothing", {}, "", "", kSilentAudioSink},
      {"an ALSA playback device", {"dev/snd/pcmC0D0p", "dev/snd/controlC0"}, "", "", ""},
      {"an ALSA capture device only", {"dev/snd/pcmC0D0c", "dev/snd/controlC0"}, "", "", kSilentAudioSink},
      {"an OSS device", {"dev/dsp"}, "", "", ""},
      {"a PulseAudio socket", {"run/pulse/native"}, "", "", ""},
      {"a PipeWire socket", {"run/pipewire-0"}, "", "", ""},
      {"PULSE_SERVER", {}, "tcp:host", "", ""},
      {"a sink given", {}, "", "alsasink device=hw:1", "alsasink device=hw:1"},
      {"a sink given with an output", {"dev/snd/pcmC0D0p"}, "", "fakesink", "fakesink"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // The device nodes and sockets are plain empty files here, so the choice rests on their names
    // being present. The last letter of a PCM name tells playback, p, from capture, c.
    for (const auto& file : c.files) dir.write(file, "");
    // A configured sink is taken as it stands and wins over a device that was found. The silent
    // flag has to agree with the sink chosen.
    const AudioSinkChoice choice = chooseAudioSink(c.configured, {dir.path(), dir / "run", c.pulseServer});
    EXPECT_EQ(choice.sink, c.sink);
    EXPECT_EQ(choice.silent, c.sink == kSilentAudioSink);
  }
}

TEST(LinuxNetworkEvents, APolledChangeIsAnEventAndNoChangeIsNone) {
  DeviceRig r;
  const auto iface = [&](const std::string& state) {
    r.machine.write("sys/class/net/eth0/address", "aa:bb:cc:dd:ee:01\n");
    r.machine.write("sys/class/net/eth0/flags", "0x1003\n");
    // The address and flags stay the same in both states, so operstate alone makes the interface
    // active or not.
    r.machine.write("sys/class/net/eth0/operstate", state + "\n");
  };
  iface("up");
  auto device = r.make();
  ASSERT_EQ(device.app().networkInterfaces().size(), 1u);
  EXPECT_TRUE(device.app().networkInterfaces()[0].active);
  int changes = 0;
  device.app().setNetworkChangeListener([&] { ++changes; });
  // The interface was up before the device was made, and that first state must not be reported as
  // a change.
  r.rig.runFor(30);
  EXPECT_EQ(changes, 0);
  iface("down");
  EXPECT_EQ(changes, 0) << "never inside a call";
  // One poll interval is enough to notice the new state, and it brings one event, not one for each
  // later poll.
  r.rig.runFor(r.setup.networkPollSeconds);
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(device.app().networkInterfaces()[0].active);
  // Removing the listener has to end the polling too: a timer left behind would keep the loop from
  // ever being idle.
  device.app().setNetworkChangeListener(nullptr);
  iface("up");
  r.rig.runFor(30);
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(r.rig.loop.idle()) << "no polling without a listener";
}

TEST(LinuxTimeZoneFacts, ComeFromTheSystemNotTheProfile) {
  DeviceRig r;
  r.setup.tz = "Europe/Lisbon";
  // The profile claims a different zone and automatic time; both must lose to what the setup and
  // the machine's files say.
  r.profile.timeZone = {"Asia/Tokyo", true, true};
  auto device = r.make();
  EXPECT_EQ(device.app().timeZone().id, "Europe/Lisbon");
  EXPECT_FALSE(device.app().timeZone().autoTime) << "no time service in the fake machine";
  // The file appears after the device was made and no time is run before the next call, so
  // automatic time is looked up when asked.
  r.machine.write("run/systemd/timesync/synchronized", "");
  EXPECT_TRUE(device.app().timeZone().autoTime);
}

TEST(LinuxRestart, ExistsOnlyUnderTheLauncherAndEndsTheRunWithTheRestartStatus) {
  struct Case {
    const char* what;
    bool underLauncher;
    bool hook;
    bool fails;
    bool wantAvailable;
    int wantExits;   // exit-hook calls with the restart status
    int wantErrors;  // kErrorRestartFailed events
  };
  // Being available depends on the launcher alone. Without a hook, or with a profile whose
  // restarts fail, restart() is still accepted and the failure arrives later as an error event.
  // Started by hand, it does nothing and reports nothing.
  const Case cases[] = {
      {"under the launcher", true, true, false, true, 1, 0},
      {"started by hand", false, true, false, false, 0, 0},
      {"no exit hook from the backend", true, false, false, true, 0, 1},
      {"a profile whose restarts fail", true, true, true, true, 0, 1},
  };
  for (const auto& c : cases) {
    DeviceRig r;
    r.setup.underLauncher = c.underLauncher;
    r.profile.restartFails = c.fails;
    auto device = r.make();
    int exits = 0, errors = 0;
    // The comparison adds 1 for the restart status and 0 for another one, so an exit with a wrong
    // status shows up as a missing count.
    if (c.hook) device.restart().setExitHook([&](int status) { exits += status == kRestartExitCode; });
    device.app().setErrorListener([&](const std::string& text) { errors += text == kErrorRestartFailed; });
    EXPECT_EQ(device.restart().available(), c.wantAvailable) << c.what;
    // canRestartNow() also needs the hook. It does not foresee a failing profile: in the last case
    // it is true and the restart still ends in an error.
    EXPECT_EQ(device.restart().canRestartNow(), c.wantAvailable && c.hook) << c.what;
    device.restart().restart();
    EXPECT_EQ(exits + errors, 0) << c.what << ": never inside the call";
    r.rig.runFor(0.1);
    EXPECT_EQ(exits, c.wantExits) << c.what;
    EXPECT_EQ(errors, c.wantErrors) << c.what;
  }
}

// The launcher reads the mark after the run has ended and holds it against the pid it started.
TEST(LinuxStartedReport, UnderTheLauncherTheMarkNamesThisProcess) {
  for (const bool underLauncher : {true, false}) {
    SCOPED_TRACE(underLauncher);
    DeviceRig r;
    r.setup.underLauncher = underLauncher;
    auto device = r.make();
    const std::string mark = startedMarkPath(r.setup.storageBase);
    // With the launcher the old mark must be replaced by this pid; without it the old content must
    // stay untouched, though reportStarted() returns true in both cases.
    r.storage.write("launcher/started", "1\n");  // an earlier run's
    EXPECT_TRUE(device.app().reportStarted());
    EXPECT_EQ(readTextFile(mark), underLauncher ? std::to_string(::getpid()) + "\n" : "1\n");
  }
}

TEST(LinuxPermissions, GrantedUnlessTheProfileAnswersOtherwise) {
  DeviceRig r;
  r.profile.permissionAnswers["deny.me"] = PermissionAnswer::Deny;
  r.profile.permissionAnswers["never.me"] = PermissionAnswer::NeverAnswer;
  r.profile.permissionAnswers["fail.me"] = PermissionAnswer::RequestFails;
  r.profile.storageGranted = false;
  // Storage answers are used up in order, one for each request: the first is denied, the second
  // granted, and the third finds the list at its end.
  r.profile.storageAnswers = {PermissionAnswer::Deny, PermissionAnswer::Grant};
  auto device = r.make();
  auto& p = device.permissions();
  std::vector<PermissionEvent> events;
  std::vector<PermissionStatus> storage;
  p.setListener([&](const PermissionEvent& e) { events.push_back(e); });
  p.setStorageListener([&](PermissionStatus s) { storage.push_back(s); });
  EXPECT_TRUE(p.request(kPermissionScheduleExactAlarm));
  EXPECT_TRUE(p.request("deny.me"));
  EXPECT_TRUE(p.request("never.me"));
  // A request that fails is refused at once by the return value, while one that is not answered is
  // accepted and then stays silent. That is why four requests lead to two events.
  EXPECT_FALSE(p.request("fail.me"));
  EXPECT_TRUE(events.empty());
  r.rig.runFor(0.1);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].permission, kPermissionScheduleExactAlarm);
  EXPECT_EQ(events[0].status, PermissionStatus::Authorised);
  EXPECT_EQ(events[1].status, PermissionStatus::Denied);

  EXPECT_FALSE(p.storageGranted());
  p.requestStorage();
  p.requestStorage();
  p.requestStorage();  // the last answer repeats
  r.rig.runFor(0.1);
  EXPECT_EQ(storage, (std::vector<PermissionStatus>{PermissionStatus::Denied, PermissionStatus::Authorised,
                                                    PermissionStatus::Authorised}));
  EXPECT_TRUE(p.storageGranted());
}

TEST(LinuxAutoStartPermission, FollowsTheProfilesAnswerWithoutASystemScreen) {
  struct Case {
    AutoStartAnswer answer;
    bool wantRequested;
    bool wantGranted;
    size_t wantStates;  // FOREGROUND then ACTIVATE
    bool wantNoScreenError;
  };
  // A denial brings the same two state events as a grant, so they do not tell the answers apart;
  // hasAutoStartPermission() does. Without a settings screen the request still returns true, and
  // the error follows from the loop.
  const Case cases[] = {
      {AutoStartAnswer::Grant, true, true, 2, false},
      {AutoStartAnswer::Deny, true, false, 2, false},
      {AutoStartAnswer::NeverAnswer, true, false, 0, false},
      {AutoStartAnswer::NoSettingsScreen, true, false, 0, true},
      {AutoStartAnswer::RequestFails, false, false, 0, false},
  };
  for (const auto& c : cases) {
    DeviceRig r;
    r.profile.autoStartGranted = false;
    r.profile.autoStartAnswer = c.answer;
    auto device = r.make();
    std::vector<AppStateEvent> states;
    bool noScreen = false;
    device.app().setStateListener([&](const AppStateEvent& e) { states.push_back(e); });
    device.app().setErrorListener([&](const std::string& t) { noScreen = t == kErrorNoOverlaySettingsScreen; });
    EXPECT_EQ(device.app().requestAutoStartPermission(), c.wantRequested);
    r.rig.runFor(0.1);
    EXPECT_EQ(device.app().hasAutoStartPermission(), c.wantGranted);
    // Must stop the test on a mismatch, since the code below reads states[1] as soon as the list
    // is not empty.
    ASSERT_EQ(states.size(), c.wantStates);
    if (!states.empty()) {
      EXPECT_EQ(states[0].type, AppStateType::Foreground);
      EXPECT_EQ(states[1].type, AppStateType::Activate);
    }
    EXPECT_EQ(noScreen, c.wantNoScreenError);
  }
}

TEST(LinuxCrashRecord, ReadsTheHandlersRecordAndRejectsAnythingElse) {
  // The record is three lines in a fixed order, timestampMs, name and reason, then a blank line.
  // What follows is the report and is kept as it is, line breaks included.
  const auto good = parseCrashRecord(
      "timestampMs 1767225600123\nname SIGSEGV\nreason Segmentation fault\n\n"
      "signal 11 (SIGSEGV)\nbacktrace:\n./kerrowan(+0x1234)\n");
  ASSERT_TRUE(good);
  EXPECT_EQ(good->timestampMs, 1767225600123);
  EXPECT_EQ(good->name, "SIGSEGV");
  EXPECT_EQ(good->reason, "Segmentation fault");
  EXPECT_EQ(good->report, "signal 11 (SIGSEGV)\nbacktrace:\n./kerrowan(+0x1234)\n");
  // In turn: an empty record, a timestamp that is no number, lines in the wrong order, no blank
  // line after the reason, and a record that ends before its reason.
  for (const char* bad : {"", "timestampMs x\nname A\nreason B\n\n", "name A\ntimestampMs 1\nreason B\n\n",
                          "timestampMs 1\nname A\nreason B\nno blank line\n", "timestampMs 1\nname A\n"})
    EXPECT_FALSE(parseCrashRecord(bad)) << bad;
}

TEST(LinuxCrashRecord, PendingUntilPurgedAndHiddenWhenUnsupported) {
  TempDir dir;
  const std::string path = crashRecordPath(dir.path());
  dir.write("crash/pending.txt", "timestampMs 5\nname SIGABRT\nreason Aborted\n\nreport\n");
  // An unsupported service hides the record but must not delete it: the next object, over the same
  // path, still finds it.
  LinuxCrashReports hidden(path, false, "1.0");
  EXPECT_FALSE(hidden.pendingReport());
  LinuxCrashReports reports(path, true, "1.0");
  ASSERT_TRUE(reports.pendingReport());
  EXPECT_EQ(reports.pendingReport()->name, "SIGABRT");
  reports.purgePending();
  EXPECT_FALSE(reports.pendingReport());
  EXPECT_FALSE(fs::exists(path));
  // A new object finds nothing either, so the purge took effect in storage and not just in the
  // object that made it.
  EXPECT_FALSE(LinuxCrashReports(path, true, "1.0").pendingReport());
}

TEST(LinuxCrashReports, UncaughtExceptionsAreKeptAfterTheCrashAndHandedOverInOrder) {
  TempDir storage;
  const std::string path = storage / "crash/pending.txt";
  // A record left by a signal is already pending. The exceptions recorded below must neither
  // overwrite it nor come before it.
  storage.write("crash/pending.txt", "timestampMs 5\nname SIGSEGV\nreason Segmentation fault\n\nbacktrace:\n");
  {
    LinuxCrashReports reports(path, true, "1.0");
    reports.installHandler();
    // The first line of the text becomes the reason, so "first failure" is expected below without
    // its "at one" line.
    reports.recordUncaught("first failure\n  at one");
    reports.recordUncaught("second failure");
  }
  LinuxCrashReports next(path, true, "1.0");
  std::vector<std::string> order;
  // pendingReport() gives the same report until it is purged, so the loop purges to move on. Three
  // reports need three turns; the limit of five keeps a purge without effect from looping for
  // ever.
  for (int guard = 0; guard < 5 && next.pendingReport(); ++guard) {
    const auto report = *next.pendingReport();
    order.push_back(report.name + ": " + report.reason);
    if (report.name == "UncaughtException") {
      EXPECT_GT(report.timestampMs, 0);
    }
    next.purgePending();
  }
  EXPECT_EQ(order, (std::vector<std::string>{"SIGSEGV: Segmentation fault", "UncaughtException: first failure",
                                             "UncaughtException: second failure"}));
  // Recorded when nothing is pending, by an object that has already purged three. A new object
  // must find it, with a line break added to its text.
  next.recordUncaught("third");
  EXPECT_EQ(LinuxCrashReports(path, true, "1.0").pendingReport()->report, "third\n")
      << "numbering goes on after the purged";
  // The third report is still pending at this point, so finding nothing is due to the service
  // being unsupported.
  EXPECT_FALSE(LinuxCrashReports(path, false, "1.0").pendingReport()) << "an unsupported service reports nothing";
}

}  // namespace
}  // namespace krw
