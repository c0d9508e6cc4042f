/*
 * Builds a GIF in memory: header, shared colour table, loop extension, then a control block and an
 * image per frame. paletteOf() must see all frames first, because each pixel is stored as its
 * position in that one table. Every frame needs width times height pixels.
 */
#include "GifWriter.h"

#include <algorithm>
#include <stdexcept>

namespace krw::test {
namespace {

constexpr int kColours = 128;    // colour table size; codes 0-127 are colours
constexpr uint8_t kClear = 128;  // resets the code table
constexpr uint8_t kEnd = 129;
constexpr int kLiteralsPerClear = 100;  // well before the code width would grow past 8 bits

// Low byte first, as GIF wants it: 300 becomes 2C 01.
void put16(std::string& out, int v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

std::vector<uint32_t> paletteOf(const std::vector<GifFrame>& frames) {
  std::vector<uint32_t> palette;
  for (const auto& f : frames) {
    for (uint32_t p : f.pixels) {
      if (std::find(palette.begin(), palette.end(), p & 0xFFFFFF) == palette.end()) palette.push_back(p & 0xFFFFFF);
    }
  }
  if (palette.size() > kColours) throw std::invalid_argument("test GIF with too many colours");
  // Padded with black to the 128 entries that the header announces.
  palette.resize(kColours, 0);
  return palette;
}

void putImageData(std::string& out, const std::vector<uint8_t>& indices) {
  std::string codes;
  codes += static_cast<char>(kClear);
  int sinceClear = 0;
  for (uint8_t i : indices) {
    // After a clear, a decoder adds one table entry per code from the second on, starting at 130.
    // A hundred literals fill 130 to 228, below the 256 at which codes would become 9 bits wide.
    if (sinceClear == kLiteralsPerClear) {
      codes += static_cast<char>(kClear);
      sinceClear = 0;
    }
    codes += static_cast<char>(i);
    ++sinceClear;
  }
  codes += static_cast<char>(kEnd);
  out += static_cast<char>(7);  // minimum code size: 7 bits, so codes are 8 bits wide
  // Data goes out in blocks of at most 255 bytes, each after its length: 600 codes give 255, 255
  // and 90. The zero byte after the loop ends the data.
  for (size_t p = 0; p < codes.size(); p += 255) {
    const size_t n = std::min<size_t>(255, codes.size() - p);
    out += static_cast<char>(n);
    out.append(codes, p, n);
  }
  out += '\0';
}

}  // namespace

std::string makeGif(int width, int height, const std::vector<GifFrame>& frames) {
  const std::vector<uint32_t> palette = paletteOf(frames);
  std::string out = "GIF89a";
  put16(out, width);
  put16(out, height);
  out += static_cast<char>(0xF6);  // global colour table of 2^(6+1) entries
  out += '\0';                     // background colour index
  out += '\0';                     // pixel aspect ratio
  for (uint32_t c : palette) {
    out += static_cast<char>((c >> 16) & 0xFF);
    out += static_cast<char>((c >> 8) & 0xFF);
    out += static_cast<char>(c & 0xFF);
  }
  // The explicit length keeps the zero bytes, at which a plain literal would be cut off.
  out += std::string("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);  // loop for ever
  for (const auto& f : frames) {
    out += std::string("\x21\xF9\x04\x04", 4);  // graphic control: keep the frame, no transparency
    put16(out, f.delayCentiseconds);
    out += std::string("\x00\x00", 2);
    out += static_cast<char>(0x2C);
    put16(out, 0);
    put16(out, 0);
    put16(out, width);
    put16(out, height);
    out += '\0';
    std::vector<uint8_t> indices;
    indices.reserve(f.pixels.size());
    for (uint32_t p : f.pixels) {
      indices.push_back(
          static_cast<uint8_t>(std::find(palette.begin(), palette.end(), p & 0xFFFFFF) - palette.begin()));
    }
    putImageData(out, indices);
  }
  out += static_cast<char>(0x3B);
  return out;
}

}  // namespace krw::test
