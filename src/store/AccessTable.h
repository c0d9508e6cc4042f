#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace krw {

// The use record of one cached file, keyed by its path below "cache/". Values read back from
// "access.xml" stay as their texts until a pass or an error count rewrites them.
struct CacheAccessEntry {
  std::optional<std::string> dataexpiracao;  // ms since the epoch as decimal text; "" never expires
  std::string steps = "0";                   // expiry passes that found it expired since its last use
  std::string errors = "0";                  // playback errors counted for the file
};

// `Global_AcessControl`: keyed by cache path, kept in insertion order so that the batches of a save
// count stable positions while uses add entries. A deleted file's entry becomes null; its key
// keeps its place until the run ends, and a null entry counts as missing everywhere.
class AccessTable {
 public:
  using Slot = std::pair<std::string, std::optional<CacheAccessEntry>>;

  // The live entry, or nullptr when it is missing or null.
  CacheAccessEntry* find(const std::string& key);
  const CacheAccessEntry* find(const std::string& key) const;
  // The live entry, created (with no errors) when missing or null.
  CacheAccessEntry& obtain(const std::string& key);
  void setNull(const std::string& key);

  size_t size() const { return slots_.size(); }
  const Slot& at(size_t i) const { return slots_[i]; }
  Slot& at(size_t i) { return slots_[i]; }

 private:
  std::vector<Slot> slots_;
  std::unordered_map<std::string, size_t> index_;
};

// A whole decimal number with an optional sign, nothing else.
std::optional<long long> parseDecimal(std::string_view text);
// The decimal text of the same local clock time on the next calendar day.
std::string nextDaySameClockTime(std::int64_t nowMs);

}  // namespace krw
