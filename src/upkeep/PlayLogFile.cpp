/*
 * Keeps play log lines in a file and uploads them in bulk. An upload copies the log, remembers the
 * copied bytes in playLogUploaded_ and sends the copy; on success those bytes are cut from the
 * front of the log, and on failure the log stays whole for a later upload.
 * enviarLogPlayerOnlineCommand_running stays set from the start until the copy is removed, so
 * uploads do not overlap.
 */
#include "platform/fs/FileSystem.h"
#include "platform/net/HttpClient.h"
#include "platform/net/LogFileUpload.h"
#include "platform/net/RequestFailure.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"
#include "store/LocalStoreLayout.h"
#include "store/Store.h"
#include "upkeep/ControlReply.h"
#include "upkeep/Upkeep.h"

namespace krw {

namespace {
constexpr double kAppendRetryDelay = 60;
constexpr int kLastAppendAttempt = 2;
constexpr double kFirstClearRetryDelay = 5;
constexpr const char* kUploadName = "analytics.log";
// What an upload sends: a copy taken when it starts, so that lines appended meanwhile stay out of it.
constexpr const char* kUploadCopy = "logs/analytics-upload.log";
}  // namespace

std::string Upkeep::playLogPath() const { return app_.store.files.resolve(layout::kPlayLogFile).value_or(""); }

std::string Upkeep::playLogUploadPath() const { return app_.store.files.resolve(kUploadCopy).value_or(""); }

void Upkeep::salvarLogPlayerOnlineCommand(const std::string& line, int attempt) {
  // A line whose attempt number has passed 2 is dropped, which bounds the retries when the disk
  // keeps refusing.
  if (!app_.shell.mayWriteFiles() || attempt > kLastAppendAttempt) return;
  const std::string path = playLogPath();
  if (path.empty()) return;
  app_.platform.fs.appendAsync(path, line + "\n", [this, line, attempt](FsStatus status) {
    if (status) return;
    app_.shell.myTrace(kTraceError, "salvarLogPlayerOnlineCommand:", status.error);
    app_.platform.timers.delayedCall(kAppendRetryDelay,
                                     [this, line, attempt] { salvarLogPlayerOnlineCommand(line, attempt + 1); });
  });
}

void Upkeep::enviarLogPlayerOnlineCommand() {
  if (enviarLogPlayerOnlineCommand_running) return;
  if (!app_.shell.mayWriteFiles() || !Global_isOnline) return;
  enviarLogPlayerOnlineCommand_running = true;

  const std::string code = app_.store.config.getCodigoParaURL();
  const std::string path = playLogPath();
  const std::string copy = playLogUploadPath();
  auto content = path.empty() ? FsResult<std::string>{} : FileSystem::readBytes(path);
  // Nothing to send, no code or an unresolved path ends the attempt; the flag must be released
  // here or no later upload could start.
  if (!content || content.value->empty() || code.empty() || copy.empty()) {
    enviarLogPlayerOnlineCommand_running = false;
    return;
  }
  if (const auto written = FileSystem::writeBytes(copy, *content.value); !written) {
    app_.shell.myTrace(kTraceError, "enviarLogPlayerOnlineCommand: the upload cannot start:", written.error);
    enviarLogPlayerOnlineCommand_running = false;
    return;
  }
  // Kept until the reply so that the cut can compare the log with exactly what was sent.
  playLogUploaded_ = std::move(*content.value);

  auto request = logFileUpload(app_.shell.hostUrl("putplayeronlinelog") + code, copy, kUploadName);
  app_.platform.http.send(std::move(request), [this](HttpResponse reply) {
    if (isAcceptedReply(reply)) {
      enviarLogPlayerOnlineCommand_COMPLETE();
    } else {
      app_.shell.myTrace(kTraceError, "enviarLogPlayerOnlineCommand: not taken:", failedRequestText(reply));
      enviarLogPlayerOnlineCommand_IO_ERROR();
    }
  });
}

void Upkeep::enviarLogPlayerOnlineCommand_COMPLETE() { enviarLogPlayerOnlineCommand_clearLogs(); }

// Discards the copy and the remembered bytes but does not touch the log, so the same lines go out
// again with the next upload.
void Upkeep::enviarLogPlayerOnlineCommand_IO_ERROR() {
  FileSystem::remove(playLogUploadPath());
  playLogUploaded_.clear();
  enviarLogPlayerOnlineCommand_running = false;
  app_.shell.hostFailed("putplayeronlinelog");
}

// Reads the log afresh on each try, because lines may have been appended since the upload began.
// With 300 bytes uploaded and 350 now in the file, the last 50 are written back. If the front no
// longer matches, nothing is cut and only the clean-up runs.
void Upkeep::enviarLogPlayerOnlineCommand_clearLogs(int retries) {
  const std::string path = playLogPath();
  auto current = FileSystem::readBytes(path);
  // Only the uploaded front is cut; a file replaced meanwhile is left as it now is.
  if (current && current.value->compare(0, playLogUploaded_.size(), playLogUploaded_) == 0) {
    const auto rest = std::string_view(*current.value).substr(playLogUploaded_.size());
    // While the player is closing the log is not rewritten; this counts as a failed write and
    // takes the retry path.
    const bool mayWrite = !app_.shell.closing();
    const auto written = mayWrite ? FileSystem::atomicReplace(path, rest) : FsStatus{false, "the player is closing"};
    if (!written) {
      app_.shell.myTrace(kTraceError, "enviarLogPlayerOnlineCommand_clearLogs:", written.error);
      // The wait grows by one second with each retry: 5 s at retries 0, 6 s at 1, with no upper
      // limit on the number of tries.
      app_.platform.timers.delayedCall(kFirstClearRetryDelay + retries,
                                       [this, retries] { enviarLogPlayerOnlineCommand_clearLogs(retries + 1); });
      // Returns with the running flag and the remembered bytes still in place; a new upload before
      // the cut succeeds would send the same lines twice.
      return;
    }
  }
  FileSystem::remove(playLogUploadPath());
  playLogUploaded_.clear();
  enviarLogPlayerOnlineCommand_running = false;
}

}  // namespace krw
