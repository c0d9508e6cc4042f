// Operations the playlist synchronisation calls that are not built yet — of remote management,
// the local content store, and this subsystem's own poll and caching walk — in
// the form the callers rely on: each stores what it is given, or ends at once, and traces.
// Each one goes when its owner's version lands.
#include "shell/PlayerApp.h"

namespace krw {

// ---- remote management

void Upkeep::GetPlayerOnlineCommand() { app_.shell.myTrace(kTraceInfo, "GetPlayerOnlineCommand"); }

void Upkeep::SystemInfo_SpaceInfo_CalcularEspacoLivreUsado() {
  app_.shell.myTrace(kTraceInfo, "SystemInfo_SpaceInfo_CalcularEspacoLivreUsado");
}

}  // namespace krw
