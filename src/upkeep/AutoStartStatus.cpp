/*
 * Turns one auto-start status into two switches, start on boot and start on wake-up, and passes
 * each change on to the platform. updateAutoStartStatus splits the status and hands 1 or 0 to the
 * two update methods, which remember the last value and return early when it repeats. hasAutoStart
 * answers from the combined status and the shell's permission and support flags, not from what was
 * registered.
 */
#include "platform/device/AppStateService.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"
#include "upkeep/Upkeep.h"

namespace krw {

void Upkeep::updateAutoStartStatus(int status) {
  // An unset status equals no number, so the first call passes even for status 0.
  if (Global_autoStartHabilitado_status == status) return;
  Global_autoStartHabilitado_status = status;
  const bool onBoot = status == Global_autoStartHabilitado_status_HABILITADO ||
                      status == Global_autoStartHabilitado_status_APENASONBOOT;
  const bool onWakeUp = status == Global_autoStartHabilitado_status_HABILITADO ||
                        status == Global_autoStartHabilitado_status_APENASONWAKEUP;
  updateStartOnBoot(onBoot ? 1 : 0);
  updateStartOnWakeUp(onWakeUp ? 1 : 0);
}

// Without the permission to draw over other apps the status is kept and the system is told
// at the next change made while the permission is held.
void Upkeep::updateStartOnBoot(int status) {
  if (Global_startOnBootHabilitado_status == status) return;
  Global_startOnBootHabilitado_status = status;
  if (app_.shell.Global_temPermissoesEspeciais) app_.platform.app.setStartOnBoot(status != 0);
}

void Upkeep::updateStartOnWakeUp(int status) {
  if (Global_startOnWakeUpHabilitado_status == status) return;
  Global_startOnWakeUpHabilitado_status = status;
  auto& service = app_.platform.appState;
  const bool supported = app_.shell.Global_supportStartOnWakeUp;
  // FORCE needs system support but not the accessibility permission; without support it falls
  // through, and the branches below do nothing with it.
  if (supported && status == Global_startOnWakeUpHabilitado_status_FORCE) {
    service.registerRestartOnWakeUp();
  } else if (app_.shell.Global_temPermissoesEspeciaisAccessibility) {
    if (status == 0) service.unregisterRestartOnWakeUp();
    if (status == 1) service.registerRestartOnWakeUp();
  } else if (supported && status == 0) {
    service.unregisterRestartOnWakeUp();
  }
}

bool Upkeep::hasAutoStart(const std::string& mode) const {
  const int status = Global_autoStartHabilitado_status.value_or(-1);
  const bool wakeUp =
      (app_.shell.Global_supportStartOnWakeUp && status == Global_autoStartHabilitado_status_HABILITADO) ||
      status == Global_autoStartHabilitado_status_APENASONWAKEUP;
  const bool coldStart =
      (app_.shell.Global_temPermissoesEspeciais && status == Global_autoStartHabilitado_status_HABILITADO) ||
      status == Global_autoStartHabilitado_status_APENASONBOOT;
  if (mode.empty()) return wakeUp || coldStart;
  // Any mode other than "wakeup" or empty is answered as a cold start.
  return mode == "wakeup" ? wakeUp : coldStart;
}

}  // namespace krw
