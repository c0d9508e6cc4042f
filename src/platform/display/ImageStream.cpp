#include "platform/display/ImageStream.h"

#include <cstdint>
#include <string>

namespace krw {
namespace {

constexpr size_t kMaxFrames = 10000;

uint8_t at(std::string_view b, size_t i) { return static_cast<uint8_t>(b[i]); }

struct GifWalk {
  size_t frames = 0;
  bool complete = false;  // reached the trailer
};

GifWalk walkGif(std::string_view b) {
  GifWalk walk;
  if (b.size() < 13) return walk;
  size_t p = 13;
  if (at(b, 10) & 0x80) p += size_t{3} << ((at(b, 10) & 7) + 1);
  const auto skipSubBlocks = [&] {
    while (p < b.size()) {
      const uint8_t n = at(b, p++);
      if (n == 0) return true;
      p += n;
    }
    return false;
  };
  while (p < b.size() && walk.frames < kMaxFrames) {
    const uint8_t intro = at(b, p++);
    if (intro == 0x3B) {
      walk.complete = true;
      break;
    }
    if (intro == 0x21) {  // extension: label, then sub-blocks
      if (++p > b.size() || !skipSubBlocks()) break;
    } else if (intro == 0x2C) {  // image: descriptor, colour table, code size, sub-blocks
      if (p + 9 > b.size()) break;
      const uint8_t flags = at(b, p + 8);
      p += 9;
      if (flags & 0x80) p += size_t{3} << ((flags & 7) + 1);
      if (++p > b.size() || !skipSubBlocks()) break;
      ++walk.frames;
    } else {
      break;  // bytes that are no block
    }
  }
  return walk;
}

// Chunk by chunk from the signature to IEND; what follows IEND does not matter.
bool pngComplete(std::string_view b) {
  size_t p = 8;
  while (p + 12 <= b.size()) {
    const uint64_t length =
        uint64_t{at(b, p)} << 24 | uint64_t{at(b, p + 1)} << 16 | uint64_t{at(b, p + 2)} << 8 | at(b, p + 3);
    if (b.substr(p + 4, 4) == "IEND") return true;
    p += 12 + length;
  }
  return false;
}

// Marker by marker from SOI to EOI, through the coded data of every scan.
bool jpegComplete(std::string_view b) {
  size_t p = 2;
  while (p + 1 < b.size()) {
    if (at(b, p) != 0xFF) return false;
    const uint8_t marker = at(b, p + 1);
    p += 2;
    if (marker == 0xFF) {  // fill byte before a marker
      --p;
      continue;
    }
    if (marker == 0xD9) return true;
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
    if (p + 2 > b.size()) return false;
    const size_t length = size_t{at(b, p)} << 8 | at(b, p + 1);
    if (length < 2) return false;
    p += length;
    if (marker != 0xDA) continue;
    // Coded data ends at the first marker that is not a stuffed byte or a restart.
    while (p + 1 < b.size()) {
      if (at(b, p) != 0xFF) {
        ++p;
        continue;
      }
      const uint8_t next = at(b, p + 1);
      if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
        p += 2;
      } else if (next == 0xFF) {
        ++p;
      } else {
        break;
      }
    }
  }
  return false;
}

}  // namespace

const char* imageType(std::string_view b) {
  const auto starts = [&](std::string_view magic) { return b.substr(0, magic.size()) == magic; };
  if (starts("\x89PNG\r\n\x1a\n")) return "png";
  if (starts("\xFF\xD8\xFF")) return "jpeg";
  if (starts("GIF87a") || starts("GIF89a")) return "gif";
  if (starts("BM")) return "bmp";
  return nullptr;
}

bool imageStreamComplete(const char* type, std::string_view bytes) {
  if (!type) return false;
  const std::string_view t(type);
  if (t == "png") return pngComplete(bytes);
  if (t == "jpeg") return jpegComplete(bytes);
  if (t == "gif") return walkGif(bytes).complete;
  return true;
}

size_t gifFrameCount(std::string_view bytes) { return walkGif(bytes).frames; }

}  // namespace krw
