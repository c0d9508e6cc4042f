#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace krw {

// RFC 4648 standard alphabet with "=" padding. With a line width, "\n" follows every that many
// output characters, also after the last line when the output length is a multiple of it; the
// protocol's form is 76. A width of 0 gives one line with no break.
inline constexpr size_t kBase64LineWidth = 76;
std::string base64Encode(std::string_view bytes, size_t lineWidth = kBase64LineWidth);

// The bytes of Base64 text; line breaks, spaces and tabs anywhere are ignored and the padding
// may be left out. Nothing for any other character, misplaced padding or a truncated group.
std::optional<std::string> base64Decode(std::string_view text);

// One byte per character: each code point of UTF-8 text becomes its low 8 bits, which is its
// ISO 8859-1 code where it has one. A byte that does not start a valid sequence counts as one
// character and is kept as it is.
std::string oneBytePerChar(std::string_view utf8);

}  // namespace krw
