/*
 * Converts the resume point to and from its one-line text, reading damaged positions as 0 rather
 * than failing.
 */
#include "upkeep/ResumePoint.h"

#include <charconv>
#include <vector>

#include "platform/codec/TextParts.h"

namespace krw {
namespace {

int positionOf(const std::vector<std::string_view>& parts, size_t i) {
  if (i >= parts.size()) return 0;
  const auto digits = trimmed(parts[i]);
  int value = 0;
  const auto res = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The number must fill the whole part: "12x" stops early and a value too large for int reports
  // an error, so both read as 0.
  const bool whole = res.ec == std::errc() && res.ptr == digits.data() + digits.size() && !digits.empty();
  return whole && value > 0 ? value : 0;
}

}  // namespace

std::string resumePointText(const ResumePoint& point) {
  return point.uidList + "::" + std::to_string(point.savedIndex) + "::" + std::to_string(point.savedIndexSubItem);
}

std::optional<ResumePoint> parseResumePoint(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const auto parts = splitAt(text, "::");
  return ResumePoint{std::string(trimmed(parts[0])), positionOf(parts, 1), positionOf(parts, 2)};
}

}  // namespace krw
