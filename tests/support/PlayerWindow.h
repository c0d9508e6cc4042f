#pragma once
// Include this header last: Xlib's macros (None, Bool, Status) clash with many others.
#include <X11/Xlib.h>

namespace krw {

// The player's window on the display: a viewable child of the root named as the player names
// it; 0 when there is none.
Window playerWindow(Display* d);

}  // namespace krw
