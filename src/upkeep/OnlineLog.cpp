/*
 * Reports plays to the server, one request per message, with a local file as fallback. A slot
 * method captures the text and time and waits two frames; PutPlayerOnlineLog then sends, postpones
 * or files the message. Failed sends come back through retryPlayLog with a higher attempt number.
 * The retry flag travels along and decides whether an undelivered message is kept at all.
 */
#include <algorithm>

#include "engine/Engine.h"
#include "platform/net/HttpClient.h"
#include "platform/net/RequestFailure.h"
#include "shell/DateText.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"
#include "store/Store.h"
#include "upkeep/ControlReply.h"
#include "upkeep/PlayLogLine.h"
#include "upkeep/Upkeep.h"

namespace krw {

namespace {
constexpr double kRetryDelay = 60;
constexpr int kLastSendAttempt = 2;
constexpr int kDelayFrames = 2;

// Replaces the first field of that name or appends a new one, so extra fields can override the
// standard ones without sending a name twice.
void setField(FormFields& form, const std::string& name, const std::string& value) {
  auto it = std::find_if(form.begin(), form.end(), [&name](const auto& field) { return field.first == name; });
  if (it == form.end()) {
    form.emplace_back(name, value);
  } else {
    it->second = value;
  }
}
}  // namespace

void Upkeep::SetMsgPutPlayerOnlineLog(const std::string& msg, const std::string& timestamp, const FormFields& extra,
                                      bool retry) {
  // The time is fixed here once, so a message delivered by a later attempt still carries the time
  // of the play.
  const std::string when = timestamp.empty() ? localDateText(app_.platform.clock.wallMs()) : timestamp;
  PutPlayerOnlineLog(msg, when, extra, retry, 1);
}

void Upkeep::PutPlayerOnlineLog(const std::string& msg, const std::string& timestamp, const FormFields& extra,
                                bool retry, int attempt) {
  if (app_.shell.closing() || msg.empty()) return;
  // Checked before the attempt limit: without a code a retried message keeps circling every 60 s
  // instead of going to the file. Once a code exists, a message already past attempt 2 is filed
  // without being sent.
  if (app_.store.config.getCodigoParaURL().empty()) {
    if (retry) retryPlayLog(msg, timestamp, extra, retry, attempt);
    return;
  }
  // With retry set, attempts 1 and 2 may send, 60 s apart; attempt 3 hands the line to the log
  // file. Without retry the message is dropped.
  if (attempt > kLastSendAttempt) {
    if (retry) salvarLogPlayerOnlineCommand(playLogLine(timestamp, msg));
    return;
  }
  // Being offline uses up an attempt just as a failed send does.
  if (!Global_isOnline) {
    if (retry) retryPlayLog(msg, timestamp, extra, retry, attempt);
    return;
  }
  sendPlayLog(msg, timestamp, extra, retry, attempt);
}

void Upkeep::retryPlayLog(const std::string& msg, const std::string& timestamp, const FormFields& extra, bool retry,
                          int attempt) {
  // The message is captured by value, because the caller's strings are gone when the timer fires.
  app_.platform.timers.delayedCall(kRetryDelay, [this, msg, timestamp, extra, retry, attempt] {
    PutPlayerOnlineLog(msg, timestamp, extra, retry, attempt + 1);
  });
}

void Upkeep::sendPlayLog(const std::string& msg, const std::string& timestamp, const FormFields& extra, bool retry,
                         int attempt) {
  HttpRequest request;
  request.method = HttpRequest::Method::Post;
  request.bodyKind = HttpRequest::BodyKind::Form;
  request.noCache = true;
  request.url = app_.shell.hostUrl("putplayeronlinelog") + app_.store.config.getCodigoParaURL();
  request.form = {{"msg", msg},
                  {"timestamp", timestamp},
                  {"autorestarted", app_.shell.Global_autoRestarted ? "1" : "0"},
                  {"status", Global_Status}};
  for (const auto& [name, value] : extra) setField(request.form, name, value);
  app_.platform.http.send(std::move(request), [this, msg, timestamp, extra, retry, attempt](HttpResponse reply) {
    if (isAcceptedReply(reply)) return;
    app_.shell.myTrace(kTraceError, "PutPlayerOnlineLog: not delivered:", failedRequestText(reply));
    app_.shell.hostFailed("putplayeronlinelog");
    if (retry) retryPlayLog(msg, timestamp, extra, retry, attempt);
  });
}

void Upkeep::SetMsgPutPlayerOnlineLog_do_indexAtualEmExecucao(int slot) {
  auto& engine = app_.engine;
  if (slot < 0 || slot >= static_cast<int>(engine.Global_arrayChildrens.size())) return;
  const ItemSlot& item = engine.Global_arrayChildrens[static_cast<size_t>(slot)];
  // Every play counts towards the play limits, whether or not the item has a text to report.
  engine.countPlay(slot);
  if (item.info.empty()) return;
  // Copied along with the time now, since the slot may hold another item two frames later.
  const std::string info = item.info;
  const std::string when = localDateText(app_.platform.clock.wallMs());
  app_.platform.timers.delayedCallFrames(kDelayFrames, [this, info, when] { SetMsgPutPlayerOnlineLog(info, when); });
  _set_breakpoint(true);
}

// Unlike the method above, this one counts no play, adds the field "ping" = "1" and sends without
// retry, so a failure leaves nothing in the file.
void Upkeep::SetMsgPutPlayerOnlineLog_do_indexAtualEmExecucao_for_LastLog(int slot) {
  const auto& slots = app_.engine.Global_arrayChildrens;
  if (slot < 0 || slot >= static_cast<int>(slots.size())) return;
  const std::string info = slots[static_cast<size_t>(slot)].info;
  if (info.empty()) return;
  const std::string when = localDateText(app_.platform.clock.wallMs());
  app_.platform.timers.delayedCallFrames(kDelayFrames, [this, info, when] {
    SetMsgPutPlayerOnlineLog(info, when, {{"ping", "1"}}, false);
  });
}

}  // namespace krw
