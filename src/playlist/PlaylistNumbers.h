#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace krw {

// How the texts of the main playlist and of the stored configuration are read as numbers, the
// same way everywhere: a decimal number (sign, fraction and exponent allowed) or a hexadecimal
// one after "0x", surrounding white space ignored; an empty text reads as 0.

// Nothing for a text that is neither.
std::optional<double> playlistNumber(std::string_view text);
// Not-a-number for a text that is neither.
double asNumber(std::string_view text);
// Truncated toward zero; 0 for a text that is neither or a value outside the int range.
int asInteger(std::string_view text);
// Truncated toward zero; 0 for a text that is neither or a value outside 0 to 2^32 - 1.
uint32_t asUnsigned(std::string_view text);

}  // namespace krw
