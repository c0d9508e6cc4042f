/*
 * Starts the whole player on simulated devices and checks the state it has reached after the first
 * display frame or some seconds later. Device profile, settings and storage files are prepared
 * before PlayerApp is constructed, because the start takes its decisions from them; runFor and
 * runUntil then advance the simulated clock. Two files in the storage root steer a start:
 * autorestart, which is used up by it, and breakpoint, which stays. Neither takes effect while the
 * storage permission is missing. One device family gets its engines late, while the periodic tasks
 * run in the meantime.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "SimWorld.h"
#include "engine/Engine.h"
#include "platform/display/Stage.h"
#include "players/Players.h"
#include "playlist/Playlist.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"
#include "upkeep/Upkeep.h"
#include "web/Web.h"

namespace krw {
namespace {

using test::SimWorld;

// At 0.1 s the first frame (about 0.083 s) is past and the second (about 0.167 s at 12 frames per
// second) is still to come, so checks made here see the work of one frame.
constexpr double kFirstFrame = 0.1;  // the first display frame comes 1/12 s after start

// The storage root of a device from Android 10 on: the private folder itself.
std::string rootOf(const SimWorld& world) { return world.storageBase() + "/private"; }

// Creates the missing folders, since the player has not run yet to make them. The stream is a
// temporary and closes at the end of the statement, so the text is written out before a PlayerApp
// made afterwards looks for it.
void writeFile(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Changes the default profile only in its device record. Without a version the whole record is
// removed, and manufacturer and model are ignored.
DeviceProfile deviceWith(std::optional<std::string> osVersion, std::string manufacturer = "Generic",
                         std::string model = "Generic Android TV") {
  DeviceProfile p;
  if (!osVersion) {
    p.device.reset();
    return p;
  }
  p.device->osVersion = *osVersion;
  p.device->manufacturer = std::move(manufacturer);
  p.device->model = std::move(model);
  return p;
}

// One start value: its name, what the run holds and what it should hold, as text.
struct StartValue {
  const char* field;
  std::string actual;
  std::string expected;
};

TEST(Boot, DefaultDeviceReachesTheEnginesInTheFirstFrameWithTheStartValues) {
  SimWorld world;
  PlayerApp app(world.platform());
  EXPECT_FALSE(app.shell.Global_engines_started);
  world.runFor(kFirstFrame);
  ASSERT_TRUE(app.shell.Global_engines_started);

  const auto& s = app.shell;
  const auto& u = app.upkeep;
  const auto& e = app.engine;
  const auto& pl = app.players;
  const auto& w = app.web;
  // Brings values of different types to text so that they fit one table. The expected stage ratio
  // 1000/1080 goes through it as well, so both sides are rounded alike.
  const auto t = [](const auto& v) { return traceText(v); };
  // The values are read once, here, after the first frame. One row is a bound and not an exact
  // value: the idle timer may lie at most 15 * 60 * 1000 = 900000 ms ahead of the wall clock.
  const StartValue values[] = {
      {"Global_wasAutoStarted", t(s.Global_wasAutoStarted), "false"},
      {"Global_OSVersion", s.osVersion(), "14"},
      {"Global_eAndroid12", t(s.Global_eAndroid12), "true"},
      {"Global_eAndroid14", t(s.android14()), "true"},
      {"Global_PermissionAlarmExact_waiting", t(s.Global_PermissionAlarmExact_waiting), "0"},
      {"Global_Version", s.Global_Version, "1.0.0"},
      {"Global_VersionToURL", s.versionToUrl(), "1_0"},
      {"Global_AppID", s.Global_AppID, "com.kerrowan.player"},
      {"stage frame rate", t(world.platform().stage.frameRate()), "12"},
      {"Global_DebugLevel", t(s.Global_DebugLevel), "4"},
      {"Global_myTrace_Enabled", t(s.Global_myTrace_Enabled), "false"},
      {"Global_currentBGColor", t(s.Global_currentBGColor), "0"},
      {"Global_Status", u.Global_Status, "carregando-app"},
      {"Global_Status_antigo", u.Global_Status_antigo, "carregando-app"},
      {"Global_appIraFechar", t(static_cast<bool>(s.Global_appIraFechar)), "false"},
      {"Global_temPermissoesNormais", t(s.normalPermissions()), "true"},
      {"Global_temPermissoesEspeciais", t(s.Global_temPermissoesEspeciais), "true"},
      {"Global_temPermissoes", t(s.Global_temPermissoes), "true"},
      {"Global_permissionFile_Active", t(s.permissionFileActive()), "false"},
      {"Global_autoRestarted", t(s.Global_autoRestarted), "false"},
      {"Global_autoStartSupported", t(s.Global_autoStartSupported), "true"},
      {"Global_alreadyCalled _init_", t(s.Global_alreadyCalled.at("_init_")), "false"},
      {"Global_delayed_start_the_engines", t(s.enginesStartDelayed()), "false"},
      {"Global_isAmazon", t(s.Global_isAmazon), "false"},
      {"Global_supportRestart", t(s.Global_supportRestart), "true"},
      {"Global_supportStartOnWakeUp", t(s.Global_supportStartOnWakeUp), "true"},
      {"Global_canUse_Webview", t(w.Global_canUse_Webview), "true"},
      {"Global_canUse_VideoInWebview", t(w.Global_canUse_VideoInWebview), "true"},
      {"Global_Android11_ou_superior", t(s.android11OrLater()), "true"},
      {"Global_podeIniciarWebview", t(w.Global_podeIniciarWebview), "true"},
      {"Global_MediaPlayer_recriarOnPlay", t(pl.Global_MediaPlayer_recriarOnPlay), "false"},
      {"Global_MediaPlayerVideoDisponivel", t(pl.Global_MediaPlayerVideoDisponivel), "true"},
      {"Global_videoPlayerDecoder", pl.Global_videoPlayerDecoder, "ane"},
      {"Global_FullScreen_width", t(u.Global_FullScreen_width), "1920"},
      {"Global_FullScreen_height", t(u.Global_FullScreen_height), "1080"},
      {"Global_proporcaoStage", t(s.Global_proporcaoStage), t(1000.0 / 1080.0)},
      {"Global_SystemInfo network", u.Global_SystemInfo.network.nome + " " + u.Global_SystemInfo.network.mac,
       "eth0 02:00:00:00:00:01"},
      {"Global_SystemInfo os_arc", u.Global_SystemInfo.os_arc, "x64"},
      {"Global_getTimezoneId", u.Global_getTimezoneId, "UTC"},
      {"Global_isTimeUpdated", t(u.Global_isTimeUpdated), "true"},
      {"Global_podeGetOnlineCommand", t(u.Global_podeGetOnlineCommand), "false"},
      {"Global_IDLE_Timer", t(u.Global_IDLE_Timer - world.platform().clock.wallMs() <= 15 * 60 * 1000), "true"},
      {"Global_arrayChildrens_indexAtualEmExecucao", t(e.Global_arrayChildrens_indexAtualEmExecucao), "-1"},
      {"Global_XMLToPlay", t(e.Global_XMLToPlay.size()), "30"},
      {"Global_arrayChildrens", t(e.Global_arrayChildrens.size()), "5"},
      {"Global_podeAddItem", t(e.Global_podeAddItem), "1"},
      {"Global_XMLPrincipal_UIDList", app.playlist.Global_XMLPrincipal_UIDList, ""},
      {"host groups", t(s.hostGroups.Global_URLPaths.size()), "19"},
      {"pointer hidden", t(world.platform().stage.pointerHidden()), "true"},
      {"keep awake", t(world.backend->device.app().keepAwake().value_or(false)), "true"},
  };
  for (const auto& v : values) EXPECT_EQ(v.actual, v.expected) << v.field;

  // Exactly one of the two crash paths: the extension's handler, not the script-error hook.
  EXPECT_TRUE(world.backend->device.crashReports().handlerInstalled());

  // The periodic tasks run: the heartbeat counts seconds, the command gate opens after 30 s.
  world.runFor(30);
  // The clock stands at about 30.1 s, so the thirtieth one-second tick has come and the next has
  // not.
  EXPECT_EQ(app.engine.Global_appWorking_time, 30);
  EXPECT_TRUE(app.upkeep.Global_podeGetOnlineCommand);
}

// The delay needs this maker, a portrait screen and a model other than PROSK-1000; the next test
// changes one of these at a time. The last turn comes at 22 s and the engines follow 4 s after it.
TEST(Boot, DelayedDeviceFamilyTurnsSixTimesAndStartsTheEngines26sLater) {
  DeviceProfile profile = deviceWith("9", "Proeletronic", "PROSK-2000");
  profile.display = {1080, 1920, 1, 160, 160};
  SimWorld world(profile);
  auto& stage = world.platform().stage;
  std::vector<std::pair<double, Stage::Orientation>> turns;
  // Connected before the player exists, so no turn can be missed.
  stage.orientationChanged.connect(
      [&](Stage::Orientation, Stage::Orientation after) { turns.emplace_back(world.now(), after); });

  PlayerApp app(world.platform());
  world.runFor(kFirstFrame);
  EXPECT_TRUE(app.shell.enginesStartDelayed());
  EXPECT_FALSE(app.shell.Global_engines_started);

  // Times count from 0.1 s, while the first frame came at about 0.083 s; that offset of some 0.017
  // s is within the tolerance of 0.1 s.
  const double start = world.now();
  ASSERT_TRUE(world.runUntil([&] { return app.shell.Global_engines_started; }, 30, 0.01));
  EXPECT_NEAR(world.now() - start, 26, 0.1);
  // Meanwhile the periodic tasks already ran.
  EXPECT_GE(app.engine.Global_appWorking_time, 25);

  using O = Stage::Orientation;
  // The screen goes upside down every 8 s, at 2, 10 and 18 s; the first two times last 2 s and the
  // third 4 s.
  const std::pair<double, O> expected[] = {{2, O::UpsideDown}, {4, O::Default},     {10, O::UpsideDown},
                                           {12, O::Default},   {18, O::UpsideDown}, {22, O::Default}};
  // The test must stop here on a mismatch, as the loop below indexes expected by the number of
  // turns seen.
  ASSERT_EQ(turns.size(), std::size(expected));
  for (size_t i = 0; i < turns.size(); ++i) {
    EXPECT_NEAR(turns[i].first - start, expected[i].first, 0.1) << i;
    EXPECT_EQ(turns[i].second, expected[i].second) << i;
  }
  EXPECT_EQ(app.upkeep.Global_orientation, "default");
}

// Each case differs from the delayed device in one property. The last shows that the maker's name
// is compared with its capital letter.
TEST(Boot, OtherMembersOfTheFamilyStartAtOnce) {
  struct Case {
    const char* name;
    const char* manufacturer;
    const char* model;
    int width, height;
  } cases[] = {
      {"landscape", "Proeletronic", "PROSK-2000", 1920, 1080},
      {"the excepted model", "Proeletronic", "PROSK-1000", 1080, 1920},
      {"another maker", "proeletronic", "PROSK-2000", 1080, 1920},
  };
  for (const auto& c : cases) {
    DeviceProfile profile = deviceWith("9", c.manufacturer, c.model);
    profile.display = {c.width, c.height, 1, 160, 160};
    SimWorld world(profile);
    PlayerApp app(world.platform());
    world.runFor(kFirstFrame);
    EXPECT_TRUE(app.shell.Global_engines_started) << c.name;
    EXPECT_FALSE(app.shell.enginesStartDelayed()) << c.name;
  }
}

// Two runs share one storage folder that the test owns. The first run removes the marker it acts
// on; otherwise the next start would count as an automatic restart too.
TEST(Boot, AutoRestartMarkerWithAllPermissions) {
  TempDir storage;
  const std::string marker = storage / "private/autorestart";
  writeFile(marker, "1");
  {
    // The block destroys the first player and its backend before the second run opens the same
    // folder.
    SimOptions options;
    options.storageBase = storage.path();
    SimBackend backend(options);
    PlayerApp app(backend.platform());
    backend.runFor(1);
    EXPECT_TRUE(app.shell.Global_autoRestarted);
    EXPECT_EQ(app.upkeep.Global_Status, "re-carregando-app");
    EXPECT_EQ(app.upkeep.Global_Status_antigo, "re-carregando-app");
    EXPECT_FALSE(std::filesystem::exists(marker));
  }
  // The next run, without a new marker, is an ordinary start.
  SimOptions options;
  options.storageBase = storage.path();
  SimBackend backend(options);
  PlayerApp app(backend.platform());
  backend.runFor(1);
  EXPECT_FALSE(app.shell.Global_autoRestarted);
  EXPECT_EQ(app.upkeep.Global_Status, "carregando-app");
}

// Without the storage permission the marker is neither acted on nor deleted, so it remains for a
// later run that has the permission.
TEST(Boot, AutoRestartMarkerWaitsForARunWithThePermissions) {
  DeviceProfile profile = deviceWith("9");
  profile.storageGranted = false;
  SimWorld world(profile);
  // Below Android 10 the root is the edition folder in the shared storage.
  const std::string marker = world.storageBase() + "/shared/AndroiAppKerrowan/autorestart";
  writeFile(marker, "1");
  PlayerApp app(world.platform());
  world.runFor(1);
  EXPECT_FALSE(app.shell.Global_temPermissoes);
  EXPECT_FALSE(app.shell.Global_autoRestarted);
  EXPECT_EQ(app.upkeep.Global_Status, "carregando-app");
  EXPECT_TRUE(std::filesystem::exists(marker));
}

// The file holds list, index and sub-index separated by "::". The numbers are read independently:
// a missing or non-numeric one becomes 0 and leaves the other parts intact, so L::x::2 gives 0 and
// 2.
TEST(Boot, ResumePointParts) {
  struct Case {
    const char* text;
    const char* uidList;
    int index, subIndex;
  } cases[] = {
      {"L::4::2", "L", 4, 2}, {"L", "L", 0, 0}, {"L::x::2", "L", 0, 2}, {"L::4::y", "L", 4, 0}, {"", "", 0, 0},
  };
  for (const auto& c : cases) {
    SimWorld world;
    writeFile(rootOf(world) + "/breakpoint", c.text);
    PlayerApp app(world.platform());
    world.runFor(kFirstFrame);
    EXPECT_EQ(app.playlist.Global_XMLPrincipal_UIDList, c.uidList) << c.text;
    EXPECT_EQ(app.engine.Global_XMLPrincipal_addDinamicItem_savedIndex, c.index) << c.text;
    EXPECT_EQ(app.engine.Global_XMLPrincipal_addDinamicItem_savedIndexSubItem, c.subIndex) << c.text;
    EXPECT_TRUE(std::filesystem::exists(rootOf(world) + "/breakpoint")) << "the resume point is kept";
  }
}

// The same text gives list L and index 4 in the test above; an empty list and 0 here mean that the
// file was not used.
TEST(Boot, ResumePointNeedsTheStoragePermission) {
  DeviceProfile profile = deviceWith("9");
  profile.storageGranted = false;
  SimWorld world(profile);
  writeFile(world.storageBase() + "/shared/AndroiAppKerrowan/breakpoint", "L::4::2");
  PlayerApp app(world.platform());
  world.runFor(kFirstFrame);
  EXPECT_EQ(app.playlist.Global_XMLPrincipal_UIDList, "");
  EXPECT_EQ(app.engine.Global_XMLPrincipal_addDinamicItem_savedIndex, 0);
}

// What the device record makes of the capability flags, the recreate-on-play mode of the native
// media player and the storage permission at start.
TEST(Boot, DeviceCases) {
  struct Case {
    const char* name;
    DeviceProfile profile;
    // The flags stand in this order in each row. The last, storageAtStart, is checked twice: as
    // the permission itself and, inverted, as the permission file being active.
    bool android12, android14, webView, videoInWebView, android5, android11, recreateOnPlay, storageAtStart;
  };
  const auto withStorage = [](DeviceProfile p, bool granted) {
    p.storageGranted = granted;
    return p;
  };
  const auto withOs = [](DeviceProfile p, std::string text) {
    p.system.osDescription = std::move(text);
    return p;
  };
  // Missing version parts count as zero: 11 meets 11.0.0, while 4.4 falls short of 4.4.3 and so
  // has the web view without video in it. A missing record or an unreadable version turns the
  // version flags off. Refused storage matters on 9 but not on 10. Recreate-on-play follows from
  // Allwinner from 8.1 on, in that spelling, from MXQ in the model or the system text, and from
  // Amazon.
  const Case cases[] = {
      {"no device record", deviceWith(std::nullopt), false, false, false, false, false, false, false, true},
      {"no device record, storage refused", withStorage(deviceWith(std::nullopt), false), false, false, false, false,
       false, false, false, false},
      {"4.4 is below 4.4.3", deviceWith("4.4"), false, false, true, false, false, false, false, true},
      {"4.4.3", deviceWith("4.4.3"), false, false, true, true, false, false, false, true},
      {"4.3 has no web view", deviceWith("4.3.1"), false, false, false, false, false, false, false, true},
      {"5.0", deviceWith("5.0"), false, false, true, true, true, false, false, true},
      {"11 counts as 11.0.0", deviceWith("11"), false, false, true, true, true, true, false, true},
      {"12", deviceWith("12"), true, false, true, true, true, true, false, true},
      {"14.1", deviceWith("14.1"), true, true, true, true, true, true, false, true},
      {"unreadable version", deviceWith("x"), false, false, false, false, false, false, false, true},
      {"9 with storage refused", withStorage(deviceWith("9"), false), false, false, true, true, true, false, false,
       false},
      {"10 needs no storage answer", withStorage(deviceWith("10"), false), false, false, true, true, true, false, false,
       true},
      {"Allwinner on 8.1", deviceWith("8.1", "Allwinner"), false, false, true, true, true, false, true, true},
      {"Allwinner on 8.0", deviceWith("8.0", "Allwinner"), false, false, true, true, true, false, false, true},
      {"allwinner in lower case", deviceWith("9", "allwinner"), false, false, true, true, true, false, false, true},
      {"an MXQ model", deviceWith("7.1", "Rockchip", "MXQ Pro 4K"), false, false, true, true, true, false, true, true},
      {"MXQ in the system text", withOs(deviceWith(std::nullopt), "Linux MXQ"), false, false, false, false, false,
       false, true, true},
      {"Amazon", deviceWith("9", "Amazon", "AFTMM"), false, false, true, true, true, false, true, true},
  };
  for (const auto& c : cases) {
    SimWorld world(c.profile);
    PlayerApp app(world.platform());
    world.runFor(kFirstFrame);
    const auto& s = app.shell;
    EXPECT_EQ(s.Global_eAndroid12, c.android12) << c.name;
    EXPECT_EQ(s.android14(), c.android14) << c.name;
    EXPECT_EQ(app.web.Global_canUse_Webview, c.webView) << c.name;
    EXPECT_EQ(app.web.Global_canUse_VideoInWebview, c.videoInWebView) << c.name;
    EXPECT_EQ(s.Global_Android5_ou_superior, c.android5) << c.name;
    EXPECT_EQ(s.android11OrLater(), c.android11) << c.name;
    EXPECT_EQ(app.players.Global_MediaPlayer_recriarOnPlay, c.recreateOnPlay) << c.name;
    // The two go together: the player field holds the placeholder exactly when recreate-on-play is
    // set.
    EXPECT_EQ(app.players.Global_MediaPlayerVideo == MediaPlayerVideoField::Placeholder, c.recreateOnPlay) << c.name;
    EXPECT_EQ(s.normalPermissions(), c.storageAtStart) << c.name;
    EXPECT_EQ(s.permissionFileActive(), !c.storageAtStart) << c.name;
    // Expected in each row: refused storage does not hold the engines back.
    EXPECT_TRUE(s.Global_engines_started) << c.name;
  }
}

// Starts refused, with the permission file active; a grant during the run must clear it without a
// restart.
TEST(Boot, StoragePermissionGrantedLaterSettlesTheStorageFlag) {
  DeviceProfile profile = deviceWith("9");
  profile.storageGranted = false;
  SimWorld world(profile);
  PlayerApp app(world.platform());
  world.runFor(kFirstFrame);
  ASSERT_TRUE(app.shell.permissionFileActive());
  world.platform().permissions.requestStorage();  // the permission flow asks; the user grants
  world.runFor(5);
  EXPECT_TRUE(app.shell.normalPermissions());
  EXPECT_FALSE(app.shell.permissionFileActive());
}

// Below 14 the start waits for the answer with a counter that is 0 a minute later whether the user
// grants or denies; only a grant sets the flag. On 14 there is no wait, and the flag stays false
// even with a grant prepared.
TEST(Boot, ExactAlarmPermissionBelowAndroid14) {
  struct Case {
    const char* os;
    PermissionAnswer answer;
    int waitingAtStart;
    bool granted;
  } cases[] = {
      // the alarm set-up's first call, at the first frame, has already used one step of the wait
      {"13", PermissionAnswer::Grant, 9, true},
      {"13", PermissionAnswer::Deny, 9, false},
      {"14", PermissionAnswer::Grant, 0, false},
  };
  for (const auto& c : cases) {
    DeviceProfile profile = deviceWith(c.os);
    profile.permissionAnswers[kPermissionScheduleExactAlarm] = c.answer;
    SimWorld world(profile);
    PlayerApp app(world.platform());
    world.runFor(kFirstFrame);
    EXPECT_EQ(app.shell.Global_PermissionAlarmExact_waiting, c.waitingAtStart) << c.os;
    world.runFor(60);
    EXPECT_EQ(app.shell.Global_PermissionAlarmExact_waiting, 0) << c.os;
    EXPECT_EQ(app.shell.Global_PermissionAlarmExact, c.granted) << c.os;
  }
}

// Installing the handler for this run must not use up the report of the last one.
TEST(Boot, PendingCrashReportStaysUntilTheExceptionLogTakesIt) {
  DeviceProfile profile;
  profile.pendingCrash = CrashReport{1767225600000, "SIGSEGV", "crash", "stack"};
  SimWorld world(profile);
  PlayerApp app(world.platform());
  world.runFor(kFirstFrame);
  EXPECT_TRUE(world.platform().crashReports.pendingReport().has_value());
  EXPECT_TRUE(world.backend->device.crashReports().handlerInstalled());
}

// The other crash path: with no handler available, an error that escapes a loop task ends up as a
// trace line.
TEST(Boot, WithoutCrashReportsUncaughtErrorsAreTraced) {
  DeviceProfile profile;
  profile.crashReportsSupported = false;
  SimWorld world(profile);
  PlayerSettings settings;
  settings.debugBuild = true;  // tracing on from the start
  PlayerApp app(world.platform(), settings);
  std::vector<std::string> lines;
  // Set before the first frame, and of use only together with the debug build above, since a
  // default start has tracing off.
  app.shell.traceConsole = [&](const std::string& line) { lines.push_back(line); };
  world.runFor(kFirstFrame);
  // Thrown inside a task of the loop, so the error meets the loop's handling and does not unwind
  // through the test.
  world.platform().loop.post([] { throw std::runtime_error("boom"); });
  world.runFor(0.1);
  EXPECT_FALSE(world.backend->device.crashReports().handlerInstalled());
  const auto traced = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.find(" > ERROR: Exception: boom") != std::string::npos;
  });
  EXPECT_NE(traced, lines.end());
}

// An ordinary start has tracing off and background 0. In 0xF00606 red is F0, while green and blue
// are 06 each.
TEST(Boot, DebugBuildTracesFromTheStartAndPaintsTheBackgroundRed) {
  SimWorld world;
  PlayerSettings settings;
  settings.debugBuild = true;
  PlayerApp app(world.platform(), settings);
  world.runFor(kFirstFrame);
  EXPECT_TRUE(app.shell.isDebug);
  EXPECT_TRUE(app.shell.Global_myTrace_Enabled);
  EXPECT_EQ(app.shell.Global_currentBGColor, 0xF00606u);
}

TEST(Boot, ServerOptionPointsEveryHostGroupAtOneServer) {
  SimWorld world;
  PlayerSettings settings;
  settings.server = "127.0.0.1:8080";
  PlayerApp app(world.platform(), settings);
  world.runFor(kFirstFrame);
  for (const auto& [key, group] : app.shell.hostGroups.Global_URLPaths) {
    // With position 0, rfind can match only at the start of the text, so this asks whether the URL
    // begins with the server.
    for (const auto& url : group.urls) EXPECT_EQ(url.rfind("127.0.0.1:8080", 0), 0u) << key << " " << url;
  }
}

}  // namespace
}  // namespace krw
