// The two screensaver working modes: the player steps aside while someone uses the device and
// takes over again once nobody has touched it for the screensaver time. In mode 2 it ends and
// comes back by alarm; in mode 3 it holds its timeline and shows the interactive address.
#include <limits>

#include "engine/Engine.h"
#include "platform/display/Stage.h"
#include "players/Players.h"
#include "shell/PlayerApp.h"
#include "shell/SettingConstants.h"
#include "shell/Shell.h"
#include "store/Store.h"
#include "upkeep/Upkeep.h"
#include "web/Web.h"

namespace krw {
namespace {
constexpr double kExitSeconds = 0.5;
constexpr const char* kEmptyPage = "empty.html";
}  // namespace

double Engine::userIdleSeconds() const {
  const auto last = app_.platform.stage.lastUserInputUs();
  if (!last) return std::numeric_limits<double>::infinity();
  return static_cast<double>(app_.platform.clock.monoUs() - *last) / 1e6;
}

// S, T and U: the screensaver time, the seconds of the timeline and of the user's absence.
// The first rule that applies acts.
void Engine::screensaverPresenceSwitch() {
  if (!ScreenSaverTime || *ScreenSaverTime <= 0) return;
  const double s = *ScreenSaverTime, t = Global_TimePlayingTimeline, u = userIdleSeconds();
  const int mode = app_.shell.Global_appWorkingMode_status;
  if (t > 1 && u < s && u <= 1 && !Global_userPresent) {
    Global_userPresent = true;
    screensaverArrival(mode);
  } else if (t < s && u < s) {
    // The first S seconds of the timeline: only an input within the last second is an arrival.
  } else if (u < s && !Global_userPresent) {
    Global_userPresent = true;
    if (mode == Global_appWorkingMode_status_SCREENSAVER || !Global_appWorkingMode_SCREENSAVER_INTERACTIVE_url.empty())
      screensaverArrival(mode);
  } else if (u >= s && Global_userPresent) {
    Global_userPresent = false;
    screensaverDeparture(mode);
  }
}

void Engine::screensaverArrival(int mode) {
  Upkeep& upkeep = app_.upkeep;
  if (mode == Global_appWorkingMode_status_SCREENSAVER) {
    upkeep._AlarmManager_cancel_all_alarms();
    upkeep._AlarmManager_register_alarm(kScreensaverAlarm, alarmUid(kScreensaverAlarm),
                                        static_cast<int>(*ScreenSaverTime));
    app_.shell.set_AppVaiFechar(true, kExitSeconds, true);
    return;
  }
  if (Global_workinghoursStateBefore != true) return;
  app_.players._mediaplayer_visibility(false);
  pauseTimeline(false);
  showContainerOnScreen(false);
  app_.web.mostrar_webview();
  app_.web.carregar_webview(Global_appWorkingMode_SCREENSAVER_INTERACTIVE_url, true, false);
}

void Engine::screensaverDeparture(int mode) {
  Web& web = app_.web;
  if (mode == Global_appWorkingMode_status_SCREENSAVER) {
    app_.upkeep.restartApp();
    return;
  }
  if (Global_workinghoursStateBefore != true) {
    web.ocultar_webview();
    return;
  }
  const int slot = getCurrentPlayingItem();
  const auto kind = itemKindOf(Global_arrayChildrens[static_cast<size_t>(slot)]);
  showContainerOnScreen(true);
  if (!isWebKind(kind)) {
    web.ocultar_webview();
    if (const auto empty = app_.store.files.arquivoNativePath(kEmptyPage)) web.carregar_local_webview(*empty);
  } else if (isLocalWebKind(kind)) {
    web.reloadSlotPage(slot);
  } else {
    // The item's own page: the interactive address was loaded without being saved.
    web.carregar_webview(web.Global_webviewMainStage.url_saved["main"]);
  }
  app_.players._mediaplayer_visibility(true);
  resumeTimeline();
}

void Engine::showContainerOnScreen(bool shown) {
  const std::string& id = Global_arrayChildrens[static_cast<size_t>(getCurrentPlayingItem())].id_container;
  const auto container = app_.shell.Global_Containers.find(id);
  if (container == app_.shell.Global_Containers.end() || !container->second) return;
  container->second->setAlpha(shown ? 1 : 0);
  container->second->setVisible(shown);
}

}  // namespace krw
