// Operations of other subsystems that the upkeep calls, in the form their callers rely on until
// the subsystems that own them build them in full. Each one goes when its owner's version lands.
#include "shell/PlayerApp.h"

namespace krw {

void Players::_mediaplayer_resize(int x, int y, int width, int height) {
  // No native video can play before the native view is built, so there is nothing to resize.
  app_.shell.myTrace(kTraceInfo, "_mediaplayer_resize", x, y, width, height);
}

}  // namespace krw
