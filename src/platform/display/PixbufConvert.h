#pragma once
#include "platform/display/Bitmap.h"

typedef struct _GdkPixbuf GdkPixbuf;

namespace krw {

// gdk-pixbuf keeps straight (not premultiplied) RGB(A) bytes; a Bitmap keeps premultiplied
// native ARGB words. These convert between the two.

// Null for a missing or unusable pixbuf. With a box, a larger pixbuf is first scaled to fit it.
BitmapPtr bitmapFromPixbuf(const GdkPixbuf* pixbuf, int maxWidth = 0, int maxHeight = 0);
// The top-left width x height of the bitmap (the caller keeps it inside). Without alpha the
// colours are taken as drawn over black. The caller unrefs the result.
GdkPixbuf* pixbufFromBitmap(const Bitmap& bitmap, int width, int height, bool withAlpha);

}  // namespace krw
