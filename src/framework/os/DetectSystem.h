#pragma once
#include <string_view>

namespace krw {

// Tells the desktop systems apart by the operating-system text the runtime reports. Linux is
// neither of them.
struct DetectSystem {
  static bool isWindows(std::string_view osDescription) { return osDescription.find("Win") != std::string_view::npos; }
  static bool isMac(std::string_view osDescription) { return osDescription.find("Mac") != std::string_view::npos; }
};

}  // namespace krw
