#include "platform/display/Stage.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"
#include "store/Store.h"
#include "upkeep/Upkeep.h"

namespace krw {

namespace {
constexpr double kExitAfterKeySeconds = 1;
}

void Shell::listenForKeysAndClicks() {
  auto& stage = app_.platform.stage;
  keyListener_ = stage.keyDown.connect([this](int key) { handleKeyDown(key); });
  clickListener_ = stage.rightClick.connect([this] { handleClick(); });
}

// BACK or ESCAPE leaves the player for good: the next start begins the playlist afresh and, unless
// the auto-monitor is always on, no alarm brings it back.
void Shell::handleKeyDown(int key) {
  if (Global_appWorkingMode_status == Global_appWorkingMode_status_KIOSK) return;
  if (key != Stage::KEY_BACK && key != Stage::KEY_ESCAPE) return;
  if (Global_isLocked) return;
  myTrace(kTraceInfo, "handleKeyDown: closing", key);
  auto& upkeep = app_.upkeep;
  if (upkeep.Global_autoMonitor_status != Global_autoMonitor_status_SEMPREATIVO)
    upkeep._AlarmManager_cancel_all_alarms();
  app_.store.files.apagarArquivo("breakpoint");
  set_AppVaiFechar(true, kExitAfterKeySeconds, true);
}

// A single right click closes the player; a double one does nothing.
void Shell::handleClick() {
  if (isLive(mouseTimeout)) {
    killAndClear(mouseTimeout);
    twoClicks();
    return;
  }
  mouseTimeout = app_.platform.timers.delayedCall(DOUBLE_CLICK_SPEED / 1000.0, [this] {
    mouseTimeout.reset();
    oneClick();
  });
}

void Shell::oneClick() {
  myTrace(kTraceInfo, "oneClick: closing");
  set_AppVaiFechar(true, kExitAfterKeySeconds);
}

void Shell::twoClicks() { myTrace(kTraceInfo, "twoClicks"); }

}  // namespace krw
