/*
 * Runs the player in a simulated world with virtual time and checks how it judges its ping page,
 * how long it waits before the next request, and which flags, host changes and start-up steps
 * follow. A world normally boots in its constructor; where the first request already matters, boot
 * is switched off, the replies or faults are set, and boot() is called by hand. runFor() then
 * moves time on, and the tests read the recorded requests and the upkeep flags. An injected fault
 * comes before the scripted replies, so a refused request uses up none of them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <deque>

#include "UpkeepWorld.h"
#include "shell/ComposedMessages.h"
#include "shell/Shell.h"

namespace krw::test {
namespace {

using server::ContentServer;
using Fault = SimHttpTransport::Fault;

// The virtual seconds between one ping request and the next.
std::vector<double> pingGaps(const UpkeepWorld& w) {
  // Starting at the second request keeps the result empty when none or one was sent. The times are
  // in microseconds, so requests at 83333 and 10133333 give a gap of 10.05.
  const auto sent = w.sentTo("/ping.html");
  std::vector<double> out;
  for (size_t i = 1; i < sent.size(); ++i) out.push_back(static_cast<double>(sent[i].atUs - sent[i - 1].atUs) / 1e6);
  return out;
}

// The ping page answers as scripted, one reply per request; the last one stays.
void scriptPing(UpkeepWorld& w, std::deque<HttpResponse> replies) {
  // The handler runs after this call has returned, so it shares ownership of the queue, which also
  // keeps its position from one request to the next. The list must hold at least one reply, since
  // front() is read without a check.
  auto left = std::make_shared<std::deque<HttpResponse>>(std::move(replies));
  w.world.server.route("ping", [left](const server::ReceivedRequest&) {
    HttpResponse r = left->front();
    if (left->size() > 1) left->pop_front();
    return r;
  });
}

HttpResponse page(int status, std::string body) { return ContentServer::text(status, std::move(body)); }

// One kind of answer and the state it must lead to. The period is the wait in seconds from an
// answer to the next request, without the round trip. When refused is set, the reply is not
// reached.
struct PeriodCase {
  const char* name;
  HttpResponse reply;
  bool refused;
  double period;
  bool online;
  bool blocked;
};

TEST(Connectivity, PeriodsAndFlagsAfterEachKindOfAnswer) {
  // The outcome turns on the status first and the exact text KRW second: 200 and 302 with the
  // marker count as good, a 200 without it counts as a foreign page, and a 500 stays a bad status
  // even with the marker in its body.
  const PeriodCase cases[] = {
      {"the own server's page", page(200, "KRW ping"), false, 10, true, false},
      {"a redirect status with the marker", page(302, "KRW"), false, 10, true, false},
      {"another server's page", page(200, "<html>Welcome to the hotel network</html>"), false, 30, false, true},
      {"the marker in another letter case", page(200, "krw ping"), false, 30, false, true},
      {"an empty page", page(200, ""), false, 30, false, true},
      {"a server error", page(500, "KRW"), false, 15, false, false},
      {"not found", page(404, ""), false, 15, false, false},
      {"a refused connection", page(200, "KRW"), true, 5, false, false},
  };
  for (const auto& c : cases) {
    UpkeepWorld::Options options;
    // The script and the fault must be in place before the first ping, which booting sets off.
    options.boot = false;
    UpkeepWorld w(options);
    scriptPing(w, {c.reply});
    if (c.refused) w.world.backend->http.addFault("/ping.html", Fault::refused());
    w.boot();
    // With the longest period of 30 s, requests go out at about 0.1, 30.1 and 60.2 s, so 65 s
    // gives the two gaps asserted below even in the slowest case.
    w.runFor(65);
    const auto periods = pingGaps(w);
    ASSERT_GE(periods.size(), 2u) << c.name;
    for (double p : periods) EXPECT_NEAR(p, c.period + 0.05, 0.01) << c.name;  // the period after the round trip
    EXPECT_EQ(w.upkeep().Global_isOnline, c.online) << c.name;
    EXPECT_EQ(w.upkeep().onlineBlocked(), c.blocked) << c.name;
  }
}

TEST(Connectivity, TheRequestIsAPlainUncachedGetOfThePage) {
  UpkeepWorld w;
  const auto sent = w.sentTo("/ping.html");
  ASSERT_EQ(sent.size(), 1u);
  const auto& r = sent[0].request;
  EXPECT_EQ(r.method, HttpRequest::Method::Get);
  EXPECT_TRUE(r.noCache);
  // The entries of the group hold host and path without a scheme, so the scheme is put in front
  // for the comparison.
  EXPECT_EQ(r.url, "http://" + w.app->shell.hostGroups.Global_URLPaths["ping"].urls[0]);
  EXPECT_EQ(r.url.substr(r.url.size() - 10), "/ping.html");
}

TEST(Connectivity, EveryBadAnswerMovesThePingGroupToItsNextHost) {
  UpkeepWorld::Options options;
  options.boot = false;
  UpkeepWorld w(options);
  scriptPing(w, {page(200, "portal"), page(503, ""), page(200, "KRW"), page(200, "KRW")});
  // The fault holds for one request, so the portal page answers the second request, the 503 the
  // third, and the marker the fourth and fifth.
  w.world.backend->http.addFault("/ping.html", Fault::refused(), 1);
  w.boot();
  // The waits add up to 5.05 + 30.05 + 15.05 + 10.05 = 60.2 s, so the fifth request falls inside
  // 70 s.
  w.runFor(70);
  const auto& hosts = w.app->shell.hostGroups.Global_URLPaths["ping"].urls;
  const auto sent = w.sentTo("/ping.html");
  ASSERT_GE(sent.size(), 5u);
  // refused, foreign, bad status: three moves; then the good answers stay on their host.
  const size_t expectedHost[] = {0, 1, 2, 3, 3};
  // The group needs at least four hosts here, because index 3 is read without a check.
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(sent[i].request.url, "http://" + hosts[expectedHost[i]]) << i;
}

TEST(Connectivity, RotationWrapsAroundAfterTheLastHost) {
  UpkeepWorld::Options options;
  options.boot = false;
  UpkeepWorld w(options);
  w.world.backend->http.addFault("/ping.html", Fault::refused());
  w.boot();
  const auto& group = w.app->shell.hostGroups.Global_URLPaths["ping"];
  const size_t n = group.urls.size();
  // A refusal takes 5.05 s with its round trip, so n of them and a second's margin reach request
  // n, counted from zero, the first one after a full round of the hosts.
  w.runFor(5.05 * static_cast<double>(n) + 1);
  const auto sent = w.sentTo("/ping.html");
  ASSERT_GE(sent.size(), n + 1);
  EXPECT_EQ(sent[n].request.url, sent[0].request.url);
}

TEST(Connectivity, FiveFailuresLeaveTheFlagAndTheSixthGoesOffline) {
  UpkeepWorld w;
  w.runFor(1);
  ASSERT_TRUE(w.upkeep().Global_isOnline);
  w.world.backend->http.addFault("/ping.html", Fault::refused());
  // The good answer came near 0.13 s, so the first refusal is about ten seconds after it and four
  // more follow 5.05 s apart; the run stops before the sixth.
  w.runFor(10 + 4 * 5.05 + 1);
  EXPECT_EQ(w.upkeep().pingFailures(), 5);
  EXPECT_TRUE(w.upkeep().Global_isOnline);
  w.runFor(5.1);
  EXPECT_EQ(w.upkeep().pingFailures(), 6);
  EXPECT_FALSE(w.upkeep().Global_isOnline);
}

TEST(Connectivity, SixFailuresBeforeAnyGoodAnswerStartUpAtOnce) {
  UpkeepWorld::Options options;
  options.boot = false;
  options.wallStartMs = 1577836800000;  // an implausible clock: only this check starts the alarms
  UpkeepWorld w(options);
  w.world.backend->http.addFault("/ping.html", Fault::refused());
  w.boot();
  // The fifth refusal comes near 20.3 s and the sixth near 25.4 s. The two runs end at about 24.75
  // and 25.75 s, one on each side of the sixth, and both before the 32 s after which the start-up
  // chain goes to _init_ itself.
  w.runFor(5 * 5.05 - 0.5);
  EXPECT_EQ(w.upkeep().pingFailures(), 5);
  EXPECT_FALSE(w.app->shell.Global_alreadyCalled["_init_"]);
  EXPECT_FALSE(w.upkeep().alarmsConfigured());
  w.runFor(1);
  EXPECT_EQ(w.upkeep().pingFailures(), 6);
  EXPECT_TRUE(w.app->shell.Global_alreadyCalled["_init_"]);
  EXPECT_TRUE(w.upkeep().alarmsConfigured());
}

TEST(Connectivity, FailuresAreCountedAcrossForeignAnswersAndOnlyAGoodAnswerResetsThem) {
  UpkeepWorld::Options options;
  options.boot = false;
  UpkeepWorld w(options);
  scriptPing(w, {page(200, "KRW"), page(200, "portal"), page(500, ""), page(200, "KRW")});
  w.boot();
  w.runFor(1);
  ASSERT_TRUE(w.upkeep().Global_isOnline);
  auto& http = w.world.backend->http;
  const auto fault = http.addFault("/ping.html", Fault::refused(), 3);
  w.runFor(10 + 2 * 5 + 1);  // three failures
  EXPECT_EQ(w.upkeep().pingFailures(), 3);
  EXPECT_TRUE(w.upkeep().Global_isOnline) << "three failures leave it online";
  http.removeFault(fault);
  w.runFor(5);  // the foreign answer
  // One foreign page clears the flag at once, without waiting for six failures, and leaves the
  // failure count as it is.
  EXPECT_FALSE(w.upkeep().Global_isOnline);
  EXPECT_TRUE(w.upkeep().onlineBlocked());
  EXPECT_EQ(w.upkeep().pingFailures(), 3);
  w.runFor(30);  // the server error
  EXPECT_TRUE(w.upkeep().onlineBlocked()) << "a refused status changes nothing but the host";
  EXPECT_EQ(w.upkeep().pingFailures(), 3);
  w.runFor(15);  // good again
  EXPECT_TRUE(w.upkeep().Global_isOnline);
  EXPECT_FALSE(w.upkeep().onlineBlocked());
  EXPECT_EQ(w.upkeep().pingFailures(), 0);
}

// With an implausible clock the start-up chain waits 32 s before it hands over to _init_ itself,
// and the clock check starts no alarms, so what comes earlier comes from the connectivity check.
constexpr int64_t kImplausibleClock = 1577836800000;  // 2020

TEST(Connectivity, AfterALaunchBySystemTheFirstGoodAnswerStartsInitIn25sAndTheAlarmsIn30s) {
  for (const auto reason : {LaunchReason::Boot, LaunchReason::Alarm}) {
    UpkeepWorld::Options options;
    options.profile.launchReason = reason;
    options.wallStartMs = kImplausibleClock;
    UpkeepWorld w(options);
    const double answeredAt = 1.0 / 12 + 0.05;  // the first frame, then the round trip
    // Subtracting the time that booting has used up makes this an absolute moment, about 25.03 s,
    // just before _init_ is due at 25.13 s. The next run ends at 25.23 s and the last at 30.23 s,
    // just past the alarm set-up at 30.13 s.
    w.runFor(answeredAt + 25 - 0.1 - w.world.now());
    EXPECT_FALSE(w.app->shell.Global_alreadyCalled["_init_"]);
    w.runFor(0.2);
    EXPECT_TRUE(w.app->shell.Global_alreadyCalled["_init_"]);
    EXPECT_FALSE(w.upkeep().alarmsConfigured());
    w.runFor(5);
    EXPECT_TRUE(w.upkeep().alarmsConfigured());
  }
}

TEST(Connectivity, AfterAStartByHandTheFirstGoodAnswerStartsTheAlarmsAtOnce) {
  UpkeepWorld::Options options;
  options.wallStartMs = kImplausibleClock;
  UpkeepWorld w(options);
  w.runFor(0.1);
  EXPECT_TRUE(w.upkeep().Global_isOnline);
  EXPECT_TRUE(w.upkeep().alarmsConfigured());
}

TEST(Connectivity, AnAnswerBeforeTheEnginesStartedNeverRunsInitFromHere) {
  // The delayed device family starts its engines 26 s after the first answer has come; its own
  // chain then waits 32 s for the clock.
  UpkeepWorld::Options late;
  late.wallStartMs = kImplausibleClock;
  late.profile.device->manufacturer = "Proeletronic";
  late.profile.display.widthPx = 1080;
  late.profile.display.heightPx = 1920;
  UpkeepWorld d(late);
  d.runFor(1);
  EXPECT_FALSE(d.app->shell.Global_engines_started);
  EXPECT_TRUE(d.upkeep().alarmsConfigured()) << "the alarm set-up does not wait for the engines";
  // The world now stands at about 55 s: past the engine start near 26 s, but short of about 58 s
  // (26 + 32), when the engines' own chain could reach _init_.
  d.runFor(54);
  EXPECT_TRUE(d.app->shell.Global_engines_started);
  EXPECT_FALSE(d.app->shell.Global_alreadyCalled["_init_"]) << "no _init_ 50 s after the answer";
}

TEST(Connectivity, ABlockedNetworkIsShownOnlyWhileTheServerConnectionProblemIsShown) {
  for (const bool problemShown : {false, true}) {
    UpkeepWorld::Options options;
    options.boot = false;
    options.startHandOff = false;  // no playlist load, which sets the server-problem status itself
    UpkeepWorld w(options);
    scriptPing(w, {page(200, "portal")});
    w.boot();
    // The status is set by hand after booting; the next foreign answer, at about 30.2 s, then
    // finds it inside the 31 s run.
    if (problemShown) w.upkeep().Global_Status = "problema-conexao-servidor";
    w.runFor(31);
    const std::string expected = ComposedMessages{w.app->shell.Global_Locale}.networkBlocked();
    // Comparing the match with problemShown tests both directions: the text must appear with the
    // status set and must not appear without it.
    EXPECT_EQ(w.app->shell.Global_TextoCarregando.texto == expected, problemShown);
  }
}

TEST(Connectivity, ACommittedRestartEndsTheLoopAndKeepsTheLastFlag) {
  UpkeepWorld w;
  w.runFor(1);
  ASSERT_TRUE(w.upkeep().Global_isOnline);
  w.upkeep().Global_appIraReiniciar = true;
  // At a ping every 10.05 s, the 120 s below would hold more than ten further requests, so an
  // equal count shows that even the ping already due was not sent.
  const size_t before = w.sentTo("/ping.html").size();
  w.runFor(120);
  EXPECT_EQ(w.sentTo("/ping.html").size(), before);
  EXPECT_TRUE(w.upkeep().Global_isOnline);
}

}  // namespace
}  // namespace krw::test
