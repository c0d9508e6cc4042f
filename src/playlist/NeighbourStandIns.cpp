// Operations the playlist synchronisation calls that are not built yet — of remote management —
// in the form the callers rely on: each stores what it is given, or ends at once, and traces.
// Each one goes when its owner's version lands.

#include "shell/PlayerApp.h"
#include "store/LocalStoreLayout.h"

namespace krw {

namespace {
constexpr double kUnpairDelaySeconds = 5;
constexpr int kScreensaverDefault = 30;
constexpr int kScreensaverMin = 6;
constexpr int kScreensaverMax = 86399;
}  // namespace

// ---- remote management

// Once per run: the closing flag stops every write and request, then the cache, the
// configuration and the cached list go, and the player restarts as a new installation.
void Upkeep::start_desvincularTV() {
  if (Global_started_desvincularTV) return;
  Global_started_desvincularTV = true;
  auto& shell = app_.shell;
  shell.set_AppVaiReiniciar(true, false);
  if (!app_.engine.Global_TimelineIniciada)
    shell.mostrarTextoGlobal(shell.Global_Locale.get_Locale_String("DESATIVANDO_TV") + "...");
  app_.platform.timers.delayedCall(kUnpairDelaySeconds, [this] {
    auto& files = app_.store.files;
    // The closing flag is set, so the guarded file helpers would refuse: delete directly.
    files._apagarRecursivo("cache", false);
    for (const std::string name : {layout::kConfig, layout::kMainPlaylistCache}) {
      files.removeNow(name);
      files.removeNow(layout::kBackupFolder + name);
    }
    disposeAll_and_restartApp();
  });
}

void Upkeep::updateAutoMonitorStatus(int status) { Global_autoMonitor_status = status; }

void Upkeep::updateAudioStatus(int status) { app_.players.Global_audioHabilitado_status = status; }

void Upkeep::updateVideoPlayerDecoder(const std::string& decoder) {
  auto& players = app_.players;
  if (decoder == players.Global_videoPlayerDecoder) return;
  if (app_.engine.Global_TimelineIniciada) {
    _set_auto_reiniciar_in_transition(true);
    return;
  }
  players.Global_videoPlayerDecoder = decoder;
  if (decoder == Global_videoPlayerDecoder_RUNTIME) players.Global_MediaPlayerVideoDisponivel = false;
}

void Upkeep::updateScreenIndex(int, const std::string&) {}  // desktop window placement only

void Upkeep::updateContentScaleMode(const std::string& mode) { app_.players.Global_ContentScaleMode = mode; }

void Upkeep::updateOnListUpdateBehavior(const std::string& behaviour) {
  app_.engine.Global_onListUpdateBehavior = behaviour == "reset" ? "reset" : "continue";
}

void Upkeep::updateVideoRecriarOnPlay(const std::string& value) {
  auto& players = app_.players;
  if (value != "1" || players.Global_MediaPlayer_recriarOnPlay) return;
  if (app_.engine.Global_TimelineIniciada) {
    _set_auto_reiniciar_in_transition(true);
    return;
  }
  players.Global_MediaPlayer_recriarOnPlay = true;
}

void Upkeep::updateFileIntegrityChecker(int value) { app_.store.Global_FileIntegrityChecker = value; }

void Upkeep::updateAppWorkingMode(int mode) {
  app_.shell.Global_appWorkingMode_status =
      mode >= Global_appWorkingMode_status_NORMAL && mode <= Global_appWorkingMode_status_SCREENSAVER_INTERACTIVE ? mode : 0;
}

void Upkeep::updateScreensaverSetter(int seconds) {
  const int mode = app_.shell.Global_appWorkingMode_status;
  const bool screensaver =
      mode == Global_appWorkingMode_status_SCREENSAVER || mode == Global_appWorkingMode_status_SCREENSAVER_INTERACTIVE;
  if (!screensaver) seconds = 0;
  if (seconds > 0 && (seconds < kScreensaverMin || seconds > kScreensaverMax)) seconds = kScreensaverDefault;
  app_.engine.ScreenSaverTime = seconds;
}

void Upkeep::_recriar_timer_AutoReiniciar(double number, bool save) {
  if (save) Global_autoReiniciar_tempo = number;
  app_.shell.myTrace(kTraceInfo, "_recriar_timer_AutoReiniciar", number);
}

void Upkeep::updateAutoRestart_At_After(const std::string& value) {
  if (value.empty() || value == Global_AutoRestart_At_After_CurrentValue) return;
  Global_AutoRestart_At_After_CurrentValue = value;
}

}  // namespace krw
