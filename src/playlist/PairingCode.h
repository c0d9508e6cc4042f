#pragma once
#include <cstddef>
#include <string_view>

namespace krw {

// A pairing code is exactly this many characters long.
inline constexpr size_t kPairingCodeLength = 5;

// Characters of UTF-8 text, not bytes: the server's code is counted the way it is shown.
size_t codePointCount(std::string_view text);

}  // namespace krw
