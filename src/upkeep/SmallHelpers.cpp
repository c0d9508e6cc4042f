#include "shell/PlayerApp.h"
#include "shell/Shell.h"
#include "upkeep/FirstNonEmpty.h"
#include "upkeep/Upkeep.h"

namespace krw {

std::optional<std::string> getFirstNonEmpty(std::initializer_list<std::string_view> texts) {
  for (const auto text : texts) {
    if (!text.empty()) return std::string(text);
  }
  return std::nullopt;
}

void Upkeep::restartAppWatchdog() {
  // No monitor program runs beside the player here: the whole restart is the player's own.
  disposeAll_and_restartApp();
}

void Upkeep::globalErrorHandler(const std::string& error) {
  app_.shell.myTrace(kTraceError, "Exception: " + error);
  app_.shell.exceptionLog.salvarLogException(error);
}

void Upkeep::rebootPc() { app_.shell.myTrace(kTraceInfo, "rebootPc: the device is not rebooted by the player"); }

}  // namespace krw
