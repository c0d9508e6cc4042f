#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/device/AppExtension.h"
#include "platform/device/Permissions.h"
#include "platform/loop/Timers.h"
#include "platform/net/UrlCoding.h"
#include "shell/ClosingFlag.h"
#include "shell/ErrorReport.h"
#include "shell/ExceptionLog.h"
#include "shell/HostGroups.h"
#include "shell/MessageTable.h"
#include "shell/ResourceUrls.h"
#include "shell/SettingConstants.h"
#include "shell/ShellContext.h"
#include "shell/TraceRedactor.h"
#include "shell/TraceText.h"

namespace krw {

class PlayerApp;
class BitmapNode;
class ContainerNode;
class LoaderQueue;
class RectNode;
class TextNode;

// Boot-screen records.
struct BootLogo {
  bool loaded = false;
  std::string posicao = "centro";
  std::string posicao_em_fila;
  std::shared_ptr<BitmapNode> loader;  // the loaded picture, in layer "10"
  std::optional<bool> disposed;
};
struct BootStatusLine {
  bool loaded = false;
  std::string posicao = "centro";
  std::string posicao_em_fila;
  bool visible = false;
  std::string texto;
};

// Subsystem 1, the application shell: build switches, versions, device facts, permissions and
// application state, the closing flag, trace and telemetry, the device key, the boot-screen
// records, host groups and messages, and the start-up script that gives every field of the
// player its run-time start value.
class Shell {
 public:
  explicit Shell(PlayerApp& app);
  ~Shell();
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  // ---- build switches
  bool FORCE_DEBUG = false;
  bool IS_CORPORATIVO = true;
  bool Global_isAndroid;  // false in the desktop edition
  bool isDebug = false;

  static constexpr int DOUBLE_CLICK_SPEED = 300;  // ms within which a second right click counts

  // ---- versions
  std::string Global_Version;
  std::string Global_AppID;
  std::string Global_App_runtimeVersion;
  const std::string& versionToUrl() const { return Global_VersionToURL; }

  // ---- settings the main playlist can change that the shell applies
  int Global_connectViaSSL = 0;
  // The mode that guards destructive actions against replies over plain http: the stored
  // configuration's from start-up, each applied list's from then on. Requests themselves stay
  // on http until a list's settings set Global_connectViaSSL.
  int Global_connectViaSSL_guard = 0;
  int Global_appWorkingMode_status = Global_appWorkingMode_status_NORMAL;
  uint32_t Global_currentTextColor = 0xFFFFFF;
  uint32_t Global_currentBGColor = 0x000000;  // 0xF00606 in a debug run
  double Global_currentBGColorOpacity = 1;
  double bootBackgroundOpacity() const { return Global_currentBGInicialOpacity; }

  // ---- platform and device facts
  bool Global_wasAutoStarted = false;
  std::optional<DeviceRecord> Global_AndroidInfo;
  bool Global_supportRestart = false;
  bool Global_supportStartOnWakeUp = false;
  const std::string& osVersion() const { return Global_OSVersion; }
  bool Global_eAndroid12 = false;
  bool android14() const { return Global_eAndroid14; }
  bool Global_Android5_ou_superior = false;
  bool android11OrLater() const { return Global_Android11_ou_superior; }
  bool Global_isAmazon = false;
  bool Global_PackageManager_canRequestApplicationInstalls = false;
  std::string Global_PackageManager_installerOrigin;
  bool Global_nodependencies = false;
  double Global_proporcaoStage = 1;  // boot-screen text scale

  // ---- permissions and application state
  bool Global_temPermissoes = false;
  bool normalPermissions() const { return Global_temPermissoesNormais; }
  bool Global_temPermissoesEspeciais = false;
  bool Global_temPermissoesEspeciaisAccessibility = false;
  bool Global_PermissionAlarmExact = false;
  int Global_PermissionAlarmExact_waiting = 0;
  bool Global_checkPermissionAutoStart = false;
  bool ignoreActiveteDesativateEvent = false;
  bool Global_appIraFecharNoWayBack = false;
  bool Global_aguardandoPermissoesAutoStartAndroid11 = false;
  bool lockedIdle() const { return Global_isLocked; }
  bool Global_isForeground = true;
  std::map<std::string, bool> Global_alreadyCalled{{"_init_", false}};
  bool Global_autoRestarted = false;
  bool Global_autoStartSupported = false;
  bool permissionFileActive() const { return Global_permissionFile_Active; }

