#pragma once
#include <cstdint>
#include <string_view>

namespace krw {

// The boot-screen colour settings as the configuration and the playlist carry them.
// A colour is decimal or hexadecimal after "0x", used as 0xRRGGBB; empty text or text that is
// not such a number gives 0 (black).
uint32_t colourSetting(std::string_view text);
// An opacity from 0 (transparent) to 1 (opaque); empty text or text that is not a number gives 0.
double opacitySetting(std::string_view text);

}  // namespace krw
