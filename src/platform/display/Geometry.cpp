/*
 * Maps setting texts to scale modes and computes the centred whole-pixel rectangle a picture takes
 * in a box.
 */
#include "platform/display/Geometry.h"

#include <algorithm>
#include <cmath>

namespace krw {

std::optional<ScaleMode> scaleModeNamed(std::string_view text) {
  if (text == "proportionalInside") return ScaleMode::ProportionalInside;
  if (text == "proportionalOutside") return ScaleMode::ProportionalOutside;
  if (text == "stretch") return ScaleMode::Stretch;
  return std::nullopt;
}

PixelRect fitPicture(ScaleMode mode, double srcWidth, double srcHeight, double boxWidth, double boxHeight) {
  const auto usable = [](double v) { return std::isfinite(v) && v > 0; };
  if (!usable(srcWidth) || !usable(srcHeight) || !usable(boxWidth) || !usable(boxHeight)) return {};
  double width = boxWidth, height = boxHeight;
  if (mode != ScaleMode::Stretch) {
    const double across = boxWidth / srcWidth, down = boxHeight / srcHeight;
    // For 400x200 in a 100x100 box the ratios are 0.25 and 0.5: inside gives 100x50 at y 25,
    // outside 200x100 at x -50.
    const double scale = mode == ScaleMode::ProportionalInside ? std::min(across, down) : std::max(across, down);
    width = srcWidth * scale;
    height = srcHeight * scale;
  }
  PixelRect r;
  // A very flat picture could round to nothing: 1000x1 in 100x100 has height 0.1, raised to 1.
  r.width = std::max(1, static_cast<int>(std::lround(width)));
  r.height = std::max(1, static_cast<int>(std::lround(height)));
  r.x = static_cast<int>(std::lround((boxWidth - r.width) / 2));
  r.y = static_cast<int>(std::lround((boxHeight - r.height) / 2));
  return r;
}

}  // namespace krw
