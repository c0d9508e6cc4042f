#pragma once
#include <string>

#include "platform/display/Bitmap.h"

namespace krw {

// JPEG bytes of the bitmap's top-left width x height, as far as the bitmap reaches (-1: all of
// it); quality 0 to 100. JPEG has no alpha: transparent parts come out as drawn over black.
// "" when there is nothing to encode or the encoder fails.
std::string encodeJpeg(const Bitmap& bitmap, int quality, int width = -1, int height = -1);
// PNG bytes of the whole bitmap with its alpha; "" on failure.
std::string encodePng(const Bitmap& bitmap);

}  // namespace krw
