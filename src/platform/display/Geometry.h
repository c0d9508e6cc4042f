#pragma once

namespace krw {

// A placement in whole pixels.
struct PixelRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const PixelRect&) const = default;
};

// Where a picture of srcWidth x srcHeight goes in a box of boxWidth x boxHeight when it must
// show whole with its proportions kept: as large as fits, centred. Empty for an empty input.
PixelRect fitInside(double srcWidth, double srcHeight, double boxWidth, double boxHeight);

}  // namespace krw
