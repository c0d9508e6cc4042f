#include "platform/net/HttpClient.h"
#include "shell/PlayerApp.h"

namespace krw {

namespace {
constexpr double kNextAfterOnline = 10;
constexpr double kNextAfterForeignAnswer = 30;
constexpr double kNextAfterBadStatus = 15;
constexpr double kNextAfterFailure = 5;
constexpr int kFailuresBeforeOffline = 5;

bool acceptedStatus(int status) {
  return status == 200 || status == 302 || status == 304 || status == 307 || status == 308;
}
}  // namespace

void Upkeep::check_if_is_have_connection_internet() {
  if (Global_appIraReiniciar) return;
  HttpRequest ping;
  ping.url = app_.shell.hostGroups.getURLPath("ping", false, false);
  app_.platform.http.send(std::move(ping), [this](HttpResponse reply) { connectionAnswer(reply); });
}

void Upkeep::connectionAnswer(const HttpResponse& reply) {
  auto& hosts = app_.shell.hostGroups;
  double next = kNextAfterFailure;
  if (!reply.ok()) {
    hosts.getURLPath("ping", true);
    if (++Global_isOnline_count_tentativas > kFailuresBeforeOffline) Global_isOnline = false;
  } else if (!acceptedStatus(reply.status)) {
    hosts.getURLPath("ping", true);
    next = kNextAfterBadStatus;
  } else if (reply.body.rfind(kPingPageMarker, 0) == 0) {
    Global_isOnline = true;
    Global_isOnline_count_tentativas = 0;
    next = kNextAfterOnline;
  } else {
    // Someone else's page: a captive portal or a proxy answers in place of the server.
    Global_isOnline = false;
    hosts.getURLPath("ping", true);
    next = kNextAfterForeignAnswer;
  }
  app_.shell.myTrace(kTraceInfo, "check_if_is_have_connection_internet: online", Global_isOnline, "next in", next);
  app_.platform.timers.delayedCall(next, [this] { check_if_is_have_connection_internet(); });
}

}  // namespace krw
