/*
 * Small functions that keep no state of their own: a reversed comparison of dotted version texts,
 * an operating-system version read once and then reused, a random integer and a keep-alive line.
 * The version store, the random source and the debug output are passed in by the caller.
 */
#include "shell/SmallOperations.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace krw {
namespace {

std::vector<std::string> splitAtDots(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t dot; (dot = text.find('.', start)) != std::string::npos; start = dot + 1)
    parts.push_back(text.substr(start, dot - start));
  // The text after the last dot is added here, so the result has at least one part: "7" gives one,
  // and "" gives one empty part.
  parts.push_back(text.substr(start));
  return parts;
}

// Read as an unsigned 32-bit integer, wrapping like one; anything but decimal digits counts 0.
uint32_t partValue(const std::vector<std::string>& parts, size_t i) {
  if (i >= parts.size()) return 0;
  uint32_t value = 0;
  for (char c : parts[i]) {
    if (c < '0' || c > '9') return 0;
    value = value * 10u + static_cast<uint32_t>(c - '0');
  }
  return value;
}

int compareParts(const std::string& a, const std::string& b) {
  const auto as = splitAtDots(a), bs = splitAtDots(b);
  // Only a's parts are walked: "1.2" against "1.2.5" gives 0, while "1.2.5" against "1.2" compares
  // 5 with 0 and gives -1.
  for (size_t i = 0; i < as.size(); ++i) {
    const uint32_t x = partValue(as, i), y = partValue(bs, i);
    if (x > y) return -1;
    if (x < y) return 1;
  }
  return 0;
}

}  // namespace

int versionComparer(const std::optional<std::string>& a, const std::optional<std::string>& b,
                    const std::function<void(const std::string&)>& debugOut) {
  const int result = a && b ? compareParts(*a, *b) : 0;
  if (debugOut)
    debugOut("versionComparer " + a.value_or("(none)") + " " + b.value_or("(none)") + " = " + std::to_string(result));
  return result;
}

std::string getOSVersion(std::string& Global_OSVersion, const std::optional<std::string>& deviceRecordOSVersion) {
  if (Global_OSVersion != "0") return Global_OSVersion;
  if (!deviceRecordOSVersion || deviceRecordOSVersion->empty()) return "";
  Global_OSVersion = *deviceRecordOSVersion;
  return Global_OSVersion;
}

int generateRandonNumber(double min, double max, const std::function<double()>& random) {
  const double lo = std::ceil(min), hi = std::floor(max);
  // With min 1.2 and max 4.8, lo is 2 and hi is 4; r = 0.99 gives floor(2.97) + 2 = 4.
  return static_cast<int>(std::floor(random() * (hi - lo + 1)) + lo);
}

void imAlive(const std::function<void(const std::string&)>& debugOut) { debugOut("Im Alive! :)"); }

}  // namespace krw
