// Operations of other subsystems that the upkeep calls, in the form their callers rely on until
// the subsystems that own them build them in full. Each one goes when its owner's version lands.
#include "platform/device/RestartService.h"
#include "shell/PlayerApp.h"

namespace krw {

void Upkeep::configureInitialAlarmManager() {
  // The set-up acts on its first call of the run; the alarms themselves come with their own work.
  if (Global_AlarmConfigurados || Global_appIraReiniciar) return;
  Global_AlarmConfigurados = true;
  app_.shell.myTrace(kTraceInfo, "configureInitialAlarmManager");
}

void Upkeep::disposeAll_and_restartApp() {
  app_.platform.timers.delayedCall(2, [this] {
    auto& restart = app_.platform.restart;
    if (restart.available() && restart.canRestartNow()) {
      restart.restart();
    } else {
      fecharApp();
    }
  });
}

// The cache wipe: every file below "cache/" goes, the configuration stays, and a new run fetches
// the media again.
void Upkeep::apagarCache() {
  app_.store.files._apagarRecursivo("cache", false);
  disposeAll_and_restartApp();
}

}  // namespace krw
