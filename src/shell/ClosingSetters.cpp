#include <cmath>

#include "shell/PlayerApp.h"
#include "shell/Shell.h"
#include "upkeep/Upkeep.h"

namespace krw {

namespace {
constexpr double kAutoClearSeconds = 30;
}

void Shell::set_AppVaiReiniciar(bool value, bool autoClear) {
  if (!value || !autoClear) {
    Global_appIraFechar = value;
    return;
  }
  // Lifted after 30 s if nothing has ended the run; a setting made meanwhile by anyone else stays.
  const auto token = Global_appIraFechar.setTemporarily();
  app_.platform.timers.delayedCall(kAutoClearSeconds, [this, token] { Global_appIraFechar.undo(token); });
}

void Shell::set_AppVaiFechar(bool value, double seconds, bool cancelPrevious) {
  // Clearing the flag also cancels the pending exit (see the constructor).
  Global_appIraFechar = value;
  if (!value || !(seconds > 0) || !std::isfinite(seconds)) return;

  // One pending exit at most: without cancelPrevious the one that comes first stands.
  const int64_t dueUs = app_.platform.loop.nowUs() + static_cast<int64_t>(std::llround(seconds * 1e6));
  if (!cancelPrevious && isLive(Global_timeout_fecharApp) && exitDueUs_ <= dueUs) return;
  killAndClear(Global_timeout_fecharApp);
  exitDueUs_ = dueUs;
  Global_timeout_fecharApp = app_.platform.timers.delayedCall(seconds, [this] {
    Global_timeout_fecharApp.reset();
    app_.upkeep.fecharApp();
  });
  myTrace(kTraceInfo, "set_AppVaiFechar: exit in", seconds, "s");
}

}  // namespace krw
