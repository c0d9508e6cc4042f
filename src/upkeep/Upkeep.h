#pragma once
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "platform/codec/Json.h"
#include "platform/device/AppExtension.h"
#include "platform/loop/Timers.h"
#include "platform/media/NativeView.h"
#include "platform/net/Http.h"
#include "platform/net/UrlCoding.h"
#include "playlist/ControlRequest.h"
#include "shell/SettingConstants.h"

namespace krw {

class PlayerApp;
struct ArgbImage;

// Device facts sent with the playlist requests.
struct SystemInfo {
  struct Network {
    std::string nome;
    std::string mac;
  } network;
  std::string os_arc = "x86";
  std::string usuario_atual;
  struct Space {
    int64_t usado = 0;
    int64_t livre = 0;
  } espaco;
};

enum class AlarmRegistration { None = -1, Underway = 0, Registered = 1 };

// The bookkeeping of one exact alarm: it is moved forward by its reset timer before it falls due.
struct AlarmRecord {
  int id = 0;
  std::string uid;
  int seconds = 0;
  bool exact = true;
  bool running = false;  // the system alarm is set
  Delay delayedCall;     // the reset timer
};

// "kq.androidapp.alarm" and the alarm's number.
std::string alarmUid(int id);
// The alarm that launches the player again once the user of a screensaver device has gone.
inline constexpr int kScreensaverAlarm = 5;

// Subsystem 7, remote management and device upkeep: the status word, connectivity and clock,
// restart and exit, alarms, the idle queue, device facts and screen geometry.
class Upkeep {
 public:
  explicit Upkeep(PlayerApp& app);
  ~Upkeep();
  Upkeep(const Upkeep&) = delete;
  Upkeep& operator=(const Upkeep&) = delete;

  // ---- status word
  std::string Global_Status = "carregando-app";
  std::string Global_Status_antigo = "carregando-app";
  // The status word the server reads with the next report.
  void setStatus(const std::string& word) { Global_Status = word; }
  // The word, saved too (Global_Status_antigo), so that a restore finds it.
  void setStatusSaved(const std::string& word) { Global_Status = Global_Status_antigo = word; }
  // The saved word (Global_Status_antigo) comes back while the status is still `word`.
  void restoreStatusFrom(const std::string& word) {
    if (Global_Status == word) Global_Status = Global_Status_antigo;
  }

  // ---- restart and exit
  bool Global_appIraReiniciar = false;
  bool Global_restartAppInTransition = false;
  bool scheduledRestartFired() const { return Global_AutoRestart_At_After_Fired; }
  bool extensionsDisposed() const { return Global_disposeANEs_alreadyDisposed; }
  bool unpairingStarted() const { return Global_started_desvincularTV; }
  int Global_restartsAttempts = 0;
  double Global_autoReiniciar_tempo = 0;  // hours below 15, else minutes; 0: no periodic restart
  const std::string& scheduledRestartSetting() const { return Global_AutoRestart_At_After_CurrentValue; }
  std::optional<std::string> Global_AutoRestart_At_After_AT;     // "HH:MM", or "1": after an uptime only
  std::optional<std::string> Global_AutoRestart_At_After_AFTER;  // seconds of uptime, as decimal text

  // ---- device settings
  int Global_autoMonitor_status = Global_autoMonitor_status_HABILITADO;
  std::optional<int> Global_autoStartHabilitado_status;  // none: not yet determined
  const std::optional<int>& startOnBootStatus() const { return Global_startOnBootHabilitado_status; }
  const std::optional<int>& startOnWakeUpStatus() const { return Global_startOnWakeUpHabilitado_status; }

  // ---- connectivity, clock and reports
  bool Global_isOnline = false;
  bool onlineBlocked() const { return Global_isOnlineBlocked; }
  bool Global_isTimeUpdated = false;
  int pingFailures() const { return Global_isOnline_count_tentativas; }
  int clockChecks() const { return Global_isTimeUpdated_count_tentativas; }
  bool Global_podeGetOnlineCommand = false;
  bool playLogUploadRunning() const { return enviarLogPlayerOnlineCommand_running; }
  bool enviarLogException_running = false;

