/*
 * Reads the version text and the refresh period out of a parsed sub-playlist. refreshMinutes picks
 * the period and may keep a fraction; refreshPeriodSeconds checks it again and rounds it down for
 * the timer.
 */
#include "playlist/SubPlaylistDocument.h"

#include <cmath>

#include "playlist/PlaylistNumbers.h"

namespace krw {

namespace {
constexpr double kDefaultMinutes = 5;
constexpr double kEmptyListMinutes = 2;
constexpr double kLongestMinutes = 365.0 * 24 * 60;

// NaN fails the first comparison and so counts as unusable; 7.9 passes and becomes 420 seconds,
// 0.9 does not.
bool usableMinutes(double minutes) { return std::floor(minutes) >= 1 && minutes <= kLongestMinutes; }
}  // namespace

std::string subPlaylistHash(const pugi::xml_node& root) { return root.child("hash").text().as_string(); }

double refreshMinutes(const pugi::xml_node& root) {
  if (!root.child("items").child("item")) return kEmptyListMinutes;
  const std::string ttl = root.child("ttl").text().as_string();
  if (ttl.empty()) return kDefaultMinutes;
  const double minutes = asNumber(ttl);
  return usableMinutes(minutes) ? minutes : kDefaultMinutes;
}

double refreshPeriodSeconds(double minutes) {
  return (usableMinutes(minutes) ? std::floor(minutes) : kDefaultMinutes) * 60;
}

}  // namespace krw
