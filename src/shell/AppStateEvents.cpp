#include "shell/PlayerApp.h"
#include "shell/SharedHelpers.h"

namespace krw {

namespace {
constexpr double kExitWhileInPermissionScreen = 60;
constexpr double kStorageRequestAgainSeconds = 5;
constexpr int kRestartAttempts = 2;
constexpr double kRestartAgainSeconds = 10;
constexpr double kExitAfterLastFailure = 2;

const char* typeText(AppStateType type) {
  switch (type) {
    case AppStateType::Activate:
      return "ACTIVATE";
    case AppStateType::Deactivate:
      return "DEACTIVATE";
    case AppStateType::Foreground:
      return "FOREGROUND";
    case AppStateType::Background:
      return "BACKGROUND";
  }
  return "";
}
}  // namespace

// The part of the state handling the permission flow rests on: the 60 s in the system screen
// of the auto-start permission, and the return to the front that ends that wait or asks for
// the storage permission again. The other reactions (exits, locks, kiosk restarts) are not
// part of this build yet and are only traced.
void Shell::stateEventHandler(const AppStateEvent& event) {
  if (Global_appIraFecharNoWayBack) return;
  myTrace(kTraceInfo, "stateEventHandler", typeText(event.type));
  if (event.type == AppStateType::Background) {
    Global_isForeground = false;
    if (Global_aguardandoPermissoesAutoStartAndroid11) set_AppVaiFechar(true, kExitWhileInPermissionScreen);
    return;
  }
  if (event.type != AppStateType::Activate) return;
  Global_isForeground = true;
  if (ignoreActiveteDesativateEvent && Global_temPermissoes) return;
  app_.platform.app.setKeepAwake(true);
  set_AppVaiFechar(false);
  if (!Global_temPermissoes) {
    // Only a return from the auto-start screen ends its wait, not one from an earlier dialog
    // that comes back after the wait began.
    if (Global_aguardandoPermissoesAutoStartAndroid11 && autoStartScreenOpened_) {
      autoStartScreenOpened_ = false;
      Global_aguardandoPermissoesAutoStartAndroid11 = false;
      Global_temPermissoesEspeciais = checkPermissionAutoStart();
    } else {
      app_.platform.timers.delayedCall(kStorageRequestAgainSeconds, [this] {
        if (!Global_temPermissoesNormais) requestForNormalPermissions();
      });
    }
  }
  userApertouBotaoHOME = false;
}

void Shell::Application_service_ErrorEvent(const std::string& text) {
  myTrace(kTraceInfo, "Application_service_ErrorEvent", text);
  if (text_exists_in(text, "No Activity found") && text_exists_in(text, "MANAGE_OVERLAY_PERMISSION")) {
    Global_MANAGE_OVERLAY_PERMISSION = false;
    Global_aguardandoPermissoesAutoStartAndroid11 = false;
    autoStartScreenOpened_ = false;
    return;
  }
  auto& upkeep = app_.upkeep;
  if (!text_exists_in(text, "getApplicationContext") || !upkeep.Global_appIraReiniciar) return;
  if (upkeep.Global_restartsAttempts < kRestartAttempts) {
    upkeep.restartApp(true, kRestartAgainSeconds);
    return;
  }
  // The last failure: the run ends, and only an alarm set now can bring the player back.
  upkeep._AlarmManager_cancel_all_alarms();
  upkeep.setRelaunchAlarm();
  app_.platform.timers.delayedCall(kExitAfterLastFailure, [this] { app_.upkeep.fecharApp(); });
}

}  // namespace krw
