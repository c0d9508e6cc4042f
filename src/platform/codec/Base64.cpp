/*
 * Turns bytes into Base64 text and back, and reduces UTF-8 text to one byte per character. Both
 * Base64 directions rest on one alphabet string: the decode table is built from it at compile
 * time, so they cannot disagree. Encoding first makes one unbroken line and then cuts it to width;
 * decoding reads character by character and gives up at the first one that does not fit. No state
 * outlives a call.
 */
#include "platform/codec/Base64.h"

#include <array>
#include <cstdint>

namespace krw {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Inverts the alphabet: a character's byte gives its value from 0 to 63, and -1 marks the bytes
// that are not in it.
constexpr std::array<int8_t, 256> makeDecodeTable() {
  std::array<int8_t, 256> table{};
  table.fill(-1);
  for (int i = 0; i < 64; ++i) table[static_cast<uint8_t>(kAlphabet[i])] = static_cast<int8_t>(i);
  return table;
}
constexpr std::array<int8_t, 256> kDecode = makeDecodeTable();

bool isBlank(char c) { return c == '\n' || c == '\r' || c == ' ' || c == '\t'; }

// Length of the UTF-8 sequence starting at s[i] and its code point; 0 when it is not valid.
size_t decodeUtf8(std::string_view s, size_t i, uint32_t& codePoint) {
  const auto lead = static_cast<uint8_t>(s[i]);
  struct Form {
    uint8_t first, last;  // lead byte range
    size_t length;
    uint8_t payloadMask;
    uint32_t min;  // smallest code point of that length; below it the form is overlong
  };
  // Lead bytes 0x80 to 0xC1 and those above 0xF4 match no row: they are continuation bytes, could
  // only start an overlong form, or lie past the last code point.
  static constexpr Form kForms[] = {
      {0xC2, 0xDF, 2, 0x1F, 0x80}, {0xE0, 0xEF, 3, 0x0F, 0x800}, {0xF0, 0xF4, 4, 0x07, 0x10000}};
  const Form* form = nullptr;
  for (const Form& f : kForms) {
    if (lead >= f.first && lead <= f.last) form = &f;
  }
  if (!form) return 0;
  const size_t length = form->length;
  const uint32_t min = form->min;
  codePoint = lead & form->payloadMask;
  // This has to come before the loop, which reads s[i + k] without checking the end again.
  if (i + length > s.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    const auto next = static_cast<uint8_t>(s[i + k]);
    if ((next & 0xC0) != 0x80) return 0;
    codePoint = (codePoint << 6) | (next & 0x3F);
  }
  // The bytes E0 80 80 give code point 0, below the 0x800 of a three-byte form, so they are
  // refused; so are surrogates.
  if (codePoint < min || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

std::string base64Encode(std::string_view bytes, size_t lineWidth) {
  std::string plain;
  plain.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t n = bytes.size() - i < 3 ? bytes.size() - i : 3;
    // Going through uint8_t matters where char is signed: a byte of 0x80 or more would otherwise
    // spread its sign over the whole group.
    uint32_t group = static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])) << 16;
    if (n > 1) group |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[i + 1])) << 8;
    if (n > 2) group |= static_cast<uint8_t>(bytes[i + 2]);
    plain += kAlphabet[(group >> 18) & 63];
    plain += kAlphabet[(group >> 12) & 63];
    // "M" alone is the group 0x4D0000: sextets 19 and 16 give "TQ", and the two missing bytes
    // become "==".
    plain += n > 1 ? kAlphabet[(group >> 6) & 63] : '=';
    plain += n > 2 ? kAlphabet[group & 63] : '=';
  }
  if (lineWidth == 0) return plain;
  std::string out;
  out.reserve(plain.size() + plain.size() / lineWidth);
  for (size_t i = 0; i < plain.size(); i += lineWidth) {
    const std::string_view line = std::string_view(plain).substr(i, lineWidth);
    out += line;
    if (line.size() == lineWidth) out += '\n';
  }
  return out;
}

std::optional<std::string> base64Decode(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3);
  uint32_t group = 0;
  int filled = 0;   // sextets in the current group
  int padding = 0;  // "=" seen; only more padding and blanks may follow
  for (char c : text) {
    if (isBlank(c)) continue;
    if (c == '=') {
      // Padding can only stand after two or three sextets, so "=" at the start or after a complete
      // group is refused.
      if (filled + padding < 2 || filled + padding >= 4) return std::nullopt;
      ++padding;
      continue;
    }
    const int8_t value = kDecode[static_cast<uint8_t>(c)];
    if (value < 0 || padding > 0) return std::nullopt;
    group = (group << 6) | static_cast<uint32_t>(value);
    if (++filled == 4) {
      out += static_cast<char>((group >> 16) & 0xFF);
      out += static_cast<char>((group >> 8) & 0xFF);
      out += static_cast<char>(group & 0xFF);
      group = 0;
      filled = 0;
    }
  }
  // Padding that has begun must complete the group: "TQ" passes, "TQ=" does not.
  if (padding > 0 && filled + padding != 4) return std::nullopt;
  if (filled == 1) return std::nullopt;
  // Two sextets hold 12 bits, of which the top 8 are the byte: "TQ" is 0x4D0, and shifted right by
  // 4 gives 0x4D, "M".
  if (filled == 2) out += static_cast<char>((group >> 4) & 0xFF);
  if (filled == 3) {
    out += static_cast<char>((group >> 10) & 0xFF);
    out += static_cast<char>((group >> 2) & 0xFF);
  }
  return out;
}

std::string oneBytePerChar(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    uint32_t codePoint = 0;
    const size_t length = decodeUtf8(utf8, i, codePoint);
    if (length == 0) {
      out += utf8[i++];
    } else {
      // U+00E9 becomes the byte 0xE9, while U+20AC, which does not fit, becomes 0xAC.
      out += static_cast<char>(codePoint & 0xFF);
      i += length;
    }
  }
  return out;
}

}  // namespace krw
