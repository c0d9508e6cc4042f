/*
 * Runs the player's start-up as a fixed sequence of steps on one Shell, from device facts through
 * permissions, timers and display to the hand-over to start_the_engines. The steps pass results on
 * through shared Global_ fields, so a step may only move if everything it reads is still filled
 * before it. Much of the work outlives the sequence: repeating timers, listeners and error hooks
 * registered here keep calling into the app's parts. On one family of devices the hand-over waits
 * for a chain of orientation changes.
 */
#include <nlohmann/json.hpp>

#include "engine/Engine.h"
#include "platform/device/AppExtension.h"
#include "platform/device/AppStateService.h"
#include "platform/device/CrashReports.h"
#include "platform/device/PackageInfo.h"
#include "platform/device/Permissions.h"
#include "platform/device/RestartService.h"
#include "platform/display/Stage.h"
#include "platform/media/MediaPlayerView.h"
#include "players/Players.h"
#include "playlist/Playlist.h"
#include "shell/DateText.h"
#include "shell/PlayerApp.h"
#include "shell/SharedHelpers.h"
#include "shell/Shell.h"
#include "store/Store.h"
#include "upkeep/ResumePoint.h"
#include "upkeep/Upkeep.h"
#include "web/Web.h"

namespace krw {

namespace {
constexpr const char* kAutoRestartMarker = "autorestart";
// In milliseconds, whereas the two constants below are in seconds, as repeatCall takes them.
constexpr int64_t kIdleDeadlineMs = 15 * 60 * 1000;
constexpr double kTimezoneRefreshSeconds = 60 * 31;
constexpr double kExceptionLogUploadSeconds = 350;

// The six orientation changes of the delayed device family: delay before each, then the text.
struct OrientationStep {
  double delay;
  const char* orientation;
};
// Each delay counts from the step before. The six add up to 22 s, and with the last delay the
// engines start after 26 s.
constexpr OrientationStep kDelayedStartChain[] = {{2, "upside_down"}, {2, "default"},     {6, "upside_down"},
                                                  {2, "default"},     {6, "upside_down"}, {4, "default"}};
constexpr double kDelayedStartLastDelay = 4;
}  // namespace

// Some dependencies in this order: bootSwitchesAndDeviceFacts sets isDebug and the device record
// for later steps, bootVersions gives bootTables its version tag, the media player detection is
// read by bootPeriodicTasks, and bootStoragePermission must settle Global_temPermissoesNormais
// before the restart marker and resume point are looked for.
void Shell::bootScript() {
  bootSwitchesAndDeviceFacts();
  bootExactAlarmPermission();
  bootVersions();
  if (isDebug) Global_currentBGColor = 0xF00606;
  bootTables();
  bootTracing();
  bootCrashReports();
  bootDownloadQueues();
  bootStorageAndMediaPlayerDetection();
  bootFirstItemTrigger();
  bootDisplayLayers();
  bootFailureWatch();
  bootPeriodicTasks();
  bootForcedTimelineStart();
  bootClockAndSystemFacts();
  bootWebViewCapabilities();
  bootDisplay();
  bootListeners();
  bootStoragePermission();
  bootPermissionsRestartAndResumePoint();
  bootHandOver();
}

void Shell::bootSwitchesAndDeviceFacts() {
  auto& p = app_.platform;
  app_.web.Global_webview = &p.webView;
  app_.web.Global_podeIniciarWebview = true;
  Global_wasAutoStarted = launchedBySystem(p.app.launchReason());
  Global_AndroidInfo = p.app.deviceRecord();
  isDebug = FORCE_DEBUG || app_.settings.debugBuild;
  if (isDebug && Global_AndroidInfo) {
    const auto& d = *Global_AndroidInfo;
    const nlohmann::json record{{"os", {{"version", d.osVersion}, {"sdk", d.sdkLevel}}},
                                {"manufacturer", d.manufacturer},
                                {"model", d.model},
                                {"brand", d.brand},
                                {"product", d.product}};
    debugConsole(record.dump(4));
  }
  Global_supportRestart = p.restart.available();
  Global_supportStartOnWakeUp = p.appState.supported();
  Global_OSVersion = "0";
  Global_eAndroid12 = androidAtLeast("12.0");
  Global_eAndroid13 = androidAtLeast("13.0");
  Global_eAndroid14 = androidAtLeast("14.0");
}

void Shell::bootExactAlarmPermission() {
  auto& permissions = app_.platform.permissions;
  if (!permissions.supported() || Global_eAndroid14) return;
  // Ten is a number of waitForExactAlarmPermission calls, not a time. It is set before the
  // request, so that an answer that comes at once is not overwritten.
  Global_PermissionAlarmExact_waiting = 10;
  permissions.setListener([this](const PermissionEvent& answer) {
    // The listener hears answers for other permissions too; they must not end this wait.
    if (answer.permission != kPermissionScheduleExactAlarm) return;
    Global_PermissionAlarmExact = answer.status == PermissionStatus::Authorised;
    Global_PermissionAlarmExact_waiting = 0;
  });
  permissions.declare({kPermissionScheduleExactAlarm});
  // A request that cannot be made gets no answer: the alarm set-up need not wait for one.
  if (!permissions.request(kPermissionScheduleExactAlarm)) Global_PermissionAlarmExact_waiting = 0;
}

// Each call that returns true uses up one of the waits: without an answer ten calls say "wait" and
// the eleventh lets the caller go on. An answer sets the count to 0 and ends the waiting early.
bool Shell::waitForExactAlarmPermission() {
  if (Global_PermissionAlarmExact_waiting <= 0) return false;
  --Global_PermissionAlarmExact_waiting;
  return true;
}

void Shell::bootVersions() {
  auto& package = app_.platform.package;
  Global_Version = package.applicationVersion();
  Global_AppID = package.applicationId();
  Global_App_runtimeVersion = package.runtimeVersion();
  Global_VersionToURL = versionTag(Global_Version);
  app_.platform.stage.setFrameRate(app_.players.Global_normalFramerate);
}

void Shell::bootTables() {
  hostGroups.buildBuiltIn(Global_VersionToURL);
  // The configured server comes second because it overrides the hosts that the built-in tables
  // have just set.
  if (app_.settings.server) hostGroups.overrideAllHosts(*app_.settings.server);
}

void Shell::bootTracing() {
  Global_myTrace_Enabled = isDebug || Global_DebugLevel == 5 || Global_TelemetriaLocal;
  _check_GlobalTelemetry();
}

// One pending report after the other, each purged once it is in the exception log, so that no
// crash is lost.
static void savePendingCrashReports(Shell& shell, CrashReports& crashes) {
  // No pending report ends the chain of calls.
  const auto pending = crashes.pendingReport();
  if (!pending) return;
  shell.myTrace(kTraceError, "PENDING EXCEPTIONS!");
  shell.myTrace(kTraceError, localDateText(pending->timestampMs));
  shell.myTrace(kTraceError, pending->name);
  shell.myTrace(kTraceError, pending->reason);
  shell.myTrace(kTraceError, pending->report);
  // The purge waits for the save's callback. Purging earlier could lose the report if the save did
  // not finish, and asking for the next one earlier would return this same report again.
  shell.exceptionLog.salvarLogException({pending->name, pending->reason, pending->report, pending->timestampMs},
                                        [&shell, &crashes] {
                                          crashes.purgePending();
                                          savePendingCrashReports(shell, crashes);
                                        });
}

void Shell::bootCrashReports() {
  auto& crashes = app_.platform.crashReports;
  if (!crashes.supported()) {
    // Without the crash service, uncaught loop errors go to the app's own handler; with it, they
    // are traced and recorded by the service instead.
    app_.platform.loop.setErrorHook([this](const std::string& error) { app_.upkeep.globalErrorHandler(error); });
    return;
  }
  myTrace(kTraceInfo, "crash reports", crashes.version());
  savePendingCrashReports(*this, crashes);
  crashes.installHandler();
  // The service keeps the loop's uncaught exceptions too, for the exception log of the next start.
  app_.platform.loop.setErrorHook([this, &crashes](const std::string& error) {
    myTrace(kTraceError, "Exception (kept by the crash reports): " + error);
    crashes.recordUncaught(error);
  });
}

void Shell::bootStorageAndMediaPlayerDetection() {
  auto& p = app_.platform;
  app_.upkeep.whenIdle([this] { app_.store.cacheAccess.limparCacheAccess(); });
  app_.upkeep.whenIdle([this] { app_.store.cacheAccess.salvarCacheAccess(); });
  app_.playlist.Global_ultima_vez_chamado_carregarXMLPrincipalInterval = p.clock.wallMs();

  app_.store.chooseStorageRoot(androidAtLeast("10.0"), IS_CORPORATIVO);
  app_.store.entertainment.finishInterruptedInstall();
  const auto& device = Global_AndroidInfo;
  // True when the marker text is in the OS description or the model, or when the named
  // manufacturer's device runs Android 8.1 or later. The device record may be absent, so it is
  // tested before its fields are read. bootPeriodicTasks turns the result into
  // Global_MediaPlayer_recriarOnPlay.
  mediaPlayerRecreateDetected_ = text_exists_in(p.app.systemFacts().osDescription, "MXQ") ||
                                 (device && ((androidAtLeast("8.1") && device->manufacturer == "Allwinner") ||
                                             text_exists_in(device->model, "MXQ")));

  p.stage.setPointerHidden(true);
}

void Shell::bootPeriodicTasks() {
  auto& p = app_.platform;
  auto& upkeep = app_.upkeep;
  // timeoutMs takes milliseconds and fires once, so the online command is released 30 s from here;
  // repeatCall takes seconds.
  upkeep.Global_podeGetOnlineCommand_TimeOut =
      p.timers.timeoutMs(30000, [&upkeep] { upkeep.Global_podeGetOnlineCommand = true; });
  upkeep.check_if_is_have_connection_internet();
  upkeep.Global_enviarLogPlayerOnlineCommand_delayedCall =
      p.timers.repeatCall(60, [&upkeep] { upkeep.enviarLogPlayerOnlineCommand(); });
  upkeep.Global_enviarLogException_delayedCall =
      p.timers.repeatCall(kExceptionLogUploadSeconds, [this] { exceptionLog.enviarLogException(); });
  app_.engine.Global_trace_segundos_timeline_playing_delayedCall =
      p.timers.repeatCall(30, [this] { app_.engine.trace_segundos_timeline_playing(); });
  app_.engine.check_if_isAmazon();
  app_.engine.scheduleLoaderSweep();

  auto& players = app_.players;
  // Decided outside the support test below, which uses it to choose whether the video field starts
  // as a placeholder.
  players.Global_MediaPlayer_recriarOnPlay = Global_isAmazon || mediaPlayerRecreateDetected_;
  if (p.mediaPlayer.supported()) {
    players.Global_MediaPlayerVideoDisponivel = true;
    if (players.Global_MediaPlayer_recriarOnPlay) players.Global_MediaPlayerVideo = MediaPlayerVideoField::Placeholder;
    players.Global_videoPlayerDecoder = Global_videoPlayerDecoder_NATIVE;
  }
  // The deadline is in milliseconds on the monotonic clock, so setting the wall clock does not
  // move it. A reading of 5,000,000 us gives 5,000 + 900,000 = 905,000.
  upkeep.Global_IDLE_Timer = p.clock.monoUs() / 1000 + kIdleDeadlineMs;
  upkeep.GarbageCollection();
  upkeep.Memory_SubXML_ClearByAccess();
  app_.store.startActivityHeartbeat();
}

void Shell::bootClockAndSystemFacts() {
  auto& p = app_.platform;
  auto& upkeep = app_.upkeep;
  upkeep._checkTimeIsUpdated();
  upkeep.Global_traceApp_delayedCall = p.timers.repeatCall(1, [&upkeep] { upkeep.traceApp(); });
  if (p.app.networkInfoSupported()) upkeep.NetworkInterfaceUI();
  upkeep.update_all_TimezoneInfos();
  upkeep.Global_update_all_TimezoneInfos_delayedCall =
      p.timers.repeatCall(kTimezoneRefreshSeconds, [&upkeep] { upkeep.update_all_TimezoneInfos(); });
  upkeep.Global_SystemInfo.os_arc = upkeep.SystemInfo_Get_OS_ARC();
  upkeep.Global_SystemInfo.usuario_atual = upkeep.SystemInfo_currentOSUser();
}

void Shell::bootWebViewCapabilities() {
  // Each test only when the one before held.
  auto& web = app_.web;
  // Android 4.4.2 passes the first test only; Android 9 passes all but the last.
  web.Global_canUse_Webview = androidAtLeast("4.4.0");
  web.Global_canUse_VideoInWebview = web.Global_canUse_Webview && androidAtLeast("4.4.3");
  Global_Android5_ou_superior = web.Global_canUse_VideoInWebview && androidAtLeast("5.0.0");
  Global_Android11_ou_superior = Global_Android5_ou_superior && androidAtLeast("11.0.0");
}

void Shell::bootDisplay() {
  auto& p = app_.platform;
  auto& upkeep = app_.upkeep;
  // The stage never scales its content and is aligned top-left.
  p.app.setImmersiveMode(true, true);
  const auto metrics = p.app.displayMetrics();
  // The first size that is not 0 wins: metric 0, stage 1280 and screen 1920 give 1280.
  const auto pick = [](int metric, int stage, int screen) {
    return metric != 0 ? metric : stage != 0 ? stage : screen;
  };
  upkeep.Global_FullScreen_width = pick(metrics.widthPx, p.stage.width(), p.stage.screenWidth());
  upkeep.Global_FullScreen_height = pick(metrics.heightPx, p.stage.height(), p.stage.screenHeight());
  const double height = upkeep.get_screen_height();
  // The scale for sizes on the boot screen, such as the status line's font. A 1920x1080 screen
  // gives 1000 / 1080 = 0.926. A portrait 1080x1920 screen gives 1.646, halved below to 0.823,
  // since its height would make texts too large for its width.
  Global_proporcaoStage = height * (1000.0 / 1080.0) / 1080.0;
  if (upkeep.get_screen_width() < upkeep.get_screen_height()) Global_proporcaoStage /= 2;
  if (isDebug) {
    myTrace(kTraceDebug, "density", metrics.density, "height", metrics.heightPx, "width", metrics.widthPx, "dpiX",
            metrics.dpiX, "dpiY", metrics.dpiY);
  }
}

void Shell::bootListeners() {
  app_.upkeep.listenForScreenChanges();
  auto& extension = app_.platform.app;
  extension.setKeepAwake(true);
  extension.setStateListener([this](const AppStateEvent& event) { stateEventHandler(event); });
  extension.setErrorListener([this](const std::string& text) { Application_service_ErrorEvent(text); });
  listenForKeysAndClicks();
}

void Shell::bootStoragePermission() {
  auto& permissions = app_.platform.permissions;
  // From Android 10 on the storage permission is not asked about at all. Otherwise the flag is not
  // set here, and work that needs storage, such as loading the logo, waits for it.
  if (androidAtLeast("10.0") || permissions.storageGranted()) {
    Global_temPermissoesNormais = true;
    return;
  }
  Global_permissionFile_Active = true;
  permissions.setStorageListener([this](PermissionStatus status) { onPermissionBack(status); });
}

void Shell::bootPermissionsRestartAndResumePoint() {
  auto& files = app_.store.files;
  Global_alreadyCalled["_init_"] = false;
  Global_autoRestarted = false;
  Global_temPermissoesEspeciais = checkPermissionAutoStart();
  Global_temPermissoesEspeciaisAccessibility = checkPermissionAccessibility();
  Global_temPermissoes =
      Global_temPermissoesNormais && Global_temPermissoesEspeciais && Global_temPermissoesEspeciaisAccessibility;

  // The marker is used up only when all permissions are there; until then it stays for a later
  // start. It is deleted so that the next ordinary start does not count as an automatic restart.
  // Global_autoRestarted also makes updateBGColor ignore new colours.
  if (Global_temPermissoes && files.existeArquivo(kAutoRestartMarker)) {
    files.apagarArquivo(kAutoRestartMarker);
    Global_autoRestarted = true;
    app_.upkeep.setStatusSaved("re-carregando-app");
  }
  // Storage access alone is enough here. A resume file that cannot be parsed leaves the playlist
  // and the saved indexes as they are.
  if (Global_temPermissoesNormais && files.existeArquivo(kResumePointFile)) {
    if (const auto resume = parseResumePoint(files.lerArquivo(kResumePointFile))) {
      app_.playlist.Global_XMLPrincipal_UIDList = resume->uidList;
      app_.engine.Global_XMLPrincipal_addDinamicItem_savedIndex = resume->savedIndex;
      app_.engine.Global_XMLPrincipal_addDinamicItem_savedIndexSubItem = resume->savedIndexSubItem;
    }
  }
  // Unsupported only when all three hold: Global_isAmazon, Android 11 or later, and no auto-start
  // permission.
  Global_autoStartSupported = !(Global_isAmazon && Global_Android11_ou_superior && !Global_temPermissoesEspeciais);
}

void Shell::bootHandOver() {
  auto& upkeep = app_.upkeep;
  // Only a portrait screen of the named manufacturer takes the delayed path, and one model is
  // exempt. Without a device record the start is immediate.
  const bool delayedFamily = Global_AndroidInfo && Global_AndroidInfo->manufacturer == "Proeletronic" &&
                             Global_AndroidInfo->model != "PROSK-1000" &&
                             upkeep.get_screen_height() > upkeep.get_screen_width();
  if (!delayedFamily) {
    start_the_engines();
    return;
  }
  Global_delayed_start_the_engines = true;
  orientationChain(0);
}

// Each timer arms the next one when it fires, so the changes never overlap. The step equal to the
// table's length changes nothing and only waits before the engines start.
void Shell::orientationChain(size_t step) {
  auto& timers = app_.platform.timers;
  if (step == std::size(kDelayedStartChain)) {
    timers.delayedCall(kDelayedStartLastDelay, [this] { start_the_engines(); });
    return;
  }
  timers.delayedCall(kDelayedStartChain[step].delay, [this, step] {
    app_.upkeep.changeOrientation(kDelayedStartChain[step].orientation, "air");
    orientationChain(step + 1);
  });
}

}  // namespace krw
