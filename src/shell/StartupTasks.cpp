#include "engine/Engine.h"
#include "playlist/Playlist.h"
#include "shell/PlayerApp.h"
#include "shell/SharedHelpers.h"
#include "shell/Shell.h"
#include "store/Store.h"
#include "upkeep/Upkeep.h"
#include "web/Web.h"

namespace krw {

namespace {
constexpr int kTriggerPeriodMs = 1000;
constexpr int kTriggerLastCount = 20;  // fires at the latest at the 21st counted tick
constexpr double kFailureWatchSeconds = 25;
constexpr int kForcedTimelinePeriodMs = 10000;
constexpr const char* kWarmUpPage = "cache/entretenimentos/assets/black.html";

// The warm-up steps: 0.5 s apart, or 6, 3 and 4 s on the device family whose start is delayed.
struct WarmUpDelays {
  double load;
  double hide;
  double walker;
};
constexpr WarmUpDelays kWarmUp{0.5, 0.5, 0.5};
constexpr WarmUpDelays kWarmUpDelayedFamily{6, 3, 4};
}  // namespace

void Shell::bootFirstItemTrigger() {
  count_interval_checkNumSubXMLsCarregados = 0;
  interval_checkNumSubXMLsCarregados =
      app_.platform.timers.intervalMs(kTriggerPeriodMs, [this] { _checkNumSubXMLsCarregados(); });
}

void Shell::bootFailureWatch() {
  Global_FalhasLoaders_Interval_delayedCall =
      app_.platform.timers.repeatCall(kFailureWatchSeconds, [this] { verificar_Global_FalhasLoaders(); });
}

void Shell::bootForcedTimelineStart() {
  interval_forceTimelinePlay =
      app_.platform.timers.intervalMs(kForcedTimelinePeriodMs, [this] { _forceTimelinePlay(); });
}

// Waits for the main playlist and for every sub-playlist it names to have loaded once (or for
// 21 ticks after the main playlist), then warms the web view up and hands over to the walker.
void Shell::_checkNumSubXMLsCarregados() {
  const auto& playlist = app_.playlist;
  if (!playlist.Global_XMLPrincipalCarregado) return;
  ++count_interval_checkNumSubXMLsCarregados;
  const bool allLoaded =
      getObjectLength(playlist.Global_SubXMLConfigs) == getObjectLength(playlist.Global_numSubXMLsCarregados);
  if (!allLoaded && count_interval_checkNumSubXMLsCarregados <= kTriggerLastCount) return;
  killAndClear(interval_checkNumSubXMLsCarregados);
  count_interval_checkNumSubXMLsCarregados = 0;
  app_.web.ativar_webview();
  if (!app_.web.Global_webview_carregou_conteudo_pelomenos_uma_vez) _carregarWebviewInicial();
}

void Shell::_carregarWebviewInicial() {
  auto& web = app_.web;
  auto& timers = app_.platform.timers;
  const auto& delays = Global_delayed_start_the_engines ? kWarmUpDelayedFamily : kWarmUp;
  mostrarTextoCarregando_comPercentagem(85);
  web.Global_webview_carregou_conteudo_pelomenos_uma_vez = true;
  app_.engine.Global_aguardandoWebviewInicial = true;
  timers.delayedCall(delays.load, [this, &web, &timers, delays] {
    mostrarTextoCarregando_comPercentagem(90);
    web.carregar_local_webview(app_.store.files.arquivoNativePath(kWarmUpPage).value_or(""), true);
    timers.delayedCall(delays.hide, [this, &web, &timers, delays] {
      web.ocultar_webview();
      app_.engine.Global_aguardandoWebviewInicial = false;
      mostrarTextoCarregando_comPercentagem(95);
      timers.delayedCall(delays.walker, [this] {
        app_.engine.addDinamicItem();
        mostrarTextoCarregando_comPercentagem(100);
      });
    });
  });
}

void Shell::_forceTimelinePlay() {
  if (app_.engine.Global_TimelineIniciada || app_.upkeep.Global_appIraReiniciar) {
    killAndClear(interval_forceTimelinePlay);
    return;
  }
  myTrace(kTraceInfo, "interval_forceTimelinePlay: createTimeline");
  app_.engine.createTimeline();
}

}  // namespace krw
