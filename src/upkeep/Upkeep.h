#pragma once
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>

#include "platform/device/AppExtension.h"
#include "platform/loop/Timers.h"
#include "platform/net/Http.h"
#include "platform/net/UrlCoding.h"
#include "shell/SettingConstants.h"

namespace krw {

class PlayerApp;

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

// Subsystem 7, remote management and device upkeep: the status word, connectivity and clock,
// restart and exit, alarms, the idle queue, device facts and screen geometry.
class Upkeep {
 public:
  explicit Upkeep(PlayerApp& app) : app_(app) {}
  Upkeep(const Upkeep&) = delete;
  Upkeep& operator=(const Upkeep&) = delete;

  // ---- status word
  std::string Global_Status = "carregando-app";
  std::string Global_Status_antigo = "carregando-app";

  // ---- restart and exit
  bool Global_appIraReiniciar = false;
  bool Global_restartAppInTransition = false;
  bool Global_AutoRestart_At_After_Fired = false;
  bool Global_disposeANEs_alreadyDisposed = false;
  bool Global_started_desvincularTV = false;
  int Global_restartsAttempts = 0;
  int Global_autoReiniciar_tempo = 0;  // no periodic restart
  std::string Global_AutoRestart_At_After_CurrentValue;

  // ---- device settings
  int Global_autoMonitor_status = Global_autoMonitor_status_HABILITADO;
  std::optional<int> Global_autoStartHabilitado_status;  // none: not yet determined
  std::optional<int> Global_startOnBootHabilitado_status;
  std::optional<int> Global_startOnWakeUpHabilitado_status;

  // ---- connectivity, clock and reports
  bool Global_isOnline = false;
  bool Global_isOnlineBlocked = false;
  bool Global_isTimeUpdated = false;
  int Global_isOnline_count_tentativas = 0;
  int Global_isTimeUpdated_count_tentativas = 0;
  bool Global_check_if_is_have_connection_internet_jaFezConfiguracoesIniciais = false;
  bool Global_podeGetOnlineCommand = false;
  bool enviarLogPlayerOnlineCommand_running = false;
  bool enviarLogException_running = false;

  // ---- device facts
  SystemInfo Global_SystemInfo;
  std::string Global_getTimezoneId;
  std::optional<bool> Global_isAutoTimeEnabled;  // none until read
  std::optional<bool> Global_isAutoTimeZoneEnabled;

  // ---- alarms
  bool Global_AlarmSuportado = false;
  bool Global_podeReceberAlarms = false;
  bool Global_AlarmConfigurados = false;
  AlarmRegistration Global_AlarmRegistrados = AlarmRegistration::None;
  bool Global_Alarm_can_setExact = true;
  std::map<int, AlarmRequest> Global_Alarms;

  // ---- idle queue
  std::deque<Task> Global_FuncoesASeremChamadasEmIDLE;
  int64_t Global_IDLE_Timer = 0;  // ms since the epoch: the idle deadline

  // ---- screen geometry and orientation
  int Global_FullScreen_width = 0;
  int Global_FullScreen_height = 0;
  std::optional<int> Global_screenBoundWidth;  // none until measured
  std::optional<int> Global_screenBoundHeight;
  std::string Global_orientation = "default";
  std::string Global_orientation_engine = "air";
  bool Global_TVVerticalForcible = false;
  bool Global_TVVertical = false;
  bool Global_resizeHandler_inQueue = false;
  bool Global_userPresent = false;
  double Global_resizeHandler_timeToOverlayDispatcher = 0;
  bool Global_resizeHandler_canRun = true;

  // ---- timer handles
  Delay Global_enviarLogException_delayedCall;
  Delay Global_enviarLogPlayerOnlineCommand_delayedCall;
  Delay Global_podeGetOnlineCommand_TimeOut;
  Delay Global_traceApp_delayedCall;
  Delay Global_update_all_TimezoneInfos_delayedCall;

  // ---- services the start-up script uses
  void traceApp();
  void check_if_is_have_connection_internet();
  void _checkTimeIsUpdated();
  void GarbageCollection(bool queueAgain = true);
  void NetworkInterfaceUI();
  void checkNetworkInterface();
  std::string SystemInfo_Get_OS_ARC();
  std::string SystemInfo_currentOSUser() { return ""; }
  void update_all_TimezoneInfos();
  void changeOrientation(const std::string& orientation = "default", const std::string& engine = "air");
  int get_screen_width() const { return Global_FullScreen_width; }
  int get_screen_height() const { return Global_FullScreen_height; }
  void fecharApp();
  void globalErrorHandler(const std::string& error);

  // ---- auto-start: on boot and on wake-up
  void updateAutoStartStatus(int status);
  void updateStartOnBoot(int status);
  void updateStartOnWakeUp(int status);

  // ---- download-queue handlers
  void Download_Queue_main_completeHandler();
  void Download_Queue_imagem_completeHandler();
  void Download_Queue_gif_completeHandler();
  void Download_Queue_video_completeHandler();
  void Download_Queue_video_childOpenHandler();
  void Download_Queue_video_childCompleteHandler();
  void Download_Queue_video_errorHandler();
  void Download_Queue_errorHandler(const std::string& queue, const std::string& error);

  // ---- what the playlist synchronisation calls: the command poll, the play log, device facts,
  // unpairing and restart
  void GetPlayerOnlineCommand();
  void SetMsgPutPlayerOnlineLog(const std::string& msg, const std::string& timestamp = "", const FormFields& extra = {},
                                bool retry = true);
  void SystemInfo_SpaceInfo_CalcularEspacoLivreUsado();
  int get_hardwareScreenSize_width() const { return Global_FullScreen_width; }
  int get_hardwareScreenSize_height() const { return Global_FullScreen_height; }
  void updateTVVerticalStatus() { Global_TVVertical = Global_FullScreen_width < Global_FullScreen_height; }
  void start_desvincularTV();
  void disposeAll_and_restartApp();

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
  void _recriar_timer_AutoReiniciar(double number, bool save = true);
  void updateAutoRestart_At_After(const std::string& value);

 private:
  void connectionAnswer(const HttpResponse& reply);

  PlayerApp& app_;
};

}  // namespace krw
