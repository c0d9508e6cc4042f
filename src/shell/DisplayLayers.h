#pragma once

namespace krw::layers {

// The names of the display layers in `Global_Containers`, bottom to top.
inline constexpr const char* kBackdrop = "0";  // black, behind everything
inline constexpr const char* kItemA = "1";     // the two item containers, used in turn
inline constexpr const char* kItemB = "2";
inline constexpr const char* kWebItems = "3";         // black under the web view, for web items
inline constexpr const char* kBootBackground = "00";  // the boot screen's background
inline constexpr const char* kFront = "10";           // logo, boot and pairing texts

}  // namespace krw::layers
