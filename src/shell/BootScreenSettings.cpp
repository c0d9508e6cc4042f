/*
 * Turns setting texts into a colour or an opacity without ever failing: whatever cannot be read in
 * full becomes 0.
 */
#include "shell/BootScreenSettings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "platform/codec/TextParts.h"

namespace krw {

uint32_t colourSetting(std::string_view text) {
  text = trimmed(text);
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  if (text.empty() || text.front() == '-' || text.front() == '+') return 0;
  unsigned long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // Trailing characters and overflow are refused too. Only the low 24 bits count, so "0x80FF8040"
  // gives 0xFF8040.
  if (error != std::errc() || end != text.data() + text.size()) return 0;
  return static_cast<uint32_t>(value & 0xFFFFFF);
}

double opacitySetting(std::string_view text) {
  text = trimmed(text);
  if (text.empty()) return 0;
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars also accepts "inf" and "nan", which must not reach the clamp.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return 0;
  return std::clamp(value, 0.0, 1.0);
}

}  // namespace krw
