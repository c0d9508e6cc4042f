/*
 * Turns the texts of playlist elements into values the engine can work with. numericValue is the
 * strict reading, in which the whole trimmed text must be a number, and numberValue and
 * integerValue only translate its NaN into none or 0. leadingInteger is the lenient one and stops
 * at the first character that is not a digit.
 */
#include "engine/ItemText.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "platform/codec/TextParts.h"

namespace krw {
namespace {

constexpr double kNotANumber = std::numeric_limits<double>::quiet_NaN();

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string itemText(const pugi::xml_node& item, const char* element) { return item.child_value(element); }

double numericValue(std::string_view text) {
  text = trimmed(text, kAllBlanks);
  if (text.empty()) return 0;
  const bool negative = text.front() == '-';
  if (negative || text.front() == '+') text.remove_prefix(1);
  // The sign is already gone here, so "-0x10" gives -16; a bare "0x" is too short and fails as a
  // decimal.
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  double value = 0;
  const char* end = text.data() + text.size();
  if (hex) {
    unsigned long long whole = 0;
    const auto [ptr, ec] = std::from_chars(text.data() + 2, end, whole, 16);
    if (ec != std::errc() || ptr != end) return kNotANumber;
    value = static_cast<double>(whole);
  } else {
    // from_chars would accept a second minus sign, "inf" and "nan" by itself; this test turns them
    // away.
    if (text.empty() || !(isDigit(text.front()) || text.front() == '.')) return kNotANumber;
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::general);
    // Trailing characters as in "12abc" and values too large for a double both end here.
    if (ec != std::errc() || ptr != end) return kNotANumber;
  }
  return negative ? -value : value;
}

std::optional<double> numberValue(std::string_view text) {
  const double value = numericValue(text);
  return std::isnan(value) ? std::nullopt : std::optional<double>(value);
}

int integerValue(std::string_view text) {
  const double value = numericValue(text);
  if (!std::isfinite(value)) return 0;
  // Clamped before the cast, because casting a double outside the range of int is undefined.
  if (value >= std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (value <= std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(value);
}

std::optional<double> leadingInteger(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string_view::npos) return std::nullopt;
  text.remove_prefix(first);
  const bool negative = text.front() == '-';
  if (negative || text.front() == '+') text.remove_prefix(1);
  if (text.empty() || !isDigit(text.front())) return std::nullopt;
  double value = 0;
  for (const char c : text) {
    if (!isDigit(c)) break;
    value = value * 10 + (c - '0');
  }
  // A number of seconds beyond a whole number's range is no usable length: it reads as none.
  if (value > std::numeric_limits<int>::max()) return std::nullopt;
  return negative ? -value : value;
}

std::string mediaCacheFolder(const pugi::xml_node& item) {
  for (const char* element : {"folder", "cat"}) {
    std::string folder = itemText(item, element);
    if (!folder.empty()) return folder;
  }
  return "global";
}

}  // namespace krw
