/*
 * Posts one error text to the current host of the group "error" and, if that fails, tries again
 * through a timer with the next host. All that a retry needs travels in the timer's closure, so
 * several reports can be under way without sharing state.
 */
#include "shell/ErrorReport.h"

#include "platform/net/HttpClient.h"
#include "platform/net/RequestFailure.h"
#include "shell/DateText.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"
#include "store/Store.h"
#include "upkeep/Upkeep.h"

namespace krw {

namespace {
constexpr double kRetrySeconds = 60;
// Attempts count from 1. A second failure still schedules a call, but that one has attempt 3 and
// returns at the check before sending.
constexpr int kLastAttempt = 2;
}  // namespace

void ErrorReport::later(const std::string& msg, const std::optional<FormFields>& extra, const std::string& timestamp,
                        bool retry, int attempt) {
  if (!retry) return;
  app_.platform.timers.delayedCall(kRetrySeconds, [this, msg, extra, timestamp, retry, attempt] {
    PutOnlineError(msg, extra, timestamp, retry, attempt + 1);
  });
}

void ErrorReport::PutOnlineError(const std::string& msg, const std::optional<FormFields>& extra,
                                 const std::string& timestamp, bool retry, int attempt) {
  auto& shell = app_.shell;
  if (shell.Global_appIraFechar || msg.empty()) return;
  const std::string code = app_.store.config.getCodigoParaURL();
  if (code.empty()) {
    later(msg, extra, timestamp, retry, attempt);
    return;
  }
  // While offline the report is dropped, with no retry.
  if (attempt > kLastAttempt || !app_.upkeep.Global_isOnline) return;
  // Fixed at the first send and handed to the retry, which so carries the first time and not its
  // own.
  const std::string sentAt = timestamp.empty() ? localDateText(app_.platform.clock.wallMs()) : timestamp;

  HttpRequest request;
  request.method = HttpRequest::Method::Post;
  request.bodyKind = HttpRequest::BodyKind::Form;
  request.url = shell.hostGroups.getURLPath("error") + code;
  request.noCache = true;
  // A loader's error text may quote a URL with its password.
  request.form = {{"msg", shell.traceRedactor.scrub(msg)}, {"timestamp", sentAt}};
  if (extra) request.form.insert(request.form.end(), extra->begin(), extra->end());
  app_.platform.http.send(std::move(request), [this, msg, extra, sentAt, retry, attempt](HttpResponse reply) {
    if (reply.ok() && isAcceptedStatus(reply.status)) return;
    app_.shell.myTrace(kTraceError, "PutOnlineError: not taken:", failedRequestText(reply));
    // Called for its rotation alone; the retry builds its URL anew and so reaches the next host.
    app_.shell.hostGroups.getURLPath("error", true);
    later(msg, extra, sentAt, retry, attempt);
  });
}

}  // namespace krw
