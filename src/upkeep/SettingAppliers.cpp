// The appliers of the main playlist's settings. Each acts only on a change; a change that cannot
// take effect while items play asks for a restart at the next item change and keeps the value
// in force, so the next run applies it before playback.
#include "engine/Engine.h"
#include "players/Players.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"
#include "store/Store.h"
#include "upkeep/Upkeep.h"

namespace krw {

namespace {
constexpr double kScreensaverDefault = 30;
constexpr double kScreensaverAbove = 5;
constexpr double kScreensaverBelow = 86400;
}  // namespace

// The new status is stored before the alarms are touched, and an unchanged one returns first, so a
// repeated setting does not register the alarms again. A value that is none of the three named
// ones is stored but leaves the alarms as they are.
void Upkeep::updateAutoMonitorStatus(int status) {
  if (status == Global_autoMonitor_status) return;
  Global_autoMonitor_status = status;
  if (status == Global_autoMonitor_status_DESABILITADO) {
    _AlarmManager_cancel_all_alarms();
  } else if (status == Global_autoMonitor_status_HABILITADO || status == Global_autoMonitor_status_SEMPREATIVO) {
    _AlarmManager_register_all_alarms();
  }
}

void Upkeep::updateAudioStatus(int status) { app_.players.Global_audioHabilitado_status = status; }

void Upkeep::updateVideoPlayerDecoder(const std::string& decoder) {
  auto& players = app_.players;
  if (decoder == players.Global_videoPlayerDecoder) return;
  if (app_.engine.Global_Timeline_Iniciou) {
    // The new decoder is not stored here, so every later call with it while the timeline runs sets
    // the flag again.
    _set_auto_reiniciar_in_transition(true);
    return;
  }
  players.Global_videoPlayerDecoder = decoder;
  // Choosing the runtime decoder also withdraws the media player for video. Any other decoder
  // leaves these two fields as they stand.
  if (decoder != Global_videoPlayerDecoder_RUNTIME) return;
  players.Global_MediaPlayerVideoDisponivel = false;
  players.Global_MediaPlayerVideo = MediaPlayerVideoField::None;
}

void Upkeep::updateScreenIndex(int, const std::string&) {}  // desktop window placement only

void Upkeep::updateContentScaleMode(const std::string& mode) {
  if (mode == app_.players.Global_ContentScaleMode) return;
  app_.players.Global_ContentScaleMode = mode;
  // An unknown mode stays stored, so it is traced once per change and not on each repeat of the
  // setting. An empty mode is accepted silently.
  if (!mode.empty() && !scaleModeNamed(mode))
    app_.shell.myTrace(kTraceInfo, "contentscalemode", mode,
                       "is no scale mode of this player: pictures and videos fit inside");
}

void Upkeep::updateOnListUpdateBehavior(const std::string& behaviour) {
  // Any text but "reset", the empty one included, counts as "continue".
  app_.engine.Global_onListUpdateBehavior = behaviour == "reset" ? "reset" : "continue";
}

// The mode is only ever switched on here.
void Upkeep::updateVideoRecriarOnPlay(const std::string& value) {
  auto& players = app_.players;
  if (value != "1" || players.Global_MediaPlayer_recriarOnPlay) return;
  if (app_.engine.Global_Timeline_Iniciou) {
    _set_auto_reiniciar_in_transition(true);
    return;
  }
  players.Global_MediaPlayer_recriarOnPlay = true;
  players.Global_MediaPlayerVideo = MediaPlayerVideoField::Placeholder;
}

void Upkeep::updateFileIntegrityChecker(int value) { app_.store.Global_FileIntegrityChecker = value; }

void Upkeep::updateAppWorkingMode(int mode) {
  // A mode outside the range from NORMAL to SCREENSAVER_INTERACTIVE is stored as 0. The test
  // relies on the modes being numbered in a row.
  app_.shell.Global_appWorkingMode_status =
      mode >= Global_appWorkingMode_status_NORMAL && mode <= Global_appWorkingMode_status_SCREENSAVER_INTERACTIVE ? mode
                                                                                                                  : 0;
}

void Upkeep::updateScreensaverSetter(int seconds) {
  // The working mode is read from the shell, so updateAppWorkingMode has to run first when both
  // settings change; otherwise the seconds are judged by the old mode.
  const int mode = app_.shell.Global_appWorkingMode_status;
  const bool screensaver =
      mode == Global_appWorkingMode_status_SCREENSAVER || mode == Global_appWorkingMode_status_SCREENSAVER_INTERACTIVE;
  // Outside the two screensaver modes the time is 0, whatever the setting says.
  double value = screensaver ? seconds : 0;
  auto& stored = app_.engine.ScreenSaverTime;
  if (stored == value) return;
  // Both limits are exclusive: 6 stays 6, while 3, 5 and 86400 become 30. The comparison above
  // sees the uncorrected number, so a setting of 3 passes it on each call and stores 30 again.
  if (value > 0 && !(value > kScreensaverAbove && value < kScreensaverBelow)) value = kScreensaverDefault;
  stored = value;
}

}  // namespace krw
