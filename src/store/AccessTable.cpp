/*
 * Keeps use records in a vector of slots, with a map from key to slot position. Slots are not
 * erased, so positions stay valid while entries are nulled or added.
 */
#include "store/AccessTable.h"

#include <charconv>
#include <ctime>

namespace krw {

CacheAccessEntry* AccessTable::find(const std::string& key) {
  const auto it = index_.find(key);
  if (it == index_.end() || !slots_[it->second].second) return nullptr;
  return &*slots_[it->second].second;
}

const CacheAccessEntry* AccessTable::find(const std::string& key) const {
  return const_cast<AccessTable*>(this)->find(key);
}

// The returned reference holds until a later call adds a key, since the vector may then move its
// slots.
CacheAccessEntry& AccessTable::obtain(const std::string& key) {
  const auto it = index_.find(key);
  if (it == index_.end()) {
    index_.emplace(key, slots_.size());
    slots_.emplace_back(key, CacheAccessEntry{});
    return *slots_.back().second;
  }
  auto& entry = slots_[it->second].second;
  if (!entry) entry.emplace();
  return *entry;
}

void AccessTable::setNull(const std::string& key) {
  const auto it = index_.find(key);
  if (it != index_.end()) slots_[it->second].second.reset();
}

std::optional<long long> parseDecimal(std::string_view text) {
  // std::from_chars takes "-" but not "+", so the plus is removed here; "+-5" must still fail.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (text.empty() || text.front() == '-') return std::nullopt;
  }
  long long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Trailing characters ("12x") and values beyond long long give no number.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string nextDaySameClockTime(std::int64_t nowMs) {
  const std::time_t seconds = static_cast<std::time_t>(nowMs / 1000);
  std::tm local{};
  localtime_r(&seconds, &local);
  // std::mktime normalises the day, so 32 January becomes 1 February.
  local.tm_mday += 1;
  local.tm_isdst = -1;  // the next day may lie on the other side of a daylight-saving change
  const std::time_t next = std::mktime(&local);
  return std::to_string(static_cast<std::int64_t>(next) * 1000 + nowMs % 1000);
}

}  // namespace krw
