#pragma once
#include <cairo.h>

#include <cstdint>

namespace krw {

// Sets a colour 0xRRGGBB with an opacity as the source of the next drawing.
inline void setSourceRgb(cairo_t* cr, uint32_t rgb, double alpha) {
  cairo_set_source_rgba(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, alpha);
}

}  // namespace krw