  // ---- device facts
  SystemInfo Global_SystemInfo;
  std::string Global_getTimezoneId;
  std::optional<bool> Global_isAutoTimeEnabled;  // none until read
  std::optional<bool> Global_isAutoTimeZoneEnabled;

  // ---- alarms
  bool Global_AlarmSuportado = false;
  bool alarmsConfigured() const { return Global_AlarmConfigurados; }
  AlarmRegistration alarmRegistration() const { return Global_AlarmRegistrados; }
  bool exactAlarmsAllowed() const { return Global_Alarm_can_setExact; }

  // ---- idle queue
  std::deque<Task> Global_FuncoesASeremChamadasEmIDLE;
  // A task for the next idle moment.
  void whenIdle(Task task) { Global_FuncoesASeremChamadasEmIDLE.push_back(std::move(task)); }
  int64_t Global_IDLE_Timer = 0;  // the idle deadline, monotonic ms: a clock correction does not move it

  // ---- screen geometry and orientation
  int Global_FullScreen_width = 0;
  int Global_FullScreen_height = 0;
  std::string Global_orientation = "default";
  std::string Global_orientation_engine = "air";
  bool Global_TVVerticalForcible = false;
  bool tvVertical() const { return Global_TVVertical; }
  bool Global_resizeHandler_inQueue = false;

  // ---- timer handles
  Delay Global_imInIDLE_delayedCall;
  Delay Global_enviarLogException_delayedCall;
  Delay Global_enviarLogPlayerOnlineCommand_delayedCall;
  Delay Global_podeGetOnlineCommand_TimeOut;
  Delay Global_traceApp_delayedCall;
  Delay Global_update_all_TimezoneInfos_delayedCall;
  const Delay& restartFallback() const { return Global_delayedCall_RestartOrExit; }
  Delay Global_autoReiniciar_timeout;  // the periodic restart

  // ---- heartbeat and clock check
  void traceApp();
  void _checkTimeIsUpdated();

  // ---- restart at the next item change and the resume point
  void _set_auto_reiniciar_in_transition(bool flag);
  void _set_breakpoint(bool async = true);
  void _recriar_timer_AutoReiniciar(double number, bool save = true);
  void autoReiniciarApp();
  void updateAutoRestart_At_After(const std::string& value);
  void Global_delayedCall_RestartOrExit_kill();

  // ---- relaunch alarms
  void configureInitialAlarmManager();
  void _AlarmManager_register_all_alarms(bool cancel_all_old_alarms = true, bool force_re_active_alarms = false);
  void _AlarmManager_register_alarm(int id, const std::string& uid, int seconds = 60);
  void _AlarmManager_resetAlarmById(int id);
  void _AlarmManager_cancelAlarmById(int id);
  void _AlarmManager_cancel_all_alarms();
  void _AlarmManager_alarmHandler(const AlarmEvent& event);

  // ---- restart, exit and shutdown
  void restartApp(bool force = false, double delay = 5);
  // restartApp(), except that without a restart service the run ends and a relaunch alarm
  // brings the player back: for the callers that would otherwise stay frozen or idle.
  void restartApp_or_relaunch(double delay = 5);
  void restartAppAndroid(bool exit_if_not_can_restart = false, double timeToRestart = 5);
  void fecharApp();
  void disposeANEs();
  void disposeAll();
  void disposeAll_and_restartApp();
  void cancel_allDelayedCalls();
  // Relaunch alarm 1 a few seconds ahead, set past the guards of a restart under way, for a run
  // that is about to end with its alarms cancelled; nothing while the auto-monitor is off.
  void setRelaunchAlarm();

