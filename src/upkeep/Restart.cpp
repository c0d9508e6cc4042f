#include <algorithm>

#include "engine/Engine.h"
#include "platform/device/RestartService.h"
#include "platform/web/WebView.h"
#include "players/Players.h"
#include "playlist/Playlist.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"
#include "store/Store.h"
#include "upkeep/Upkeep.h"
#include "web/Web.h"

namespace krw {

namespace {
constexpr double kMinimumRestartWait = 1;
constexpr double kRestartAfterDisposeSeconds = 2;
}  // namespace

void Upkeep::restartApp(bool force, double delay) {
  if (!app_.shell.Global_supportRestart && !force) {
    app_.shell.myTrace(kTraceInfo, "restartApp: no restart service");
    return;
  }
  restartAppAndroid(true, delay);
}

// For the callers that would otherwise leave the player frozen or idle for good: without a
// restart service the run ends and a relaunch alarm brings the player back.
void Upkeep::restartApp_or_relaunch(double delay) { restartApp(!app_.shell.Global_supportRestart, delay); }

void Upkeep::restartAppAndroid(bool exit_if_not_can_restart, double timeToRestart) {
  app_.shell.closeForGood();
  Global_appIraReiniciar = true;
  ++Global_restartsAttempts;
  _AlarmManager_cancel_all_alarms();
  updateStartOnWakeUp(Global_startOnWakeUpHabilitado_status_DESABILITADO);
  app_.shell.myTrace(kTraceInfo, "restartAppAndroid: attempt", Global_restartsAttempts, "in", timeToRestart, "s");
  const double wait = std::max(kMinimumRestartWait, timeToRestart);
  app_.platform.timers.delayedCall(wait, [this, exit_if_not_can_restart] {
    auto& restart = app_.platform.restart;
    if (restart.canRestartNow()) {
      disposeANEs();
      restart.restart();
    } else if (exit_if_not_can_restart) {
      // The alarms were cancelled above, so without one nothing would bring the player back.
      setRelaunchAlarm();
      fecharApp();
    }
  });
}

void Upkeep::fecharApp() {
  app_.shell._close_GlobalTelemetry();
  disposeANEs();
  app_.shell.myTrace(kTraceInfo, "fecharApp");
  if (app_.quit) app_.quit();
}

// A web view on screen refuses to be released, so it is hidden first; the release counts as
// done only once nothing of the web view is left to release.
void Upkeep::disposeANEs() {
  if (Global_disposeANEs_alreadyDisposed) return;
  app_.shell.myTrace(kTraceInfo, "disposeANEs: releasing the native views");
  auto& web = app_.web;
  web.ocultar_webview();
  web.dispose_webview();
  app_.players._mediaplayer_dispose();
  Global_disposeANEs_alreadyDisposed = web.Global_webview_disposed || !web.Global_webview_ativado;
  if (!Global_disposeANEs_alreadyDisposed) app_.shell.myTrace(kTraceError, "disposeANEs: the web view is still held");
}

// The item on screen is among them: the newest slot until the next item is preloaded, the one
// before it afterwards.
void Upkeep::releaseSlotsAroundNewest() {
  auto& engine = app_.engine;
  const int newest = engine.getCurrent_indexAtualEmExecucao();
  if (newest == Engine::kNoSlot) return;
  engine._dispose_item(newest);
  engine._dispose_item(engine.getPreviousIndex_of_Global_arrayChildrens(newest));
  engine._dispose_item(engine.getNextIndex_of_Global_arrayChildrens(newest));
}

void Upkeep::disposeAll() {
  releaseSlotsAroundNewest();
  disposeANEs();
}

void Upkeep::disposeAll_and_restartApp() {
  disposeAll();
  app_.platform.timers.delayedCall(kRestartAfterDisposeSeconds, [this] { restartApp(true); });
}

void Upkeep::cancel_allDelayedCalls() {
  for (Delay* timer : {&Global_traceApp_delayedCall, &app_.store.activity.Global_intervalSalvarActivity_delayedCall,
                       &Global_enviarLogPlayerOnlineCommand_delayedCall,
                       &app_.engine.Global_trace_segundos_timeline_playing_delayedCall, &Global_imInIDLE_delayedCall,
                       &Global_enviarLogException_delayedCall, &Global_update_all_TimezoneInfos_delayedCall})
    killAndClear(*timer);
  app_.playlist.clearIntervalcarregarXMLPrincipalInterval();
  app_.playlist.clear_Global_FalhasLoaders_Interval_delayedCall();
  killAndClear(app_.shell.interval_checkNumSubXMLsCarregados);
}

}  // namespace krw
