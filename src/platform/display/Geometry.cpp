#include "platform/display/Geometry.h"

#include <algorithm>
#include <cmath>

namespace krw {

PixelRect fitInside(double srcWidth, double srcHeight, double boxWidth, double boxHeight) {
  const auto usable = [](double v) { return std::isfinite(v) && v > 0; };
  if (!usable(srcWidth) || !usable(srcHeight) || !usable(boxWidth) || !usable(boxHeight)) return {};
  const double scale = std::min(boxWidth / srcWidth, boxHeight / srcHeight);
  PixelRect r;
  r.width = std::max(1, static_cast<int>(std::lround(srcWidth * scale)));
  r.height = std::max(1, static_cast<int>(std::lround(srcHeight * scale)));
  r.x = static_cast<int>(std::lround((boxWidth - r.width) / 2));
  r.y = static_cast<int>(std::lround((boxHeight - r.height) / 2));
  return r;
}

}  // namespace krw
