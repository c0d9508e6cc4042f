// Operations of other subsystems that the players call, in the form their callers rely on until
// the subsystems that own them build them in full. Each one goes when its owner's version lands.
#include "shell/PlayerApp.h"

namespace krw {

void Shell::PutOnlineError(const std::string& message, const FormFields& extra) {
  // The report's sending comes with the error reports; until then it is kept in the trace.
  std::string fields;
  for (const auto& [key, value] : extra) fields += " " + key + "=" + value;
  myTrace(kTraceError, "PutOnlineError", message + fields);
}

void Upkeep::PutPlayerOnlineCommand(const std::string& command, const FormFields& extra) {
  // The command's sending comes with the remote-command poll; until then it is kept in the trace.
  std::string fields;
  for (const auto& [key, value] : extra) fields += " " + key + "=" + value;
  app_.shell.myTrace(kTraceInfo, "PutPlayerOnlineCommand", command + fields);
}

void Upkeep::saveScreenshot_from_BitmapData(const ArgbImage& bitmap) {
  // Storing and uploading the screenshot comes with the screenshots; until then it is traced.
  app_.shell.myTrace(kTraceInfo, "saveScreenshot_from_BitmapData", bitmap.width, bitmap.height);
}

}  // namespace krw
