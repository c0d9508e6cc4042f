/*
 * Posts a player command to the server as a form and, if the command asks for it, restarts the app
 * once the server has accepted it. PutPlayerOnlineCommand decides between sending and waiting; the
 * waiting path comes back through it 60 seconds later with the next attempt number. The attempt
 * number travels in the arguments and the callbacks, so several commands can be under way without
 * sharing a counter.
 */
#include <algorithm>

#include "platform/net/RequestFailure.h"
#include "shell/DateText.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"
#include "store/Store.h"
#include "upkeep/ControlReply.h"
#include "upkeep/Upkeep.h"

namespace krw {

namespace {
constexpr const char* kGroup = "putplayeronlinecommand";
constexpr int kLastAttempt = 2;
constexpr double kRetryDelay = 60;
constexpr double kRestartDelay = 1;

bool restartsOnSuccess(const FormFields& extra) {
  return std::any_of(extra.begin(), extra.end(),
                     [](const auto& field) { return field.first == "restart_on_success" && field.second == "true"; });
}
}  // namespace

void Upkeep::PutPlayerOnlineCommand(const std::string& command, const FormFields& extra, bool retry, int attempt) {
  // These checks run again on each retry, because a retry enters here: a command still waiting
  // when the app starts closing is dropped.
  if (app_.shell.closing() || command.empty()) return;
  if (app_.store.config.getCodigoParaURL().empty()) return;
  // Being offline uses up an attempt number too, since the waiting path raises it without a send.
  if (attempt <= kLastAttempt && Global_isOnline) {
    sendPlayerCommand(command, extra, retry, attempt);
  } else {
    retryPlayerCommand(command, extra, retry, attempt);
  }
}

void Upkeep::sendPlayerCommand(const std::string& command, const FormFields& extra, bool retry, int attempt) {
  HttpRequest request;
  request.method = HttpRequest::Method::Post;
  request.bodyKind = HttpRequest::BodyKind::Form;
  request.noCache = true;
  request.url = app_.shell.hostUrl(kGroup) + app_.store.config.getCodigoParaURL();
  request.form = {{"command", command}, {"timestamp", localDateText(app_.platform.clock.wallMs())}};
  request.form.insert(request.form.end(), extra.begin(), extra.end());
  // The callback holds its own copies of the command and fields, as the caller's references may be
  // gone when the reply comes.
  app_.platform.http.send(std::move(request), [this, command, extra, retry, attempt](HttpResponse reply) {
    if (!reply.ok()) {
      app_.shell.myTrace(kTraceError, "PutPlayerOnlineCommand: not sent", command, failedRequestText(reply));
      app_.shell.hostFailed(kGroup);
      return;
    }
    if (!isAcceptedReply(reply)) {
      app_.shell.myTrace(kTraceError, "PutPlayerOnlineCommand: refused", command, failedRequestText(reply));
      retryPlayerCommand(command, extra, retry, attempt);
      app_.shell.hostFailed(kGroup);
      return;
    }
    if (!restartsOnSuccess(extra)) return;
    Global_delayedCall_RestartOrExit_kill();  // this restart replaces a pending fallback
    app_.shell.set_AppVaiReiniciar(true);
    app_.platform.timers.delayedCall(kRestartDelay, [this] { disposeAll_and_restartApp(); });
  });
}

// Only with retry on: every caller in this system sends a player command once.
void Upkeep::retryPlayerCommand(const std::string& command, const FormFields& extra, bool retry, int attempt) {
  // Attempt 2 may still schedule number 3, which is then neither sent nor scheduled again, so the
  // chain ends there.
  if (!retry || attempt > kLastAttempt) return;
  app_.platform.timers.delayedCall(kRetryDelay, [this, command, extra, retry, attempt] {
    PutPlayerOnlineCommand(command, extra, retry, attempt + 1);
  });
}

}  // namespace krw
