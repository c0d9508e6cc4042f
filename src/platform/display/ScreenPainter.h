#pragma once
#include "platform/display/Bitmap.h"
#include "platform/display/Stage.h"

typedef struct _cairo cairo_t;

namespace krw {

// What a screen shows of a stage: black, with the display tree turned by the stage orientation
// onto the screen as it stands. Rotated right turns the picture a quarter clockwise (the stage's
// top edge runs down the screen's right edge), rotated left a quarter the other way.

// Paints the screen's screenWidth() x screenHeight() from the context's origin.
void paintScreen(cairo_t* cr, const Stage& stage);
// The same as a picture; null for an empty screen.
BitmapPtr renderScreen(const Stage& stage);

}  // namespace krw
