/*
 * Turns app state events into pausing, resuming, exiting or restarting the player.
 * stateEventHandler sorts the events: Background goes to onBackground, which picks an exit, a
 * restart or the locked idle state, and Activate goes to onActivate, which resumes playback and
 * deals with permissions still to be given. HOME arrives as a Deactivate event;
 * userApertouBotaoHOME carries it over to the Background event, and onActivate clears it.
 * Application_service_ErrorEvent handles two kinds of service error.
 */
#include "engine/Engine.h"
#include "platform/display/Stage.h"
#include "players/Players.h"
#include "shell/PlayerApp.h"
#include "shell/SharedHelpers.h"
#include "shell/Shell.h"
#include "shell/SmallOperations.h"
#include "upkeep/Upkeep.h"

namespace krw {

namespace {
constexpr double kExitWhileInPermissionScreen = 60;
constexpr double kExitFromBackground = 0.5;
constexpr double kKioskRestartSeconds = 1;
constexpr double kAmazonLockExitSeconds = 0.2;
constexpr double kAliveTraceSeconds = 60;
constexpr double kStorageRequestAgainSeconds = 5;
constexpr int kRestartAttempts = 2;
constexpr double kRestartAgainSeconds = 10;
constexpr double kExitAfterLastFailure = 2;

const char* typeText(AppStateType type) {
  switch (type) {
    case AppStateType::Activate: return "ACTIVATE";
    case AppStateType::Deactivate: return "DEACTIVATE";
    case AppStateType::Foreground: return "FOREGROUND";
    case AppStateType::Background: return "BACKGROUND";
  }
  return "";
}
}  // namespace

// The player never stays in the background: it exits and its alarms bring it back, or it
// restarts at once; a screen lock with wake-up start waits in the locked idle state instead.
void Shell::stateEventHandler(const AppStateEvent& event) {
  if (Global_appIraFecharNoWayBack) return;
  myTrace(kTraceInfo, "stateEventHandler", typeText(event.type),
          event.code == AppStateCode::Lock   ? "LOCK"
          : event.code == AppStateCode::Home ? "HOME"
                                             : "");
  if (event.type == AppStateType::Background) {
    onBackground(event.code == AppStateCode::Lock);
    return;
  }
  // Any event but Background that arrives in the locked idle state restarts the player, ahead of
  // the usual handling.
  if (Global_isLocked) {
    app_.upkeep.restartApp_or_relaunch();
    return;
  }
  auto& engine = app_.engine;
  const bool home = event.type == AppStateType::Deactivate && event.code == AppStateCode::Home;
  if (event.type == AppStateType::Activate) {
    Global_isForeground = true;
    engine.activate_anti_freeze_pause_handler();
  } else if (home) {
    Global_isForeground = false;
    engine.desactivate_anti_freeze_pause_handler();
  }
  // The foreground flag and the anti-freeze handler are already up to date here, so ignored events
  // cannot leave them wrong. Without permissions nothing is ignored, because onActivate has to go
  // on asking for them.
  if (ignoreActiveteDesativateEvent && Global_temPermissoes) return;
  if (event.type == AppStateType::Activate) {
    onActivate();
  } else if (home) {
    engine._pause_current_item();
    userApertouBotaoHOME = true;
  }
}

void Shell::onBackground(bool lock) {
  Global_isForeground = false;
  app_.engine.desactivate_anti_freeze_pause_handler();
  // The user is in a permission screen, so the exit waits 60 seconds instead of 0.5.
  if (Global_aguardandoPermissoesAutoStartAndroid11) {
    set_AppVaiFechar(true, kExitWhileInPermissionScreen);
    return;
  }
  if (!lock && !userApertouBotaoHOME) {
    set_AppVaiFechar(true, kExitFromBackground);  // the alarms stay and bring the player back
    return;
  }
  auto& upkeep = app_.upkeep;
  if (Global_appWorkingMode_status == Global_appWorkingMode_status_KIOSK) {
    upkeep.restartApp(true, kKioskRestartSeconds);
    return;
  }
  const bool alwaysOn = upkeep.Global_autoMonitor_status == Global_autoMonitor_status_SEMPREATIVO;
  // From here on the alarms survive only HOME in always-on mode; a lock without HOME cancels them
  // even in that mode.
  if (!(userApertouBotaoHOME && alwaysOn)) upkeep._AlarmManager_cancel_all_alarms();
  // Without HOME this can only be a screen lock, since the other causes returned above.
  if (!userApertouBotaoHOME && upkeep.hasAutoStart("wakeup")) {
    if (Global_isAmazon && !alwaysOn) {
      set_AppVaiFechar(true, kAmazonLockExitSeconds);
    } else {
      enterLockedIdle();
    }
    return;
  }
  set_AppVaiFechar(true, kExitFromBackground);
}

// Waits with the screen locked, content released and every periodic task stopped; the next
// state event restarts the player.
void Shell::enterLockedIdle() {
  myTrace(kTraceInfo, "stateEventHandler: locked idle");
  auto& upkeep = app_.upkeep;
  Global_appIraFechar = true;
  upkeep.Global_appIraReiniciar = true;
  Global_isLocked = true;
  app_.platform.stage.setFrameRate(app_.players.Global_idleFramerate);
  app_.platform.app.setKeepAwake(false);
  upkeep.disposeAll();
  upkeep.cancel_allDelayedCalls();
  // Started after cancel_allDelayedCalls, so that the cancel does not take it along; it calls
  // imAlive once a minute.
  lockedAlive_ = app_.platform.timers.repeatCall(
      kAliveTraceSeconds, [this] { imAlive([this](const std::string& l) { debugConsole(l); }); });
}

void Shell::onActivate() {
  app_.platform.app.setKeepAwake(true);
  set_AppVaiFechar(false);
  if (!Global_temPermissoes) {
    // Only a return from the auto-start screen ends its wait, not one from an earlier dialog
    // that comes back after the wait began.
    if (Global_aguardandoPermissoesAutoStartAndroid11 && autoStartScreenOpened_) {
      // Both marks are cleared so that the next return is not taken for this one. The permission
      // is checked only now, after the user has come back from the screen.
      autoStartScreenOpened_ = false;
      Global_aguardandoPermissoesAutoStartAndroid11 = false;
      Global_temPermissoesEspeciais = checkPermissionAutoStart();
    } else {
      app_.platform.timers.delayedCall(kStorageRequestAgainSeconds, [this] {
        if (!Global_temPermissoesNormais) requestForNormalPermissions();
      });
    }
  }
  if (app_.engine.Global_TimelineIniciada) app_.engine._resume_current_item();
  userApertouBotaoHOME = false;
}

void Shell::Application_service_ErrorEvent(const std::string& text) {
  myTrace(kTraceInfo, "Application_service_ErrorEvent", text);
  // The device has no screen for the overlay permission. Ending the wait makes onBackground use
  // its normal exits again.
  if (text_exists_in(text, "No Activity found") && text_exists_in(text, "MANAGE_OVERLAY_PERMISSION")) {
    Global_MANAGE_OVERLAY_PERMISSION = false;
    Global_aguardandoPermissoesAutoStartAndroid11 = false;
    autoStartScreenOpened_ = false;
    return;
  }
  auto& upkeep = app_.upkeep;
  // The error matters only while a restart is under way. With 0 or 1 attempts counted the restart
  // is tried again after 10 seconds; from 2 on the player sets its alarm and closes.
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

void Shell::ignoreActivationEventsFor(double seconds) {
  // stateEventHandler honours the flag only while Global_temPermissoes is set.
  ignoreActiveteDesativateEvent = true;
  app_.platform.timers.delayedCall(seconds, [this] { ignoreActiveteDesativateEvent = false; });
}

}  // namespace krw
