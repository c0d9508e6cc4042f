/*
 * Brings playback from an empty timeline to the first playing item. createTimeline polls every
 * second until the first slot is loaded, after which TimelineStarted marks the timeline as
 * started. Separately, traceTimeline asks for items and calls firstStart once the first slot is
 * loaded; firstStart waits for the initial web view and then schedules the first play and the
 * freeze watchdog.
 */
#include "engine/Engine.h"
#include "playlist/Playlist.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"
#include "upkeep/PlayLogLine.h"
#include "upkeep/Upkeep.h"

namespace krw {
namespace {
constexpr int kWarmUpPollMs = 500;
constexpr double kFirstPlaySeconds = 0.25;
constexpr double kWatchdogAfterSeconds = 5;
}  // namespace

void Engine::createTimeline() {
  // A second call while the poll is live, or once a started timeline has a current item, changes
  // nothing.
  const bool notStarted = Global_arrayChildrens_indexAtualEmExecucao == kNoSlot || !Global_TimelineIniciada;
  if (!notStarted || isLive(createTimeline_interval)) return;
  createTimeline_interval = app_.platform.timers.intervalMs(1000, [this] {
    if (app_.upkeep.Global_appIraReiniciar) {
      killAndClear(createTimeline_interval);
      return;
    }
    const auto& first = Global_arrayChildrens.front();
    if (!first.disposed || !first.carregado) return;
    killAndClear(createTimeline_interval);
    TimelineStarted();
  });
}

void Engine::TimelineStarted() {
  Global_TimelineIniciada = true;
  auto& upkeep = app_.upkeep;
  // An earlier repeating call is killed first, so that two do not run side by side.
  killAndClear(upkeep.Global_imInIDLE_delayedCall);
  upkeep.Global_imInIDLE_delayedCall = app_.platform.timers.repeatCall(9.5, [&upkeep] { upkeep.imInIDLE(); });
}

void Engine::traceTimeline() {
  addDinamicItem();
  Global_TimePlayingTimeline += 1;
  const ItemSlot& first = Global_arrayChildrens.front();
  if (!Global_Timeline_Iniciou && first.carregado) firstStart();
  const int mode = app_.shell.Global_appWorkingMode_status;
  if (mode == Global_appWorkingMode_status_SCREENSAVER || mode == Global_appWorkingMode_status_SCREENSAVER_INTERACTIVE)
    screensaverPresenceSwitch();
}

void Engine::firstStart() {
  // Set before anything else, so that the next traceTimeline does not begin the start again while
  // the web view is awaited.
  Global_Timeline_Iniciou = true;
  const char* message = app_.shell.Global_autoRestarted ? "#restartingplay" : "#startingplay";
  app_.upkeep.SetMsgPutPlayerOnlineLog(fromObject_toJSON_B64({{"MSG", message}, {"TL", "0"}}));
  firstStart_interval = app_.platform.timers.intervalMs(kWarmUpPollMs, [this] {
    if (Global_aguardandoWebviewInicial) return;
    killAndClear(firstStart_interval);
    app_.shell.descarregarTodosTextos();
    app_.playlist.clear_Global_FalhasLoaders_Interval_delayedCall();
    app_.upkeep.Global_Status = "reproduzindo";
    // From here on the run has shown it works: a launcher trying a new version lets it end.
    if (!app_.platform.app.reportStarted()) app_.shell.myTrace(kTraceError, "Engine: cannot report the run started");
    app_.platform.timers.delayedCall(kFirstPlaySeconds, [this] { playProximoItem(0); });
    app_.platform.timers.delayedCall(kWatchdogAfterSeconds, [this] { anti_item_freeze_handler_start(); });
  });
}

}  // namespace krw
