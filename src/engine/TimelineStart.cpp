#include "shell/PlayerApp.h"

namespace krw {

void Engine::createTimeline() {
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
  killAndClear(upkeep.Global_imInIDLE_delayedCall);
  upkeep.Global_imInIDLE_delayedCall = app_.platform.timers.repeatCall(9.5, [&upkeep] { upkeep.imInIDLE(); });
}

}  // namespace krw
