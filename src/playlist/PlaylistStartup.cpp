#include "platform/device/PackageInfo.h"
#include "shell/PlayerApp.h"
#include "upkeep/PlayLogLine.h"

namespace krw {

namespace {
constexpr double kNoDeviceCodeRetrySeconds = 3;
constexpr double kPercentStep = 0.5;
constexpr double kPercentStepAfterAutoRestart = 0.15;
constexpr double kLoadAfterLastPercentSeconds = 1;
constexpr int kFirstPercent = 25;
}  // namespace

// In this build there is no installer-based update: the decision always leads to the start-up.
void Playlist::checkUpdateOrInit() { updateOrInit(); }
void Playlist::updateOrInit() { init(); }

void Playlist::init() {
  auto& shell = app_.shell;
  auto& timers = app_.platform.timers;
  if (app_.store.config.getCodigoParaURL().empty()) {
    timers.delayedCall(kNoDeviceCodeRetrySeconds, [this] { init(); });
    return;
  }
  // The first command poll belongs to remote management.
  const char* loading = shell.Global_autoRestarted ? "#reloadingapp" : "#loadingapp";
  app_.upkeep.SetMsgPutPlayerOnlineLog(fromObject_toJSON_B64({{"MSG", loading}, {"TL", "0"}}));
  if (app_.platform.package.supported())
    shell.Global_PackageManager_installerOrigin = app_.platform.package.installerPackageName();
  const double step = shell.Global_autoRestarted ? kPercentStepAfterAutoRestart : kPercentStep;
  shell.mostrarTextoCarregando_comPercentagem(kFirstPercent);
  app_.upkeep.updateTVVerticalStatus();
  timers.delayedCall(step, [&shell] { shell.mostrarTextoCarregando_comPercentagem(kFirstPercent + 1); });
  timers.delayedCall(2 * step, [&shell] { shell.mostrarTextoCarregando_comPercentagem(kFirstPercent + 2); });
  timers.delayedCall(2 * step + kLoadAfterLastPercentSeconds, [this] { carregarXMLPrincipal(); });
}

void Playlist::carregarXMLPrincipal() {
  if (app_.shell.Global_appIraFechar) return;
  app_.shell.myTrace(kTraceInfo, "carregarXMLPrincipal: the main-playlist load is not part of this build yet");
}

void Playlist::clear_Global_FalhasLoaders_Interval_delayedCall() {
  killAndClear(app_.shell.Global_FalhasLoaders_Interval_delayedCall);
}

}  // namespace krw
