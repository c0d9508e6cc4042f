#pragma once
#include <cstdint>
#include <optional>

// Include this header last: Xlib's macros (None, Bool, Status) clash with many others.
#include <X11/Xlib.h>

namespace krw {

// The player's window on the display: a viewable child of the root named as the player names
// it; 0 when there is none.
Window playerWindow(Display* d);

// The colour the X server shows at the centre of the screen, as 0xRRGGBB; none when it cannot be read.
std::optional<uint32_t> screenCentreColour(Display* d);

}  // namespace krw
