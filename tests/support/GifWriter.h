#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace krw::test {

// One frame of a test GIF: every pixel 0xRRGGBB, row by row, and how long it shows.
struct GifFrame {
  std::vector<uint32_t> pixels;
  int delayCentiseconds = 10;
};

// A looping GIF of up to 128 colours, for tests that need animated pictures without files.
// The picture data is stored as plain 8-bit codes (no compression), which every decoder reads.
std::string makeGif(int width, int height, const std::vector<GifFrame>& frames);

}  // namespace krw::test
