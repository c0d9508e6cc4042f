// Operations of other subsystems that the engine calls, in the form their callers rely on until
// the subsystems that own them build them in full. Each one goes when its owner's version lands.
#include "shell/PlayerApp.h"

namespace krw {

void Players::_mediaplayer_visibility(bool show) {
  // It acts only while a native-player video plays, and no such item can play in this build.
  app_.shell.myTrace(kTraceInfo, "_mediaplayer_visibility", show);
}

}  // namespace krw
