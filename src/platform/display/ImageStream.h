#pragma once
#include <cstddef>
#include <string_view>

namespace krw {

// What the bytes of a picture say about themselves, read before and besides decoding.

// "png", "jpeg", "gif" or "bmp" from the first bytes; null for anything else.
const char* imageType(std::string_view bytes);
// Whether the stream runs to its end marker. A decoder shows a cut-off PNG or JPEG as a
// partly grey picture without complaint; a truncated download must fail instead.
// A kind without an end marker counts as complete.
bool imageStreamComplete(const char* type, std::string_view bytes);
// Complete frames of a GIF; the decoder does not tell how many it holds.
size_t gifFrameCount(std::string_view bytes);

}  // namespace krw
