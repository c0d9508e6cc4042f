#pragma once
#include <string>
#include <vector>

#include "platform/device/AppExtension.h"

namespace krw {

// The relaunch alarms that outlive the player, as a JSON file:
// {"alarms":[{"id":1,"wallMs":1767225700000,"data":"..."}]}
// Only id, wall time and data are kept: the launcher needs no more.
class AlarmFile {
 public:
  explicit AlarmFile(std::string path) : path_(std::move(path)) {}

  // The alarms by id; a missing or damaged file holds none (entries of the wrong form are skipped).
  std::vector<AlarmRequest> load() const;
  bool save(const std::vector<AlarmRequest>& alarms) const;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace krw
