#pragma once
#include <cstdint>
#include <vector>

namespace krw {

// A native view (media player, web view) lies above the application's display;
// its place on screen is a viewport in screen pixels.
struct Viewport {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;

  bool operator==(const Viewport&) const = default;
};

// A picture handed over by a native view (a video thumbnail, a web-page capture):
// one 0xAARRGGBB word per pixel, not premultiplied, rows top to bottom.
struct ArgbImage {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;

  static ArgbImage filled(int width, int height, uint32_t argb) {
    if (width <= 0 || height <= 0) return {};
    return {width, height, std::vector<uint32_t>(static_cast<size_t>(width) * static_cast<size_t>(height), argb)};
  }
};

}  // namespace krw