  // ---- unpairing and cache wipes
  void start_desvincularTV();
  void desvincularTV();
  void apagarCache();
  void _apagarConfig(bool async = true);

  // ---- connectivity
  void check_if_is_have_connection_internet();

  // ---- play log and proof of play
  void SetMsgPutPlayerOnlineLog(const std::string& msg, const std::string& timestamp = "", const FormFields& extra = {},
                                bool retry = true);
  void PutPlayerOnlineLog(const std::string& msg, const std::string& timestamp, const FormFields& extra, bool retry,
                          int attempt = 1);
  void SetMsgPutPlayerOnlineLog_do_indexAtualEmExecucao(int slot);
  void SetMsgPutPlayerOnlineLog_do_indexAtualEmExecucao_for_LastLog(int slot);
  void salvarLogPlayerOnlineCommand(const std::string& line, int attempt = 1);
  void enviarLogPlayerOnlineCommand();
  void enviarLogPlayerOnlineCommand_COMPLETE();
  void enviarLogPlayerOnlineCommand_IO_ERROR();
  void enviarLogPlayerOnlineCommand_clearLogs(int retries = 0);

  // ---- idle queue and memory upkeep
  void imInIDLE(bool force = false);
  void chamar_IDLE_viaTimer();
  void GarbageCollection(bool add_a_funcoes_idle = true);
  void Memory_SubXML_ClearByAccess();
  void internal_Memory_SubXML_ClearByAccess();

  // ---- small helpers
  void restartAppWatchdog();
  void rebootPc();

  // ---- services the start-up script uses
  void NetworkInterfaceUI();
  void checkNetworkInterface();
  std::string SystemInfo_Get_OS_ARC();
  std::string SystemInfo_currentOSUser() { return ""; }
  void update_all_TimezoneInfos();

  // ---- screen geometry and orientation
  void changeOrientation(const std::string& orientation = "default", const std::string& engine = "air");
  int get_screen_width() const { return Global_FullScreen_width; }
  int get_screen_height() const { return Global_FullScreen_height; }
  int get_hardwareScreenSize_width() const { return Global_FullScreen_width; }
  int get_hardwareScreenSize_height() const { return Global_FullScreen_height; }
  void resizeHandler();
  // The stage's resize and orientation-change events go to resizeHandler.
  void listenForScreenChanges();
  void _check_and_update_fullscreen_size(bool updateViews = true);
  void reajustarContainers();
  void updateTVVerticalStatus() { Global_TVVertical = Global_FullScreen_width < Global_FullScreen_height; }
  bool getTVVerticalStatus() const { return Global_TVVerticalForcible || Global_TVVertical; }

  void globalErrorHandler(const std::string& error);

  // ---- auto-start: on boot and on wake-up
  void updateAutoStartStatus(int status);
  void updateStartOnBoot(int status);
  void updateStartOnWakeUp(int status);
  // "wakeup": the player is started when the device wakes up; "": at boot or on wake-up; any
  // other mode: at boot.
  bool hasAutoStart(const std::string& mode = "") const;

  // ---- download-queue handlers
  void Download_Queue_main_completeHandler();
  void Download_Queue_imagem_completeHandler();
  void Download_Queue_gif_completeHandler();
  void Download_Queue_video_completeHandler();
  void Download_Queue_video_childOpenHandler();
  void Download_Queue_video_childCompleteHandler();
  void Download_Queue_video_errorHandler();
  void Download_Queue_errorHandler(const std::string& queue, const std::string& error);

  // ---- remote-command poll and player commands
  void GetPlayerOnlineCommand();
  void PutPlayerOnlineCommand(const std::string& command, const FormFields& extra = {}, bool retry = false,
                              int attempt = 1);

  // ---- screenshots
  void takeScreenshot();
  // A picture from the web view's capture or the native video's thumbnail.
  void saveScreenshot_from_BitmapData(const ArgbImage& bitmap);
  void saveScreenshot(const std::string& bytes);
  void sendScreenshotToServer(const std::string& screenshot, int count_tentativas_sendscreenshot = 0);

