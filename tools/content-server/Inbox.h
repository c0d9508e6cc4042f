#pragma once
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "content-server/ContentServer.h"

namespace krw::server {

struct PlayLogMessage;

// Keeps what players send as files, one folder per device below the keep folder:
//   playlog.jsonl         every play-log message, posted or from an uploaded log file, one JSON
//                         object a line: timestamp, status, autorestarted, msg (as sent), text
//                         (readable), fromFile
//   analytics-NNNN.log    each uploaded play-log file, whole
//   screenshot-NNNN.jpg   each uploaded screenshot
//   error-NNNN.json       each error report, its form fields
//   errorlog-NNNN.log     each uploaded exception log
// A device code that is not a plain name (letters, digits, "-", "_") gets the folder
// "device-" + its MD5, so no code can reach outside the keep folder. Files already there are
// never overwritten: numbering goes on after them. Safe to call from several threads.
class Inbox {
 public:
  // One line for a person about something that arrived.
  using Notice = std::function<void(const std::string& line)>;

  explicit Inbox(std::filesystem::path keepDir, Notice notice = {});

  // Routes the play-log, screenshot and error endpoints of server through this inbox; the play
  // log still reaches server.playLog(), so in-process readers see the same messages.
  void attachTo(ContentServer& server);

  HttpResponse receivePlayLog(ContentServer& server, const ReceivedRequest& request);
  HttpResponse receiveScreenshot(const ReceivedRequest& request);
  HttpResponse receiveError(const ReceivedRequest& request);

  std::filesystem::path deviceFolder(const std::string& deviceCode) const;

  // A play-log text for people: a status message (Base64 of {"MSG":..,"TL":..}) gives its MSG,
  // anything else is shown as sent.
  static std::string readable(const std::string& msg);

 private:
  void keepMessage(const std::string& deviceCode, const PlayLogMessage& message);
  std::filesystem::path keepNumbered(const std::string& deviceCode, const std::string& stem,
                                     const std::string& extension, const std::string& bytes);
  void tell(const std::string& line) const;

  std::filesystem::path keepDir_;
  Notice notice_;
  std::mutex mutex_;
  std::map<std::string, int> nextNumber_;  // by device folder and stem
};

}  // namespace krw::server