  // ---- start-up and closing
  ClosingFlag Global_appIraFechar;
  bool Global_engines_started = false;
  bool enginesStartDelayed() const { return Global_delayed_start_the_engines; }
  int Global_LoadingProgress = 0;
  int Download_Queue_video_i_internal_count_in_queue = 0;

  // ---- trace and telemetry
  int Global_DebugLevel = 4;
  bool Global_myTrace_Enabled = false;
  bool telemetryInFile() const { return Global_telemetryInFileEnabled; }
  const std::string& telemetryFile() const { return Global_telemetryInFile_File; }

  // ---- device key
  std::optional<std::string> Global_EncryptionKey;

  // ---- boot screen
  BootLogo Global_Logo;
  BootStatusLine Global_TextoCarregando;

  // ---- display layers, bottom to top "0", "1", "2", "3", "00", "10"; "00" and "10" become
  // null when playback starts
  std::map<std::string, std::shared_ptr<ContainerNode>> Global_Containers;

  // ---- download queues "main", "video", "imagem", "gif" and the player's own byte counters
  struct DownloadProgress {
    double bytesLoaded = 0;
    double bytesTotal = 0;
  };
  std::map<std::string, std::shared_ptr<LoaderQueue>> Download_Queue;
  std::map<std::string, DownloadProgress> Download_Progress;

  // ---- start-up tasks
  Delay interval_checkNumSubXMLsCarregados;  // the first-item trigger
  int firstItemChecks() const { return count_interval_checkNumSubXMLsCarregados; }
  const Delay& forcedTimelinePlay() const { return interval_forceTimelinePlay; }
  Delay Global_FalhasLoaders_Interval_delayedCall;  // the boot-screen failure watch

  // ---- host groups, resource locators, messages
  HostGroups hostGroups;
  ResourceUrls resourceUrls;
  MessageTable Global_Locale;

  // ---- exception log and error report
  ExceptionLog exceptionLog;
  ErrorReport errorReport;

  // ---- what the other subsystems ask of the shell
  // Global_appIraFechar: the run is ending, nothing new is started.
  bool closing() const { return Global_appIraFechar; }
  // Files may be written: not closing, and the permissions settled (Global_temPermissoes).
  bool mayWriteFiles() const { return !closing() && Global_temPermissoes; }
  // The base URL of the group's current host; a failed request moves the group to its next host.
  std::string hostUrl(const std::string& group, bool withSlash = true) {
    return hostGroups.getURLPath(group, false, withSlash);
  }
  void hostFailed(const std::string& group) { hostGroups.getURLPath(group, true); }
  // A media resource's URL on its current host, and how its request went (a failure moves it on).
  std::string resourceUrl(const std::string& resource) { return resourceUrls.getURL(resource); }
  void resourceAnswered(const std::string& resource, bool ok) { resourceUrls.updateURLStatus(resource, ok); }
  // Global_Locale, the table of the player's own texts.
  const MessageTable& messages() const { return Global_Locale; }
  // The download queue of that key ("main", "video", "imagem", "gif"); none for another key.
  LoaderQueue* downloadQueue(const std::string& queue) const {
    const auto it = Download_Queue.find(queue);
    return it == Download_Queue.end() ? nullptr : it->second.get();
  }
  // Download_Progress, the byte counters of one queue (added at first use), and of all four.
  DownloadProgress& downloadProgress(const std::string& queue) { return Download_Progress[queue]; }
  const std::map<std::string, DownloadProgress>& downloadProgressByQueue() const { return Download_Progress; }
  // Download_Queue_video_i_internal_count_in_queue, the video downloads open: one more, one
  // less (never below 0), or none once the queue is done.
  void videoDownloadOpened() { ++Download_Queue_video_i_internal_count_in_queue; }
  void videoDownloadClosed();
  void videoDownloadsDone() { Download_Queue_video_i_internal_count_in_queue = 0; }
  bool videoDownloading() const { return Download_Queue_video_i_internal_count_in_queue > 0; }
  // Global_appIraFechar for good (Global_appIraFecharNoWayBack): a restart under way.
  void closeForGood() {
    Global_appIraFecharNoWayBack = true;
    Global_appIraFechar = true;  // for good: no 30 s clearing here
  }
  // The exact-alarm permission may still be answered (Global_PermissionAlarmExact_waiting): true
  // while it may, each call spending one of the waits.
  bool waitForExactAlarmPermission();
  // Exact alarms allowed by the permission and the system version.
  bool exactAlarmsPermitted() const { return Global_PermissionAlarmExact && !Global_eAndroid12; }
  // ignoreActiveteDesativateEvent: the activation events an alarm's launch causes are ignored
  // for that long, or heeded again at once.
  void ignoreActivationEventsFor(double seconds);
  void heedActivationEvents() { ignoreActiveteDesativateEvent = false; }
  // The boot screen placed again on a screen that changed its size: logo, status line and fill.
  void placeBootScreenAgain();
  void repaintBackground();