  // ---- device facts, unpairing and wipes
  void SystemInfo_SpaceInfo();
  void SystemInfo_SpaceInfo_CalcularEspacoLivreUsado();
  // Bytes of a file, or of every file of a folder tree, below the storage root ("" for the root).
  int64_t getFileSize(const std::string& path);

  // ---- the setting appliers of the main playlist's settings
  void updateAutoMonitorStatus(int status);
  void updateAudioStatus(int status);
  void updateVideoPlayerDecoder(const std::string& decoder);
  void updateScreenIndex(int index, const std::string& bounds);
  void updateContentScaleMode(const std::string& mode);
  void updateOnListUpdateBehavior(const std::string& behaviour);
  void updateVideoRecriarOnPlay(const std::string& value);
  void updateFileIntegrityChecker(int value);
  void updateAppWorkingMode(int mode);
  void updateScreensaverSetter(int seconds);

 private:
  void showBootPercent(int percent, double after = 0);  // only in a run the system launched
  void setSystemAlarm(int id, const std::string& uid, int seconds, bool exact);
  void setAlarmAgain(const Json& payload);
  void releaseSlotsAroundNewest();
  bool restartAlreadyFiredThisMinute(const std::string& minuteKey);
  void pingAnswered(const HttpResponse& reply);
  void startUpStepsOnce(bool success);
  void sendPlayLog(const std::string& msg, const std::string& timestamp, const FormFields& extra, bool retry,
                   int attempt);
  void retryPlayLog(const std::string& msg, const std::string& timestamp, const FormFields& extra, bool retry,
                    int attempt);
  std::string playLogPath() const;
  std::string playLogUploadPath() const;
  void commandPollReplied(const ControlReply& reply);
  void armCommandPoll(double seconds);
  void runRemoteCommand(const std::string& command, const std::string& replyUrl);
  void closeCommandGate();
  void sendPlayerCommand(const std::string& command, const FormFields& extra, bool retry, int attempt);
  void retryPlayerCommand(const std::string& command, const FormFields& extra, bool retry, int attempt);
  void storeScreenshotLater(std::string jpeg);
  void retryScreenshot(const std::string& screenshot, int count);

  // Only the subsystem's own code reads and writes these.
  bool Global_check_if_is_have_connection_internet_jaFezConfiguracoesIniciais = false;
  bool Global_podeReceberAlarms = false;
  std::map<int, AlarmRecord> Global_Alarms;
  bool Global_resizeHandler_canRun = true;
  bool Global_AutoRestart_At_After_Fired = false;
  bool Global_disposeANEs_alreadyDisposed = false;
  bool Global_started_desvincularTV = false;
  std::string Global_AutoRestart_At_After_CurrentValue;
  std::optional<int> Global_startOnBootHabilitado_status;
  std::optional<int> Global_startOnWakeUpHabilitado_status;
  bool Global_isOnlineBlocked = false;
  int Global_isOnline_count_tentativas = 0;
  int Global_isTimeUpdated_count_tentativas = 0;
  bool enviarLogPlayerOnlineCommand_running = false;
  bool Global_AlarmConfigurados = false;
  AlarmRegistration Global_AlarmRegistrados = AlarmRegistration::None;
  bool Global_Alarm_can_setExact = true;
  bool Global_TVVertical = false;
  Delay Global_delayedCall_RestartOrExit;  // the fallback restart of the periodic restart

  PlayerApp& app_;
  ControlRequest commandPoll_;
  uint64_t resizedListener_ = 0;
  uint64_t orientationListener_ = 0;
  std::optional<std::string> restartFiredMinute_;  // read once from its file
  std::string playLogUploaded_;                    // the bytes of the log file that the upload under way sends
};

}  // namespace krw
