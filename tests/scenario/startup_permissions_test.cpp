/*
 * Drives the permission flow of the start-up on simulated devices and checks its texts, its stored
 * request counter and the times at which it settles, initialises or exits. A table of cases feeds
 * one loop: each row becomes a device profile and perhaps a counter file, the rig runs for 80 s,
 * and what it recorded is compared with the row's expectations. The remaining tests reuse single
 * rows or the default device to look closer at one moment: when storage is asked for, that _init_
 * waits for the gate and works once, and what it switches on.
 */
#include <gtest/gtest.h>

#include "StartupRig.h"
#include "shell/AutoStartRequestFile.h"
#include "shell/Shell.h"
#include "upkeep/Upkeep.h"

namespace krw {
namespace {

using test::StartupRig;

// Seconds by which a recorded time may differ from the expected one, in either direction.
constexpr double kTolerance = 0.015;
// A marker, not a text key. DeviceCases replaces it with the text the rig composes, while the
// other entries are looked up by key.
constexpr const char* kRequestText = "@request";  // the composed auto-start request
// Marks an event that must not happen. It cannot clash with an expected time, since those count
// from the start-up frame and start at 0.
constexpr double kNever = -1;

// One device at launch, and what the permission flow does with it. Times are seconds after the
// start-up frame. The runtime permission service is left out so that the exact-alarm dialog of
// the start-up script does not interleave with the storage dialog.
struct GateCase {
  // Names the row in every failure message of the loop, which would otherwise not tell which
  // device failed.
  const char* name;
  std::string os;
  bool storage;
  // Answers to successive storage dialogs, in order. An empty list keeps the profile's own
  // default.
  std::vector<PermissionAnswer> storageAnswers;
  bool autoStart;
  AutoStartAnswer autoStartAnswer;
  // The counter before launch. Without a value no file is written, which is how a first start
  // looks.
  std::optional<int> storedCount;
  std::string manufacturer;
  bool silentExtension;  // the extension delivers no state event at all
  // expected
  std::vector<std::string> texts;  // keys of the status-line texts after the first, in order
  std::optional<int> countAfter;   // the counter file's count; none: no file
  // How often the app asked for the auto-start settings screen. A request that fails or finds no
  // screen counts too, as the rows for those answers expect 1.
  int screensOpened;
  // When the permission gate is settled. _init_ may follow later: a refusal on Android 11 settles
  // at 13.5 s but initialises at 19.5 s.
  double settledAt;
  double initAt;
  double exitAt;
};

// clang-format off
const GateCase kCases[] = {
    {"Android 9 with both permissions", "9", true, {}, true, AutoStartAnswer::Grant, {}, "Generic", false,
     {}, {}, 0, 0, 1, kNever},
    {"Android 9 without storage", "9", false, {PermissionAnswer::Grant}, true, AutoStartAnswer::Grant, {}, "Generic", false,
     {"PRECISA_PERMISSAO_ACESSAR_ARQUIVOS_EXPLICACAO"}, {}, 0, 4.5, 4.5, kNever},
    {"Android 9 storage refused twice, then granted", "9", false,
     {PermissionAnswer::Deny, PermissionAnswer::Deny, PermissionAnswer::Grant}, true, AutoStartAnswer::Grant, {}, "Generic",
     false, {"PRECISA_PERMISSAO_ACESSAR_ARQUIVOS_EXPLICACAO", "PERMISSOES_ESSENCIAIS_NEGADAS"}, {}, 0, 16.5, 16.5, kNever},
    {"Android 9 first start without either permission", "9", false, {PermissionAnswer::Grant}, false, AutoStartAnswer::Deny,
     {}, "Generic", false, {"PRECISA_2PERMISSOES_EXPLICACAO", kRequestText, "PERMISSAO_INICIAR_COM_ANDROID11_NEGADA"}, 1, 1,
     18, 24, kNever},
    {"Android 9 without either permission, 7 stored: read as 0", "9", false, {PermissionAnswer::Grant}, false,
     AutoStartAnswer::Deny, 7, "Generic", false,
     {"PRECISA_2PERMISSOES_EXPLICACAO", kRequestText, "PERMISSAO_INICIAR_COM_ANDROID11_NEGADA"}, 1, 1, 18, 24, kNever},
    {"Android 11 auto-start granted in the screen", "11", true, {}, false, AutoStartAnswer::Grant, {}, "Generic", false,
     {kRequestText, "AGUARDE"}, 0, 1, 13.5, 19.5, kNever},
    {"Android 11 auto-start refused", "11", true, {}, false, AutoStartAnswer::Deny, {}, "Generic", false,
     {kRequestText, "PERMISSAO_INICIAR_COM_ANDROID11_NEGADA"}, 1, 1, 13.5, 19.5, kNever},
    {"Android 11 refused a fifth time", "11", true, {}, false, AutoStartAnswer::Deny, 4, "Generic", false,
     {kRequestText, "PERMISSAO_INICIAR_COM_ANDROID11_NEGADA"}, 5, 1, 13.5, 19.5, kNever},
    {"Android 11 refused 5 times before: manual instructions only", "11", true, {}, false, AutoStartAnswer::Deny, 5,
     "Generic", false, {"PERMISSAO_INICIAR_COM_ANDROID11_SEM_MANAGE_OVERLAY_PERMISSION"}, 5, 0, 4, 10, kNever},
    {"Android 11 without the settings screen", "11", true, {}, false, AutoStartAnswer::NoSettingsScreen, {}, "Generic",
     false, {kRequestText, "PERMISSAO_INICIAR_COM_ANDROID11_SEM_MANAGE_OVERLAY_PERMISSION"}, 1, 1, 8.5, 14.5, kNever},
    {"Android 11 the screen cannot be opened", "11", true, {}, false, AutoStartAnswer::RequestFails, {}, "Generic", false,
     {kRequestText, "PERMISSAO_INICIAR_COM_ANDROID11_SEM_MANAGE_OVERLAY_PERMISSION"}, 1, 1, 8.5, 14.5, kNever},
    {"Android 11 the request gets no answer at all", "11", true, {}, false, AutoStartAnswer::NeverAnswer, {}, "Generic",
     true, {kRequestText, "PERMISSAO_INICIAR_COM_ANDROID11_SEM_MANAGE_OVERLAY_PERMISSION"}, 1, 1, 68, 74, kNever},
    {"Android 11 the user stays in the screen: exit after 60 s", "11", true, {}, false, AutoStartAnswer::NeverAnswer, {},
     "Generic", false, {kRequestText}, 0, 1, kNever, kNever, 68},
    {"Amazon Android 11, auto-start not supported, 20 notices before", "11", true, {}, false, AutoStartAnswer::Grant, 20,
     "Amazon", false, {"AUTOSTART_NOT_SUPPORTED"}, 21, 0, 0, 8, kNever},
    {"Amazon Android 11, auto-start not supported, 21 notices before", "11", true, {}, false, AutoStartAnswer::Grant, 21,
     "Amazon", false, {}, 21, 0, 0, 1, kNever},
};
// clang-format on

DeviceProfile deviceOf(const GateCase& c) {
  DeviceProfile p;
  p.device->osVersion = c.os;
  p.device->manufacturer = c.manufacturer;
  p.storageGranted = c.storage;
  // Assigned only when the row names answers, because an empty list would otherwise wipe out the
  // default ones.
  if (!c.storageAnswers.empty()) p.storageAnswers = c.storageAnswers;
  p.autoStartGranted = c.autoStart;
  p.autoStartAnswer = c.autoStartAnswer;
  p.permissionsSupported = false;
  return p;
}

// Keeps a missing file apart from a stored zero. The table needs both: a device that already holds
// the permission ends without a file, while one granted it in the settings screen ends with a
// count of 0.
std::optional<int> storedCount(const StartupRig& run) {
  const auto text = run.read(kAutoStartRequestsFile);
  if (!text) return std::nullopt;
  return autoStartRequestCount(*text);
}

// Checks that an event happened at the expected time, or not at all for kNever.
void expectAt(std::optional<double> seen, double expected, const StartupRig& run, const char* what, const char* name) {
  if (expected == kNever) {
    EXPECT_FALSE(seen) << name << ": " << what;
    return;
  }
  // A failed ASSERT returns from this helper only. The empty value is then never dereferenced, and
  // the caller goes on to its other checks and rows.
  ASSERT_TRUE(seen) << name << ": " << what;
  EXPECT_NEAR(run.sinceStart(*seen), expected, kTolerance) << name << ": " << what;
}

TEST(StartupPermissions, DeviceCases) {
  for (const auto& c : kCases) {
    StartupRig::Files files;
    if (c.storedCount) files.emplace_back(kAutoStartRequestsFile, autoStartRequestFileText(*c.storedCount));
    StartupRig run(deviceOf(c), files);
    run.runFor(test::kFirstFrame);
    // With the listener removed, no state event reaches the app, as the row for a request without
    // any answer needs. Its flow then goes on at 68 s by itself instead of exiting.
    if (c.silentExtension) run.world.backend->device.app().setStateListener(nullptr);
    // Long enough for the latest expected event, _init_ at 74 s, and for a late exit to show up
    // where none is expected.
    run.runFor(80);

    std::vector<std::string> texts;
    for (const auto& seen : run.texts) {
      // The first text that begins with the loading message ends the permission phase, so the
      // texts after it do not belong to the comparison.
      if (seen.text.starts_with(run.text("CARREGANDO"))) break;
      // The opening text is skipped because the rows list only what follows it.
      if (seen.text != run.text("CONFIGURANDO_APLICATIVO_ANDROID")) texts.push_back(seen.text);
    }
    std::vector<std::string> expected;
    for (const auto& key : c.texts)
      expected.push_back(key == kRequestText ? run.composed().autoStartRequest() : run.text(key));
    // Compares whole lists, so a missing, additional or reordered text fails as well.
    EXPECT_EQ(texts, expected) << c.name;
    EXPECT_EQ(storedCount(run), c.countAfter) << c.name;
    EXPECT_EQ(run.world.backend->device.app().autoStartRequests(), c.screensOpened) << c.name;
    expectAt(run.settledAt, c.settledAt, run, "gate settled", c.name);
    expectAt(run.initAt, c.initAt, run, "_init_", c.name);
    expectAt(run.quitAt, c.exitAt, run, "exit", c.name);
    // An app that is about to close but has not quit yet would pass the check on quitAt, so the
    // flag is tested too.
    if (c.exitAt == kNever) {
      EXPECT_FALSE(run.app->shell.Global_appIraFechar) << c.name;
    }
  }
}

TEST(StartupPermissions, StorageAskedAfterSevenAndAHalfSecondsWhenBothAreMissing) {
  // Row 3 is the first start on Android 9 without either permission. Rows are picked by position,
  // so a row inserted above it would change the device under test.
  GateCase c = kCases[3];
  StartupRig run(deviceOf(c));
  // Stops at 7.45 s and then at 7.55 s, so the single request must fall within 0.1 s around 7.5 s.
  run.runFor(test::kFirstFrame + 7.45);
  EXPECT_EQ(run.world.backend->device.permissions().storageRequests(), 0);
  run.runFor(0.1);
  EXPECT_EQ(run.world.backend->device.permissions().storageRequests(), 1);
}

// _init_ called before the gate is settled (as the connectivity check may) does nothing and
// leaves no mark; the gate's own call later does the work, and a second call does nothing.
TEST(StartupPermissions, InitWaitsForTheSettledGateAndWorksOnce) {
  GateCase c = kCases[6];  // Android 11, auto-start refused: settles at 13.5 s
  StartupRig run(deviceOf(c));
  run.world.backend->http.addFault("/xml/", SimHttpTransport::Fault::timeout());  // no reply raises the figure
  // At 2 s the gate is still open, as this device settles at 13.5 s.
  run.runFor(test::kFirstFrame + 2);
  run.app->shell._init_();
  // The early call must not be marked as done, or the gate's own call would be turned away and the
  // start-up would never initialise.
  EXPECT_FALSE(run.app->shell.Global_alreadyCalled["_init_"]);
  run.runFor(20);
  ASSERT_TRUE(run.initAt);
  EXPECT_NEAR(run.sinceStart(*run.initAt), 19.5, kTolerance);
  // Copied before the second call, so that a key made anew would differ from it.
  const auto key = run.app->shell.Global_EncryptionKey;
  ASSERT_TRUE(key);
  // A repeated call must neither replace the key nor start the playlist again, which would push
  // the progress past 27.
  run.app->shell._init_();
  run.runFor(2);
  EXPECT_EQ(run.app->shell.Global_EncryptionKey, key);
  EXPECT_EQ(run.app->shell.Global_LoadingProgress, 27) << "one playlist start-up";
}

// With the auto-start permission held, _init_ turns start on boot and on wake-up on.
TEST(StartupPermissions, InitTurnsAutoStartOnWhenThePermissionIsHeld) {
  StartupRig run;
  // The default device initialises at the first poll, 1 s after the start-up frame, so 1.1 s is
  // just past it.
  run.runFor(test::kFirstFrame + 1.1);
  auto& u = run.app->upkeep;
  // The result must show in three places: the app's own status, the start-on-boot setting and the
  // registration for waking up.
  EXPECT_EQ(u.Global_autoStartHabilitado_status, Global_autoStartHabilitado_status_HABILITADO);
  EXPECT_EQ(run.world.backend->device.app().startOnBoot(), true);
  EXPECT_EQ(run.world.backend->device.appState().registered(), true);
}

}  // namespace
}  // namespace krw
