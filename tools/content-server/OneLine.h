#pragma once
#include <algorithm>
#include <string>

namespace krw::server {

// Text from a player as one line for the terminal: control characters (line breaks, escape
// sequences) would let a player rewrite what the person reads.
inline std::string oneLine(std::string text) {
  std::replace_if(
      text.begin(), text.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; }, ' ');
  return text;
}

}  // namespace krw::server
