/*
 * Keeps the online state current by pinging the player's server in an endless chain, and runs the
 * start-up steps that wait for the first verdict. Each answer is sorted into load failure, the
 * server's own page, a foreign page or a refused status; that sets the shared flags and the delay
 * to the next ping. The first good answer, or failures beyond the limit, triggers
 * startUpStepsOnce, whichever comes first.
 */
#include "platform/net/HttpClient.h"
#include "shell/ComposedMessages.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"
#include "upkeep/ControlReply.h"
#include "upkeep/Upkeep.h"

namespace krw {

namespace {
constexpr double kAfterGoodAnswer = 10;
constexpr double kAfterForeignAnswer = 30;
constexpr double kAfterRefusedStatus = 15;
constexpr double kAfterLoadFailure = 5;
constexpr int kFailuresBeforeOffline = 5;
constexpr double kInitAfterFirstAnswerWhenLaunchedBySystem = 25;
constexpr double kInitAfterFirstAnswer = 50;
constexpr double kAlarmSetUpAfterFirstAnswerWhenLaunchedBySystem = 30;

// The player's own server starts its ping page with the marker, letter case included.
bool carriesMarker(const std::string& body) { return body.compare(0, 3, kPingPageMarker) == 0; }
}  // namespace

void Upkeep::check_if_is_have_connection_internet() {
  // Returning without arming a timer ends the chain once a restart is committed.
  if (Global_appIraReiniciar) return;
  HttpRequest request;
  request.url = app_.shell.hostUrl("ping", false);
  request.noCache = true;
  app_.platform.http.send(std::move(request), [this](HttpResponse reply) { pingAnswered(reply); });
}

// A refused status leaves the online flags and the failure count as they were; it is reported to
// the shell and the ping repeats after 15 s.
void Upkeep::pingAnswered(const HttpResponse& reply) {
  auto& shell = app_.shell;
  double next = kAfterRefusedStatus;
  if (!reply.ok()) {
    shell.hostFailed("ping");
    ++Global_isOnline_count_tentativas;
    // Five failures are tolerated and the sixth turns the player offline. With 5 s between tries
    // that is at least 25 s after the first failure. Only a good answer resets the count, so
    // failures add up across foreign or refused answers.
    if (Global_isOnline_count_tentativas > kFailuresBeforeOffline) {
      Global_isOnlineBlocked = false;
      Global_isOnline = false;
      startUpStepsOnce(false);
    }
    next = kAfterLoadFailure;
  } else if (isAcceptedStatus(reply.status) && carriesMarker(reply.body)) {
    Global_isOnlineBlocked = false;
    Global_isOnline = true;
    Global_isOnline_count_tentativas = 0;
    startUpStepsOnce(true);
    next = kAfterGoodAnswer;
  } else if (isAcceptedStatus(reply.status)) {
    // Someone else answered: a portal or a filter stands between the player and its server.
    Global_isOnlineBlocked = true;
    Global_isOnline = false;
    shell.hostFailed("ping");
    if (Global_Status == "problema-conexao-servidor") {
      shell.mostrarTextoGlobal(ComposedMessages{shell.messages()}.networkBlocked());
    }
    next = kAfterForeignAnswer;
  } else {
    shell.hostFailed("ping");
  }
  // Good answers are left out of the trace, which would otherwise gain a line every 10 s.
  if (next != kAfterGoodAnswer) {
    app_.shell.myTrace(kTraceInfo, "check_if_is_have_connection_internet: status", reply.status, "online",
                       Global_isOnline, "blocked", Global_isOnlineBlocked, "failures",
                       Global_isOnline_count_tentativas);
  }
  app_.platform.timers.delayedCall(next, [this] { check_if_is_have_connection_internet(); });
}

void Upkeep::startUpStepsOnce(bool success) {
  if (Global_check_if_is_have_connection_internet_jaFezConfiguracoesIniciais) return;
  // Set before any step runs, so a later change of verdict cannot start the steps again.
  Global_check_if_is_have_connection_internet_jaFezConfiguracoesIniciais = true;
  auto& shell = app_.shell;
  auto& timers = app_.platform.timers;
  if (!success) {
    // Offline there is nothing to wait for, so both steps run at once; after a good answer they
    // may be delayed, longer for some launches than others.
    if (shell.Global_engines_started) shell._init_();
    configureInitialAlarmManager();
    return;
  }
  const bool bySystem = shell.Global_wasAutoStarted;
  if (shell.Global_engines_started) {
    timers.delayedCall(bySystem ? kInitAfterFirstAnswerWhenLaunchedBySystem : kInitAfterFirstAnswer,
                       [&shell] { shell._init_(); });
  }
  if (bySystem) {
    timers.delayedCall(kAlarmSetUpAfterFirstAnswerWhenLaunchedBySystem, [this] { configureInitialAlarmManager(); });
  } else {
    configureInitialAlarmManager();
  }
}

}  // namespace krw
