/*
 * Leads the start-up from the update decision to the first load of the main playlist. init repeats
 * itself until the store has a device code, then runs a chain of timers, each started by the one
 * before, that raises the loading percentage and ends in carregarXMLPrincipal.
 */
#include "platform/device/PackageInfo.h"
#include "playlist/Playlist.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"
#include "store/Store.h"
#include "upkeep/PlayLogLine.h"
#include "upkeep/Upkeep.h"

namespace krw {

namespace {
constexpr double kFirstCommandPollSeconds = 6;
constexpr double kNoDeviceCodeRetrySeconds = 3;
constexpr int kFirstPercent = 25;

// The steps from 25 % to the first load: an automatic restart takes the short ones.
struct InitDelays {
  double d1, d2, d3;
};
// Seconds, each counted from the end of the previous step: 0.5 + 0.5 + 1 = 2 s in an ordinary run,
// 0.45 s after an automatic restart.
constexpr InitDelays kOrdinaryRun{0.5, 0.5, 1};
constexpr InitDelays kAutoRestartedRun{0.15, 0.15, 0.15};
}  // namespace

// In this build there is no installer-based update: the decision always leads to the start-up.
void Playlist::checkUpdateOrInit() { updateOrInit(); }
void Playlist::updateOrInit() { init(); }

void Playlist::init() {
  auto& shell = app_.shell;
  auto& timers = app_.platform.timers;
  killAndClear(Global_interval_updateStatusUpdated);
  // init can run again every 3 s while the code is missing; the flag keeps each pass from arming
  // another first command poll.
  if (!commandPollArmed_) {
    commandPollArmed_ = true;
    timers.delayedCall(kFirstCommandPollSeconds, [this] { app_.upkeep.GetPlayerOnlineCommand(); });
  }
  if (app_.store.config.getCodigoParaURL().empty()) {
    timers.delayedCall(kNoDeviceCodeRetrySeconds, [this] { init(); });
    return;
  }
  const char* loading = shell.Global_autoRestarted ? "#reloadingapp" : "#loadingapp";
  app_.upkeep.SetMsgPutPlayerOnlineLog(fromObject_toJSON_B64({{"MSG", loading}, {"TL", "0"}}));
  shell.mostrarTextoCarregando_comPercentagem(kFirstPercent);
  app_.upkeep.updateTVVerticalStatus();
  const InitDelays delays = shell.Global_autoRestarted ? kAutoRestartedRun : kOrdinaryRun;
  // delays is captured by copy because the local is gone when the callback runs; timers refers to
  // the platform's object, not to this frame.
  timers.delayedCall(delays.d1, [this, &timers, delays] {
    auto& shell = app_.shell;
    if (shell.isAndroid_App() && app_.platform.package.supported())
      shell.Global_PackageManager_installerOrigin = app_.platform.package.installerPackageName();
    shell.mostrarTextoCarregando_comPercentagem(kFirstPercent + 1);
    timers.delayedCall(delays.d2, [this, &timers, delays] {
      app_.upkeep.SystemInfo_SpaceInfo_CalcularEspacoLivreUsado();
      app_.shell.mostrarTextoCarregando_comPercentagem(kFirstPercent + 2);
      timers.delayedCall(delays.d3, [this] { carregarXMLPrincipal(); });
    });
  });
}

void Playlist::clear_Global_FalhasLoaders_Interval_delayedCall() {
  killAndClear(app_.shell.Global_FalhasLoaders_Interval_delayedCall);
}

}  // namespace krw
