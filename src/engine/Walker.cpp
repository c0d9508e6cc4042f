#include <optional>

#include "shell/ComposedMessages.h"
#include "shell/PlayerApp.h"

namespace krw {

namespace {
constexpr double kWaitForContentSeconds = 1.5;

// The video download's share shown beside the download text while a video downloads.
std::optional<double> videoDownloadShare(const Shell& shell) {
  const auto progress = shell.Download_Progress.find("video");
  if (shell.Download_Queue_video_i_internal_count_in_queue <= 0 || progress == shell.Download_Progress.end() ||
      progress->second.bytesTotal <= 0)
    return std::nullopt;
  return progress->second.bytesLoaded / progress->second.bytesTotal;
}
}  // namespace

// No item kind can be added in this build, so before playback the walker finds nothing ready
// each time: it counts the wait, shows the download text and looks again 1.5 s later.
void Engine::addDinamicItem() {
  auto& shell = app_.shell;
  if (shell.Global_appIraFechar || Global_podeAddItem != 1) return;
  shell.myTrace(kTraceInfo, "addDinamicItem");
  if (Global_TimelineIniciada) return;
  app_.store.Global_TempoBaixandoConteudos += kWaitForContentSeconds;
  shell.mostrarTextoGlobal(ComposedMessages{shell.Global_Locale}.downloadLine(videoDownloadShare(shell)), true);
  app_.upkeep.Global_Status = "baixando-conteudo";
  app_.platform.timers.delayedCall(kWaitForContentSeconds, [this] { addDinamicItem(); });
}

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