  // ---- the start-up script (first display frame)
  void bootScript();

  // ---- trace
  template <class... V>
  void myTrace(int level, const V&... values) {
    if (!traces(level)) return;  // nothing is formatted for a line that goes nowhere
    writeTrace(level, traceValues(values...));
  }
  template <class... V>
  void myTrace(std::string_view level, const V&... values) {
    myTrace(traceLevelOf(level), values...);
  }
  // Whether a line of that level is written anywhere: to the console (errors always, the other
  // levels up to consoleTraceLevel), or everywhere once tracing is on and the level is selected.
  bool traces(int level) const { return tracingSelects(level) || consoleSelects(level); }
  // Lines of debug (2) or info (3) level up to this one reach the console while tracing is off.
  int consoleTraceLevel = kTraceError;
  void _check_GlobalTelemetry();
  void _write_GlobalTelemetry(const std::string& text);
  void _close_GlobalTelemetry();
  TraceRedactor traceRedactor;
  // Where trace lines go besides the telemetry file: the platform's log output.
  std::function<void(const std::string& line)> traceConsole;

  // ---- the guard against destructive actions ordered over plain http
  // True, with an error trace line naming what, when a reply that came from replyUrl over
  // anything but https would order a destructive action while the guard asks for a secured server.
  bool refusedOverPlainHttp(const std::string& replyUrl, const std::string& what);

  // ---- device key and closing flags
  std::string gerarEncryptionKey();
  void set_AppVaiReiniciar(bool value, bool autoClear = true);
  void set_AppVaiFechar(bool value = true, double seconds = 5, bool cancelPrevious = false);

  // ---- edition facts of this build
  bool isAndroid_App() const { return Global_isAndroid && !isWatchdog; }

  // ---- Android version tests: false for every reference without a device record
  bool androidAtLeast(const std::string& reference);

  // ---- the permission flow and the one-time initialisation
  bool checkPermissionAutoStart();
  bool checkPermissionAccessibility() { return true; }
  void requestPermissionAutoStart();
  void requestForNormalPermissions();
  void onPermissionBack(PermissionStatus status);
  void _clear_Global_permissionFile();
  int verificarAutoStartRequest();
  void salvarAutoStartRequest(int count = 0);
  void start_the_engines();
  void _init_();

  // ---- application-state and extension-error events, keys and clicks
  void stateEventHandler(const AppStateEvent& event);
  void Application_service_ErrorEvent(const std::string& text);
  void listenForKeysAndClicks();
  void handleKeyDown(int key);
  void handleClick();
  void oneClick();
  void twoClicks();

  // ---- boot screen
  void carregarLogoInicial(bool show = false);
  void setPosicaoLogoInicial(const std::string& position = "centro");
  void mostrarLogoInicial();
  void descarregarLogoInicial();
  void carregarTextoGlobal();
  void mostrarTextoGlobal(const std::string& text = "", bool force = false);
  void ocultarTextoGlobal();
  void reajustarPosicaoTextoGlobal();
  void descarregarTextoGlobal();
  void mostrarTextoCarregando_comPercentagem(int percent);
  void verificar_Global_FalhasLoaders();
  void updateBGColor(uint32_t colour, double opacity = 1);
  void _setBGColor_and_Opacity(uint32_t colour, double opacity = 1);
  void updateBGInicialOpacity(double opacity = 1);
  void updateTextColor(uint32_t colour);
  void descarregarTodosTextos();

