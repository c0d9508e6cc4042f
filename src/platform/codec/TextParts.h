#pragma once
#include <string_view>
#include <vector>

namespace krw {

inline constexpr std::string_view kLineBlanks = " \t\r\n";
inline constexpr std::string_view kAllBlanks = " \t\r\n\f\v";

// The text without the given blanks at either end; "" when it holds nothing else.
std::string_view trimmed(std::string_view text, std::string_view blanks = kLineBlanks);

// The parts between each separator, empty ones included: "" is one empty part, "a::" two.
std::vector<std::string_view> splitAt(std::string_view text, std::string_view separator);

}  // namespace krw
