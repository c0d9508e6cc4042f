#pragma once
#include <functional>
#include <optional>
#include <string>

namespace krw {

// Compares dotted versions part by part. The sign is reversed: -1 when a is the greater
// version, 1 when b is, 0 when equal or when either is missing. Parts of b beyond a's count are
// not looked at; a part that is not a decimal number counts 0. Writes one line to debugOut.
int versionComparer(const std::optional<std::string>& a, const std::optional<std::string>& b,
                    const std::function<void(const std::string&)>& debugOut = {});

// The operating-system version: Global_OSVersion once read ("0" means not yet), else the device
// record's version, stored for later calls; "" (and nothing stored) without one.
std::string getOSVersion(std::string& Global_OSVersion, const std::optional<std::string>& deviceRecordOSVersion);

// An integer from ceil(min) to floor(max), both included; random gives r uniform in [0, 1).
int generateRandonNumber(double min, double max, const std::function<double()>& random);

// The keep-alive line of the locked idle state.
void imAlive(const std::function<void(const std::string&)>& debugOut);

}  // namespace krw
