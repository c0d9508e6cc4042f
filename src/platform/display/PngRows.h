#pragma once
#include <cstddef>
#include <functional>
#include <string_view>

#include "platform/display/ImageDecoder.h"

namespace krw {

// Gives up to n bytes of a stream into `into`; how many it gave, 0 at its end.
using ByteReader = std::function<size_t(unsigned char* into, size_t n)>;

// What a PNG's header says: its size and whether its rows come interlaced.
struct PngHeader {
  int width = 0;
  int height = 0;
  bool interlaced = false;
};
PngHeader pngHeader(std::string_view bytes);  // all zero when the bytes hold no header

// A PNG whose rows come in order, decoded straight into the size that fits the box: each row is
// added into the output row it falls on as it arrives, so only one row of the full picture is
// ever held (a whole-picture decoder holds all of them, 64 MB for 4000x4000, before scaling).
// Each output pixel is the mean of the pixels it covers.
DecodedImage decodePngIntoBox(const ByteReader& read, int boxWidth, int boxHeight);

}  // namespace krw
