#pragma once
#include <optional>
#include <string>

#include "platform/net/UrlCoding.h"

namespace krw {

class PlayerApp;

// The immediate error report of an item that failed to load or play: a form POST to the host
// group "error", sent at most twice (the second 60 s after a failed first) and never stored.
class ErrorReport {
 public:
  explicit ErrorReport(PlayerApp& app) : app_(app) {}
  ErrorReport(const ErrorReport&) = delete;
  ErrorReport& operator=(const ErrorReport&) = delete;

  // `extra`: further form fields (the item's uida and uidv), or none.
  void PutOnlineError(const std::string& msg, const std::optional<FormFields>& extra = std::nullopt,
                      const std::string& timestamp = "", bool retry = true, int attempt = 1);

 private:
  void later(const std::string& msg, const std::optional<FormFields>& extra, const std::string& timestamp, bool retry,
             int attempt);

  PlayerApp& app_;
};

}  // namespace krw
