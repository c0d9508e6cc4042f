#pragma once
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "content-server/ContentServer.h"

namespace krw::server {

// One play-log message as the server received it: posted alone, or as a line of an uploaded
// log file (then `status` and `autorestarted` are empty and `fromFile` is set).
struct PlayLogMessage {
  std::string msg;
  std::string timestamp;
  std::string status;
  std::string autorestarted;
  FormFields fields;  // every form field of a posted message
  bool fromFile = false;
};

// The play-log endpoint: keeps, per device code and in the order of arrival, every message
// posted to it and every log file uploaded to it. Safe to call from several threads.
class PlayLog {
 public:
  HttpResponse receive(const ReceivedRequest& request);

  // Posted messages and the lines of uploaded files, in the order they arrived.
  std::vector<PlayLogMessage> messages(const std::string& deviceCode) const;
  // The uploaded files themselves, whole, in order.
  std::vector<std::string> uploads(const std::string& deviceCode) const;

  // The messages of an uploaded log file: one per line "timestamp#msg;" with %XX escapes.
  static std::vector<PlayLogMessage> parseLogFile(std::string_view file);

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::vector<PlayLogMessage>> messages_;
  std::map<std::string, std::vector<std::string>> uploads_;
};

}  // namespace krw::server
