/*
 * Turns the list of alarms into one JSON document and back. Reading is lenient and keeps each
 * entry that is well formed, while saving replaces the whole list.
 */
#include "platform/linux/AlarmFile.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/linux/LinuxFiles.h"

namespace krw {

using nlohmann::json;

std::vector<AlarmRequest> AlarmFile::load() const {
  std::vector<AlarmRequest> alarms;
  const auto text = readTextFile(path_);
  if (!text) return alarms;
  // With exceptions off, broken text gives a discarded value, which fails the is_object test
  // below.
  const json doc = json::parse(*text, nullptr, false);
  if (!doc.is_object() || !doc.contains("alarms") || !doc["alarms"].is_array()) return alarms;
  for (const auto& entry : doc["alarms"]) {
    // A missing key yields null, which fails the type test like a value of the wrong type.
    if (!entry.is_object() || !entry.value("id", json()).is_number_integer() ||
        !entry.value("wallMs", json()).is_number_integer() || !entry.value("data", json()).is_string())
      continue;
    AlarmRequest alarm;
    alarm.id = entry["id"].get<int>();
    alarm.wallMs = entry["wallMs"].get<int64_t>();
    alarm.data = entry["data"].get<std::string>();
    // For a repeated id the later entry wins, in the earlier one's position.
    auto same = std::find_if(alarms.begin(), alarms.end(), [&](const auto& a) { return a.id == alarm.id; });
    if (same == alarms.end())
      alarms.push_back(alarm);
    else
      *same = alarm;
  }
  return alarms;
}

bool AlarmFile::save(const std::vector<AlarmRequest>& alarms) const {
  json list = json::array();
  for (const auto& a : alarms) list.push_back({{"id", a.id}, {"wallMs", a.wallMs}, {"data", a.data}});
  // The replace handler keeps dump from throwing when data is not valid UTF-8.
  return writeFileAtomic(path_, json{{"alarms", list}}.dump(-1, ' ', false, json::error_handler_t::replace) + "\n");
}

}  // namespace krw