 private:
  void writeTrace(int level, const std::string& values);
  bool tracingSelects(int level) const { return Global_myTrace_Enabled && traceSelects(Global_DebugLevel, level); }
  bool consoleSelects(int level) const {
    return (level != kTraceDebug && level != kTraceInfo) || level <= consoleTraceLevel;
  }
  // The runtime's debug output: only a debug build shows it.
  void debugConsole(const std::string& line);
  ShellContext context();
  void openTelemetryFile();

  // Start-up script steps, in order.
  void bootSwitchesAndDeviceFacts();
  void bootExactAlarmPermission();
  void bootVersions();
  void bootTables();
  void bootTracing();
  void bootCrashReports();
  void bootStorageAndMediaPlayerDetection();
  void bootPeriodicTasks();
  void bootClockAndSystemFacts();
  void bootWebViewCapabilities();
  void bootDisplay();
  void bootListeners();
  void bootStoragePermission();
  void bootPermissionsRestartAndResumePoint();
  void bootHandOver();
  void orientationChain(size_t step);
  void bootDownloadQueues();
  void bootFirstItemTrigger();
  void bootDisplayLayers();
  void bootFailureWatch();
  void bootForcedTimelineStart();

  // The start-up tasks.
  void _checkNumSubXMLsCarregados();
  void _carregarWebviewInicial();
  void _forceTimelinePlay();

  // Steps of the application-state handling.
  void onBackground(bool lock);
  void onActivate();
  void enterLockedIdle();

  // Steps of the permission flow.
  void permissionsAutoStartNotSupported();
  void permissionsSettledAtEntry();
  void permissionsMissing();
  void afterStoragePermission(int requests, bool autoStartTextShown);
  void askAutoStartPermission(int requests);
  void afterAutoStartScreen(int requests);
  void settleAutoStartRequest(const char* why);
  void _init_work();
  void applyStoredBootColours();

  // Boot-screen parts.
  void startLogoLoad(bool show);
  bool bootScreenBuilt() const;

  // Only the subsystem's own code reads and writes these.
  bool isWatchdog = false;
  bool Global_eAndroid13 = false;
  bool Global_MANAGE_OVERLAY_PERMISSION = true;
  bool userApertouBotaoHOME = false;
  Delay Global_timeout_fecharApp;  // the one pending exit
  bool Global_TelemetriaLocal = false;
  bool Global_telemetryInFile_Stream_OPEN = false;
  Delay mouseTimeout;  // the pending single click
  std::string Global_VersionToURL;
  double Global_currentBGInicialOpacity = 1;
  std::string Global_OSVersion = "0";  // "0": not read yet
  bool Global_eAndroid14 = false;
  bool Global_Android11_ou_superior = false;
  bool Global_temPermissoesNormais = false;
  bool Global_isLocked = false;
  bool Global_permissionFile_Active = false;
  bool Global_delayed_start_the_engines = false;
  bool Global_telemetryInFileEnabled = false;
  std::string Global_telemetryInFile_File;  // relative to the storage root
  int count_interval_checkNumSubXMLsCarregados = 0;
  Delay interval_forceTimelinePlay;

  PlayerApp& app_;
  Delay telemetryCheck_;
  std::string telemetryPath_;  // absolute path of the open telemetry file
  int64_t exitDueUs_ = 0;      // when the pending exit in Global_timeout_fecharApp fires
  bool mediaPlayerRecreateDetected_ = false;

  // Permission flow and boot screen.
  Delay permissionPoll_;                // the 500 ms and 1 s waits of the permission flow
  Delay autoStartAnswerWait_;           // how long a request of the auto-start screen may go unanswered
  bool autoStartScreenOpened_ = false;  // the system screen was asked for and may answer
  Delay logoWait_;                      // the logo load waiting for the storage permission
  std::shared_ptr<TextNode> statusLine_;
  std::shared_ptr<RectNode> background_;  // the one fill of layer "00"

  // Application state, keys and clicks.
  Delay lockedAlive_;  // the keep-alive line of the locked idle state
  uint64_t keyListener_ = 0;
  uint64_t clickListener_ = 0;
};

}  // namespace krw
