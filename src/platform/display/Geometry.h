#pragma once
#include <optional>
#include <string_view>

namespace krw {

// A placement in whole pixels.
struct PixelRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const PixelRect&) const = default;
};

// How a picture is fitted into its box.
enum class ScaleMode {
  ProportionalInside,   // whole, proportions kept: bars where the shapes differ
  ProportionalOutside,  // covers the box, proportions kept: what reaches past it is cut off
  Stretch,              // fills the box exactly, proportions lost
};

// The mode a setting's text names ("proportionalInside", "proportionalOutside", "stretch");
// none for any other text.
std::optional<ScaleMode> scaleModeNamed(std::string_view text);

// Where a picture of srcWidth x srcHeight goes in a box of boxWidth x boxHeight under the mode,
// centred; it may reach past the box. Empty for an empty input.
PixelRect fitPicture(ScaleMode mode, double srcWidth, double srcHeight, double boxWidth, double boxHeight);

// The picture shown whole with its proportions kept: as large as fits, centred.
inline PixelRect fitInside(double srcWidth, double srcHeight, double boxWidth, double boxHeight) {
  return fitPicture(ScaleMode::ProportionalInside, srcWidth, srcHeight, boxWidth, boxHeight);
}

}  // namespace krw
