/*
 * Appends reports to a log file as encoded records and uploads that file in one piece. An upload
 * works on a snapshot: the bytes are kept in memory and in a copy file, the copy is sent, and once
 * it is accepted those same bytes are cut off the front of the log. The flag
 * enviarLogException_running spans all of this, retries of the cut included, so that no second
 * upload can replace the snapshot.
 */
#include "shell/ExceptionLog.h"

#include "platform/fs/FileSystem.h"
#include "platform/net/HttpClient.h"
#include "platform/net/LogFileUpload.h"
#include "platform/net/RequestFailure.h"
#include "shell/DateText.h"
#include "shell/PlayerApp.h"
#include "shell/SharedHelpers.h"
#include "shell/Shell.h"
#include "store/Store.h"
#include "store/StoreContext.h"
#include "upkeep/Upkeep.h"

namespace krw {

namespace {
constexpr double kPermissionWaitSeconds = 30;
constexpr int kFirstClearRetrySeconds = 5;
constexpr const char* kUploadName = "error.log";
// What an upload sends: a copy taken when it starts, so that records appended meanwhile stay out of it.
constexpr const char* kUploadCopy = "logs/error-upload.log";

// Milliseconds become local date text; a text is taken as it is, even when empty.
std::string timestampText(const ExceptionReport& report) {
  if (const auto* ms = std::get_if<int64_t>(&report.timestamp)) return localDateText(*ms);
  return std::get<std::string>(report.timestamp);
}
}  // namespace

std::string exceptionPayload(const ExceptionReport& report) {
  return "DATE::" + timestampText(report) + "||NAME::" + report.name + "||REASON::" + report.reason +
         "||REPORT::" + report.report;
}

std::string exceptionRecord(const std::string& writtenAt, const std::string& payload) {
  std::string record = "{T::" + writtenAt + "||B64::" + base64_encode(payload) + "}\n";
  std::string out;
  // Covers the line breaks inside the Base64 text as well as the closing one, so that the whole
  // record uses kLineEnd.
  for (const char c : record) {
    if (c == '\n') {
      out += kLineEnd;
    } else {
      out += c;
    }
  }
  return out;
}

// An empty string stands for a path that did not resolve.
std::string ExceptionLog::nativePath(const std::string& relative) const {
  const auto path = app_.store.files.resolve(relative);
  return path.value_or("");
}

bool ExceptionLog::append(const std::string& record) {
  const std::string path = nativePath(kPath);
  const FsStatus written = path.empty() ? FsStatus{false, "no storage root"} : FileSystem::append(path, record);
  if (!written) app_.shell.myTrace(kTraceError, "salvarLogException: the record is lost:", written.error);
  return written.ok;
}

void ExceptionLog::salvarLogException(const ExceptionReport& report, std::function<void()> written) {
  auto& shell = app_.shell;
  if (shell.Global_appIraFechar) return;
  if (!shell.Global_temPermissoes) {
    // The closure holds its own copy of the report, as the caller's may be gone by then. The call
    // starts over from the top: it waits again if the permissions are still missing and drops the
    // report if the player is closing.
    app_.platform.timers.delayedCall(kPermissionWaitSeconds, [this, report, written = std::move(written)]() mutable {
      salvarLogException(report, std::move(written));
    });
    return;
  }
  // A report may quote a request or a file; secrets never reach the log.
  const std::string now = localDateText(app_.platform.clock.wallMs());
  // Scrubbing has to come before the encoding, because a secret inside Base64 would no longer be
  // found as text.
  const std::string record = exceptionRecord(now, shell.traceRedactor.scrub(exceptionPayload(report)));
  if (append(record) && written) written();
}

void ExceptionLog::salvarLogException(const std::string& text) {
  ExceptionReport report;
  report.report = text;
  report.timestamp = localDateText(app_.platform.clock.wallMs());
  salvarLogException(report);
}

void ExceptionLog::enviarLogException() {
  auto& upkeep = app_.upkeep;
  if (upkeep.enviarLogException_running) return;
  if (app_.shell.Global_appIraFechar || !upkeep.Global_isOnline || !app_.shell.Global_temPermissoes) return;
  // From here on each way out has to clear the flag; one that left it set would block every later
  // upload.
  upkeep.enviarLogException_running = true;

  const std::string code = app_.store.config.getCodigoParaURL();
  const std::string path = nativePath(kPath);
  const std::string copy = nativePath(kUploadCopy);
  auto content = path.empty() ? FsResult<std::string>{} : FileSystem::readBytes(path);
  // An unreadable or empty log, a missing code or an unresolved path ends the run quietly; a later
  // call starts from scratch.
  if (!content || content.value->empty() || code.empty() || copy.empty()) {
    upkeep.enviarLogException_running = false;
    return;
  }
  if (const FsStatus made = FileSystem::writeBytes(copy, *content.value); !made) {
    app_.shell.myTrace(kTraceError, "enviarLogException: the upload cannot start:", made.error);
    upkeep.enviarLogException_running = false;
    return;
  }
  // Kept until the cut, which compares the front of the log with it.
  uploaded_ = std::move(*content.value);

  auto request = logFileUpload(app_.shell.hostGroups.getURLPath("error") + code, copy, kUploadName);
  app_.platform.http.send(std::move(request), [this](HttpResponse reply) {
    if (reply.ok() && isAcceptedStatus(reply.status)) {
      enviarLogException_COMPLETE();
      return;
    }
    app_.shell.myTrace(kTraceError, "enviarLogException: not taken:", failedRequestText(reply));
    enviarLogException_IO_ERROR();
  });
}

void ExceptionLog::enviarLogException_COMPLETE() { enviarLogException_clearLogs(); }

// The log itself is not touched, so a later run sends the same records again, with those added
// since, to the next host.
void ExceptionLog::enviarLogException_IO_ERROR() {
  FileSystem::remove(nativePath(kUploadCopy));
  uploaded_.clear();
  app_.upkeep.enviarLogException_running = false;
  app_.shell.hostGroups.getURLPath("error", true);
}

// Cuts the uploaded front off the log; whatever was appended during the upload stays.
void ExceptionLog::enviarLogException_clearLogs(int retries) {
  const std::string path = nativePath(kPath);
  auto current = path.empty() ? FsResult<std::string>{} : FileSystem::readBytes(path);
  // A log that is shorter than the snapshot or begins differently fails this comparison and is
  // left alone. With 500 bytes uploaded and 620 in the file now, the last 120 remain.
  if (current && !current.value->empty() && current.value->compare(0, uploaded_.size(), uploaded_) == 0) {
    const auto rest = std::string_view(*current.value).substr(uploaded_.size());
    const FsStatus cut = FileSystem::atomicReplace(path, rest);
    if (!cut) {
      app_.shell.myTrace(kTraceError, "enviarLogException_clearLogs:", cut.error);
      // Waits 5 s, then 6, 7 and so on, without a limit. Snapshot and flag stay set meanwhile,
      // since a new upload would send the accepted records a second time.
      app_.platform.timers.delayedCall(kFirstClearRetrySeconds + retries,
                                       [this, retries] { enviarLogException_clearLogs(retries + 1); });
      return;
    }
  }
  FileSystem::remove(nativePath(kUploadCopy));
  uploaded_.clear();
  app_.upkeep.enviarLogException_running = false;
}

}  // namespace krw
