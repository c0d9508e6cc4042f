// Operations of other subsystems that the players call, in the form their callers rely on until
// the subsystems that own them build them in full. Each one goes when its owner's version lands.
#include "shell/PlayerApp.h"

namespace krw {

void Players::_mediaplayer_dispose() {
  // It acts only while a native-player video plays, and no such item can play in this build.
  app_.shell.myTrace(kTraceInfo, "_mediaplayer_dispose");
}

// No native-player video can play in this build, so a screenshot never comes from it.
bool Players::mediaplayer_esta_reproduzindo() const { return false; }

void Players::mediaplayer_screenshot() { app_.shell.myTrace(kTraceInfo, "mediaplayer_screenshot"); }

}  // namespace krw
