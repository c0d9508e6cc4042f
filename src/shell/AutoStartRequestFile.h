#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace krw {

// "autostart_permission_requests.xml": how many launches asked for the auto-start permission
// without getting it, or showed that auto-start is not supported.
inline constexpr const char* kAutoStartRequestsFile = "autostart_permission_requests.xml";

// The file's whole text holding count.
std::string autoStartRequestFileText(int count);
// The count the text holds: nothing when the text is not one XML element; 0 when `requests`
// is missing or not a whole number of at least 0.
std::optional<int> autoStartRequestCount(std::string_view text);

}  // namespace krw
