#include "shell/DateText.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"
#include "shell/TraceText.h"
#include "store/Store.h"
#include "upkeep/Upkeep.h"

namespace krw {

namespace {
constexpr double kAfterReply = 15;
constexpr double kAfterFailure = 10;
constexpr double kWithoutCodeOrNetwork = 6;
constexpr const char* kGroup = "getplayeronlinecommand";
constexpr const char* kVideoQueue = "video";
// A command reply is a few dozen bytes; anything near this is not one.
constexpr ControlRequest::Limits kReplyLimits{0, 64 * 1024};
}  // namespace

Upkeep::Upkeep(PlayerApp& app) : app_(app), commandPoll_(app.platform.http, app.platform.timers, kReplyLimits) {}

void Upkeep::GetPlayerOnlineCommand() {
  if (Global_appIraReiniciar) return;  // a restart is committed: the chain ends for this run
  const std::string code = app_.store.config.getCodigoParaURL();
  if (code.empty() || !Global_isOnline) {
    armCommandPoll(kWithoutCodeOrNetwork);
    return;
  }
  const auto& store = app_.store;
  const int downloads = store.getDownloadChildrens(kVideoQueue);
  HttpRequest request;
  request.method = HttpRequest::Method::Post;
  request.bodyKind = HttpRequest::BodyKind::Form;
  request.noCache = true;
  request.url = app_.shell.hostUrl(kGroup) + code;
  request.form = {
      {"timestamp", localDateText(app_.platform.clock.wallMs())},
      {"status", Global_Status},
      {"autorestarted", formFlag(app_.shell.Global_autoRestarted)},
      {"baixando_videos", formFlag(app_.shell.videoDownloading())},
      {"downloadfilescount", std::to_string(downloads)},
      {"downloadprogress",
       traceText(downloads > 0 ? store.get_Download_Progress_OverralDownloadProgress(kVideoQueue) : 1)},
      {"downloadbytesloaded",
       traceText(downloads > 0 ? store.get_Download_Progress_DownloadBytesLoaded(kVideoQueue) : 0)},
      {"downloadbytestotal",
       traceText(downloads > 0 ? store.get_Download_Progress_DownloadBytesTotal(kVideoQueue) : 0)},
  };
  const bool sent = commandPoll_.send(std::move(request), [this](ControlReply reply) { commandPollReplied(reply); });
  if (!sent) armCommandPoll(kAfterFailure);  // only one poll runs at a time; this one never left
}

void Upkeep::commandPollReplied(const ControlReply& reply) {
  if (reply.kind != ControlReply::Kind::Accepted) {
    app_.shell.myTrace(kTraceError, "GetPlayerOnlineCommand: no usable reply:", reply.failure);
    app_.shell.hostFailed(kGroup);
    armCommandPoll(reply.kind == ControlReply::Kind::Failed ? kAfterFailure : kAfterReply);
    return;
  }
  // Armed first: whatever a command does, the chain goes on.
  armCommandPoll(kAfterReply);
  const pugi::xml_node root = reply.document->document_element();
  const pugi::xml_node command = root.child("command");
  if (!command || command.next_sibling("command")) return;  // exactly one command, or nothing
  // A redirect may have brought the reply over plain http even when the request went out secured.
  runRemoteCommand(command.text().as_string(), reply.finalUrl);
}

void Upkeep::armCommandPoll(double seconds) {
  app_.platform.timers.delayedCall(seconds, [this] { GetPlayerOnlineCommand(); });
}

}  // namespace krw
