#include "playlist/Playlist.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"

namespace krw {

// While the first request of the run is unanswered, the loading figure creeps up by a step
// every interval, up to one step past the cap.
void Playlist::Global_XMLPrincipal_EmProgressoDeCarregamento_aumentarProgressoDeCarregamentoProgressivamente(
    int step, int cap, int interval) {
  if (step == 0) step = 1;
  if (interval == 0) interval = 5;
  auto& shell = app_.shell;
  if (cap != 0 && shell.Global_LoadingProgress > cap) return;
  if (!Global_XMLPrincipal_EmProgressoDeCarregamento) return;
  shell.mostrarTextoCarregando_comPercentagem(shell.Global_LoadingProgress + step);
  app_.platform.timers.delayedCall(interval, [this, step, cap, interval] {
    Global_XMLPrincipal_EmProgressoDeCarregamento_aumentarProgressoDeCarregamentoProgressivamente(step, cap, interval);
  });
}

}  // namespace krw
