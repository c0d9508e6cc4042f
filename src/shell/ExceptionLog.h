#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <variant>

namespace krw {

class PlayerApp;

// One report for the exception log: what went wrong and when its source says it happened
// (a date text, or milliseconds since the Unix epoch).
struct ExceptionReport {
  std::string name = "UNKNOWN";
  std::string reason = "UNKNOWN";
  std::string report;
  std::variant<std::string, int64_t> timestamp;
};

// "DATE::" + the time as local date text + "||NAME::" ... "||REPORT::" + the report.
std::string exceptionPayload(const ExceptionReport& report);
// "{T::" + the moment of writing + "||B64::" + the payload in Base64 (76-column lines) + "}" and a line end.
std::string exceptionRecord(const std::string& writtenAt, const std::string& payload);

// The exception log "logs/error.log": crash reports of the previous run, uncaught errors and
// media-player errors are appended to it as records, and it is uploaded to the "error" group
// every 350 s. Only what an accepted upload carried is removed afterwards, so a refused upload
// loses nothing and records appended while an upload runs go with the next one.
class ExceptionLog {
 public:
  static constexpr const char* kPath = "logs/error.log";

  explicit ExceptionLog(PlayerApp& app) : app_(app) {}
  ExceptionLog(const ExceptionLog&) = delete;
  ExceptionLog& operator=(const ExceptionLog&) = delete;

  // Appends one record now, or 30 s later while the permissions are not settled; drops it while
  // closing. `written` runs once the record is in the file.
  void salvarLogException(const ExceptionReport& report, std::function<void()> written = {});
  // A plain text: name and reason "UNKNOWN", the moment of the call as its time.
  void salvarLogException(const std::string& text);

  // The upload, run by the 350 s task.
  void enviarLogException();
  void enviarLogException_COMPLETE();
  void enviarLogException_IO_ERROR();
  void enviarLogException_clearLogs(int retries = 0);

 private:
  std::string nativePath(const std::string& relative) const;
  bool append(const std::string& record);

  PlayerApp& app_;
  std::string uploaded_;  // the bytes that the upload under way sends
};

}  // namespace krw
