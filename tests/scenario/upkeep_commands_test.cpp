/*
 * Runs a simulated screen against a scripted server and checks how it obeys remote commands and
 * how it sends its own. CommandRig hands out one queued reply per poll, and the tests read the
 * effects back as poll times, acknowledgements in the play log, restarts, files and host moves.
 * Time is virtual and passes only through runFor or runUntil, so the seconds in each test line up
 * with the 15 s poll period. Commands such as the restarts pass a gate that is closed for the
 * first 30 s and again after each command that closes it, so tests that need it open first run 31
 * s.
 */
#include <gtest/gtest.h>

#include <deque>
#include <functional>

#include "UpkeepWorld.h"
#include "content-server/Inbox.h"
#include "engine/Engine.h"
#include "playlist/Playlist.h"
#include "shell/Shell.h"
#include "store/Store.h"

namespace krw::test {
namespace {

using server::ContentServer;
using server::ReceivedRequest;
using Fault = SimHttpTransport::Fault;

// One key for the route, the log of sent requests and the injected faults, so all three refer to
// the same endpoint.
constexpr const char* kPoll = "getonlinecommand2";

std::string commandXml(const std::string& command) { return "<root><command>" + command + "</command></root>"; }

// A screen past its first 30 s, polling for commands, with a server that answers each poll with
// the next queued reply (a reply without a command when none is queued).
struct CommandRig {
  // The options hold the boot back, so the routes and the beforeBoot hook are in place before the
  // screen sends anything. A fault set in the hook therefore already meets the first network
  // check.
  explicit CommandRig(std::function<void(UpkeepWorld&)> beforeBoot = {}) : w(options()) {
    // The handler keeps a pointer to this rig, so the rig must stay where it was built and must
    // not be copied or moved.
    w.world.server.route(kPoll, [this](const ReceivedRequest&) {
      // An empty queue still answers with well-formed XML. The poll counts as good, the chain goes
      // on after 15 s and the host does not move.
      if (replies.empty()) return ContentServer::text(200, "<root/>", "text/xml");
      HttpResponse next = replies.front();
      replies.pop_front();
      return next;
    });
    w.world.server.reply("putscreenshot", ContentServer::text(200, "ok"));
    if (beforeBoot) beforeBoot(w);
    w.boot();
  }
  static UpkeepWorld::Options options() {
    UpkeepWorld::Options o;
    o.startHandOff = false;
    o.boot = false;
    return o;
  }
  void queue(const std::string& command) {
    replies.push_back(ContentServer::text(200, commandXml(command), "text/xml"));
  }
  void startPolling() { w.upkeep().GetPlayerOnlineCommand(); }
  // Runs until the gate has opened and the chain has polled once with nothing queued.
  void settle() {
    // One second past the gate's 30 s. The first poll then takes the empty reply at about 31 s, so
    // a command queued after settle() is taken by the next poll, at about 46 s.
    w.runFor(31);
    startPolling();
    w.runFor(1);
  }

  std::vector<double> pollTimes() const {
    std::vector<double> out;
    // The log stamps are in microseconds; the tests reckon in seconds.
    for (const auto& s : w.sentTo(kPoll)) out.push_back(static_cast<double>(s.atUs) / 1e6);
    return out;
  }
  // The acknowledgements the server received, with the status word each carried.
  std::vector<std::pair<std::string, std::string>> acks() {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& m : w.playLog()) {
      const std::string text = server::Inbox::readable(m.msg);
      // An acknowledgement is known by its ending, #c. Other play log messages are skipped, and so
      // is a bare #c with nothing before it.
      if (text.size() > 2 && text.compare(text.size() - 2, 2, "#c") == 0) out.emplace_back(text, m.status);
    }
    return out;
  }
  int restarts() { return w.world.backend->device.restart().restarts(); }
  // The index is 0 until a request fails, so the tables read it directly as the number of host
  // moves.
  int hostIndex(const char* group) { return w.app->shell.hostGroups.Global_URLPaths[group].index; }

  UpkeepWorld w;
  std::deque<HttpResponse> replies;
};

// ---- the command table

struct CommandCase {
  const char* command;
  const char* ack;          // "" for none
  const char* statusAtAck;  // the status word the acknowledgement carried
  const char* statusAfter;  // right after the command
  // Whether the command closes the gate, which makes the screen ignore further gated commands for
  // 30 s.
  bool gated;
  bool resumePointDeleted;
  bool closing;  // the closing flag is set right after
  int restarts;  // within 15 s
  bool cacheWiped;
  bool unpaired;
  size_t screenshots;
};

TEST(RemoteCommands, EveryCommandTable) {
  // The new status word is in force before the acknowledgement goes out, so the acknowledgement
  // already carries it. Only update puts the old word back afterwards, and screenshot leaves the
  // word alone. The commands desvincular and updatexml act without an acknowledgement, so their
  // rows rely on the other columns.
  const CommandCase cases[] = {
      {"rebootpc", "#rebootingpc#c", "re-iniciando-pc", "re-iniciando-pc", true, false, false, 0, false, false, 0},
      {"restarttimeline", "#restartingtimeline#c", "re-iniciando-timeline", "re-iniciando-timeline", true, false, false,
       0, false, false, 0},
      {"restartapp", "#restartingapp#c", "re-iniciando-app", "re-iniciando-app", true, true, true, 1, false, false, 0},
      {"restartwatchdog", "#restartingwatchdog#c", "re-iniciando-monitor", "re-iniciando-monitor", true, false, false,
       0, false, false, 0},
      {"restartall", "#restartingall#c", "re-iniciando-app-watchdog", "re-iniciando-app-watchdog", true, true, true, 1,
       false, false, 0},
      {"update", "#checkingupdate#c", "verificando-atualizacao", "reproduzindo", true, false, false, 0, false, false,
       0},
      {"screenshot", "#takingscreenshot#c", "reproduzindo", "reproduzindo", false, false, false, 0, false, false, 1},
      {"desvincular", "", "", "reproduzindo", false, false, true, 1, true, true, 0},
      {"clearcache", "#clearingcache#c", "clear-cache", "clear-cache", false, true, true, 1, true, false, 0},
      {"updatexml", "", "", "reproduzindo", false, false, false, 0, false, false, 0},
      {"unknown", "", "", "reproduzindo", false, false, false, 0, false, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    CommandRig rig;
    auto& w = rig.w;
    // Marks the screen as playing, which is enough for desvincular to act.
    w.app->engine.Global_TimelineIniciada = true;
    w.upkeep().Global_Status = "reproduzindo";
    w.writeFile("breakpoint", "L::1::0");
    w.writeFile("cache/imagem/a.jpg", "picture");
    rig.settle();
    rig.queue(c.command);
    // Runs from 32 s to 47 s, so the command taken at about 46 s has had about one second: its
    // immediate effects show, but the delayed restarts have not come yet.
    w.runFor(15);  // the next poll takes the command
    // The settling poll and the one that took the command. Another count would mean that the
    // checks below look at the wrong moment.
    ASSERT_EQ(rig.pollTimes().size(), 2u);

    const auto acks = rig.acks();
    if (*c.ack) {
      ASSERT_EQ(acks.size(), 1u);
      EXPECT_EQ(acks[0].first, c.ack);
      EXPECT_EQ(acks[0].second, c.statusAtAck);
    } else {
      EXPECT_TRUE(acks.empty());
    }
    EXPECT_EQ(w.upkeep().Global_Status, c.statusAfter);
    EXPECT_EQ(!w.upkeep().Global_podeGetOnlineCommand, c.gated) << "a gated command closes the gate";
    EXPECT_EQ(!w.fileExists("breakpoint"), c.resumePointDeleted);
    EXPECT_EQ(static_cast<bool>(w.app->shell.Global_appIraFechar), c.closing);
    EXPECT_EQ(rig.restarts(), 0) << "no restart comes at once";
    // The restarts and the cache wipe come with a delay, so they are checked only after these
    // further 15 s.
    w.runFor(15);
    EXPECT_EQ(rig.restarts(), c.restarts);
    EXPECT_EQ(!w.fileExists("cache/imagem/a.jpg"), c.cacheWiped);
    EXPECT_EQ(w.upkeep().unpairingStarted(), c.unpaired);
    EXPECT_EQ(w.sentTo("putscreenshot").size(), c.screenshots);
  }
}

TEST(RemoteCommands, TheRestartsWaitTheirDelays) {
  struct Case {
    const char* command;
    double noRestartBefore;  // seconds after the command
  } cases[] = {{"restartapp", 4.9}, {"restartall", 4.9}, {"clearcache", 1.9}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    CommandRig rig;
    rig.settle();
    rig.queue(c.command);
    // The fine step of 0.01 s stops the run right at the acknowledgement, so the delay is measured
    // from the command itself and not from a poll time that is only roughly known.
    ASSERT_TRUE(rig.w.world.runUntil([&] { return !rig.acks().empty(); }, 20, 0.01));
    rig.w.runFor(c.noRestartBefore);
    EXPECT_EQ(rig.restarts(), 0);
    // Long enough for either delay to run out, and the count of exactly one also shows that the
    // restart is not repeated.
    rig.w.runFor(10);
    EXPECT_EQ(rig.restarts(), 1);
  }
}

TEST(RemoteCommands, UpdateTellsTheServerItChecksThenPutsTheOldStatusBack) {
  CommandRig rig;
  rig.w.upkeep().Global_Status = "reproduzindo";
  rig.settle();
  rig.queue("update");
  rig.w.runFor(15);
  // The first 15 s bring the command at about 46 s, and these bring the third poll at about 61 s,
  // the first to report a status after the command.
  rig.w.runFor(15);
  const auto polls = rig.w.sentTo(kPoll);
  ASSERT_EQ(polls.size(), 3u);
  EXPECT_EQ(rig.acks().at(0).second, "verificando-atualizacao");
  for (const auto& [name, value] : polls[2].request.form) {
    if (name == "status") {
      EXPECT_EQ(value, "reproduzindo");
    }
  }
}

TEST(RemoteCommands, AScreenshotOnEveryReplyIsTakenEveryPoll) {
  CommandRig rig;
  rig.settle();
  for (int i = 0; i < 4; ++i) rig.queue("screenshot");
  // From 32 s to 93 s there are polls at about 46, 61, 76 and 91 s, one for each queued reply. A
  // gated command could not run on all four, since they are only 15 s apart.
  rig.w.runFor(61);
  EXPECT_EQ(rig.acks().size(), 4u);
  EXPECT_EQ(rig.w.sentTo("putscreenshot").size(), 4u);
  EXPECT_FALSE(rig.w.fileExists("breakpoint"));
}

TEST(RemoteCommands, UnpairAndReloadNeedAPairedOrPlayingScreen) {
  struct Case {
    const char* command;
    bool paired;
    bool playing;
    bool acts;
  } cases[] = {
      {"desvincular", false, false, false}, {"desvincular", true, false, true}, {"desvincular", false, true, true},
      {"updatexml", true, false, false},    {"updatexml", true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + (c.paired ? " paired" : "") + (c.playing ? " playing" : ""));
    CommandRig rig;
    auto& w = rig.w;
    w.app->store.config.Global_Config_Carregado = false;  // the kept state stands
    w.app->store.config.Global_StatusAtivacaoTV = c.paired ? "1" : "0";
    int mainPolls = 0;
    // Stands in for the main list's own poll and counts its runs. Since updatexml acts through
    // this timer handle, the count shows both the immediate reload and the restarted period.
    w.app->playlist.Global_interval_carregarXMLPrincipalInterval =
        w.world.platform().timers.repeatCall(120, [&] { ++mainPolls; });
    rig.settle();
    // Set as the reply leaves: the start-up's forced timeline start would set it on its own.
    bool sent = false;
    // Replaces the rig's route, so the queue plays no part here: the first reply carries the
    // command and later ones are empty.
    w.world.server.route(kPoll, [&](const ReceivedRequest&) {
      w.app->engine.Global_TimelineIniciada = c.playing;
      const std::string body = sent ? "<root/>" : commandXml(c.command);
      sent = true;
      return ContentServer::text(200, body, "text/xml");
    });
    w.runFor(15);  // 47 s: the command
    if (std::string(c.command) == "desvincular") {
      EXPECT_EQ(w.upkeep().unpairingStarted(), c.acts);
    } else {
      // A reload runs the timer's callback at once, at about 46 s, and starts the 120 s again, so
      // the next run falls at about 166 s. Without it the runs fall at 120 s and 240 s, which
      // gives the counts 0, 1, 1 instead of 1, 1, 2.
      EXPECT_EQ(mainPolls, c.acts ? 1 : 0);
      w.runFor(100);  // 147 s: the period of 120 s ran out at 120 s, or goes on from the reload
      EXPECT_EQ(mainPolls, 1);
      w.runFor(25);  // 172 s
      EXPECT_EQ(mainPolls, c.acts ? 2 : 1);
    }
    EXPECT_TRUE(rig.acks().empty());
  }
}

// ---- the gate

TEST(RemoteCommands, TheGateHoldsTheFirst30sAnd30sAfterEachGatedCommand) {
  CommandRig rig;
  auto& w = rig.w;
  w.runFor(1);
  rig.startPolling();  // polls at about 1.1, 16.1, 31.1, 46.1, 61.1, 76.1 s
  // Fills a place in the queue, so that each command meets the poll time noted beside it.
  const auto nothing = ContentServer::text(200, "<root/>", "text/xml");
  rig.queue("restartwatchdog");  // 1.1 s: the gate is closed for the first 30 s of the run
  rig.replies.push_back(nothing);
  rig.queue("restarttimeline");  // 31.1 s: runs and closes the gate until 61.1 s
  rig.queue("restartwatchdog");  // 46.1 s: ignored, and the gate still opens at 61.1 s
  rig.replies.push_back(nothing);
  rig.queue("update");  // 76.1 s: runs
  // The run now stands at 61 s, a moment before the gate closed at 31.1 s opens again. Had the
  // ignored command at 46.1 s prolonged the closing, the gate would still be shut at 61.5 s.
  w.runFor(60);         // 61.1 s
  EXPECT_FALSE(w.upkeep().Global_podeGetOnlineCommand);
  w.runFor(0.5);
  EXPECT_TRUE(w.upkeep().Global_podeGetOnlineCommand);
  w.runFor(16);
  const auto acks = rig.acks();
  // Neither restartwatchdog is acknowledged: a command that meets a closed gate is dropped and not
  // kept for later.
  ASSERT_EQ(acks.size(), 2u);
  EXPECT_EQ(acks[0].first, "#restartingtimeline#c");
  EXPECT_EQ(acks[1].first, "#checkingupdate#c");
  EXPECT_EQ(rig.pollTimes().size(), 6u) << "the chain runs on through every command";
}

// ---- replies and the chain

struct ReplyCase {
  const char* name;
  std::function<void(CommandRig&)> arrange;
  // Seconds from the first poll to the second: 15 after any reply, even a refused one, and 10
  // after a request that failed outright.
  double nextPollAfter;
  int hostMoves;
  bool acts;
};

TEST(CommandPoll, RepliesAndTheirReschedulingTable) {
  const auto reply = [](int status, std::string body) {
    return [status, body](CommandRig& r) { r.replies.push_back(ContentServer::text(status, body, "text/xml")); };
  };
  // A command counts only as the single direct child of the root, and its text must match exactly,
  // with no trimming and no change of case. A reply that is refused or is not XML moves to the
  // next host but keeps the 15 s period. Status 304 is accepted and its command runs.
  const ReplyCase cases[] = {
      {"one command", reply(200, commandXml("restartwatchdog")), 15, 0, true},
      {"two command children",
       reply(200, "<root><command>restartwatchdog</command><command>restartwatchdog</command></root>"), 15, 0, false},
      {"upper case", reply(200, commandXml("RESTARTWATCHDOG")), 15, 0, false},
      {"padded text", reply(200, commandXml(" restartwatchdog")), 15, 0, false},
      {"grandchild only", reply(200, "<root><a><command>restartwatchdog</command></a></root>"), 15, 0, false},
      {"no command", reply(200, "<root/>"), 15, 0, false},
      {"not XML", reply(200, "restartwatchdog"), 15, 1, false},
      {"refused status", reply(500, commandXml("restartwatchdog")), 15, 1, false},
      {"accepted redirect status", reply(304, commandXml("restartwatchdog")), 15, 0, true},
      {"failed request", [](CommandRig& r) { r.w.world.backend->http.addFault(kPoll, Fault::refused(), 1); }, 10, 1,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CommandRig rig;
    rig.w.runFor(31);
    c.arrange(rig);
    // Polling starts only now, with the gate open and the reply or fault in place, so the first
    // poll is the one under test.
    rig.startPolling();
    rig.w.runFor(20);
    const auto times = rig.pollTimes();
    ASSERT_GE(times.size(), 2u);
    EXPECT_NEAR(times[1] - times[0], c.nextPollAfter, 0.2);
    EXPECT_EQ(rig.hostIndex("getplayeronlinecommand"), c.hostMoves);
    EXPECT_EQ(rig.acks().size(), c.acts ? 1u : 0u);
  }
}

TEST(CommandPoll, WithoutCodeOrNetworkNothingIsPostedAndItComesAgainIn6s) {
  for (const bool offline : {true, false}) {
    SCOPED_TRACE(offline ? "offline" : "no device code");
    CommandRig rig([offline](UpkeepWorld& w) {
      if (offline) w.world.backend->http.addFault("/ping.html", Fault::refused());
    });
    if (!offline) rig.w.app->shell.Global_EncryptionKey.reset();
    rig.w.app->shell.Global_alreadyCalled["_init_"] = true;
    rig.w.runFor(1);
    rig.startPolling();
    // Covers several of the 6 s rounds, so an empty log shows that the repeated tries post nothing
    // either.
    rig.w.runFor(30);
    EXPECT_TRUE(rig.pollTimes().empty());
    if (offline) {
      rig.w.world.backend->http.clearFaults();
      rig.w.runFor(12);  // the connectivity check finds the network, the next 6 s poll posts
    } else {
      rig.w.app->shell.Global_EncryptionKey = "dev-key";
      // Just over one 6 s round. The poll that then goes out sets the next one 15 s later, so
      // exactly one is seen.
      rig.w.runFor(6.1);
    }
    EXPECT_EQ(rig.pollTimes().size(), 1u);
  }
}

TEST(CommandPoll, TheChainEndsOnceARestartIsCommitted) {
  CommandRig rig;
  rig.settle();
  // Set after settle(), when the next poll is already armed. That poll has to look at the flag
  // itself when it comes due, since nothing cancels it here.
  rig.w.upkeep().Global_appIraReiniciar = true;
  rig.w.runFor(120);
  EXPECT_EQ(rig.pollTimes().size(), 1u) << "the poll armed before the commit posts nothing and arms none";
}

TEST(CommandPoll, TheFormCarriesTheStatusAndTheVideoDownloads) {
  CommandRig rig;
  rig.w.app->shell.Global_autoRestarted = true;
  // Two videos in the queue, yet the form says baixando_videos 1: the field is a yes or no, not
  // the count.
  rig.w.app->shell.Download_Queue_video_i_internal_count_in_queue = 2;
  rig.w.upkeep().Global_Status = "baixando-conteudo";
  rig.w.runFor(1);  // online
  rig.startPolling();
  rig.w.runFor(1);
  const auto polls = rig.w.sentTo(kPoll);
  ASSERT_EQ(polls.size(), 1u);
  const auto& request = polls[0].request;
  EXPECT_TRUE(request.noCache);
  EXPECT_EQ(request.url, rig.w.app->shell.hostGroups.getURLPath("getplayeronlinecommand") + rig.w.code());
  FormFields form = request.form;
  ASSERT_EQ(form.size(), 8u);
  EXPECT_EQ(form[0].first, "timestamp");
  // The timestamp changes from run to run, so only its name and place are checked. The other seven
  // fields are compared in order, so moving one fails the test.
  form.erase(form.begin());
  EXPECT_EQ(form, (FormFields{{"status", "baixando-conteudo"},
                              {"autorestarted", "1"},
                              {"baixando_videos", "1"},
                              {"downloadfilescount", "0"},
                              {"downloadprogress", "1"},
                              {"downloadbytesloaded", "0"},
                              {"downloadbytestotal", "0"}}));
}

// ---- commands over plain http

struct SchemeCase {
  const char* name;
  int ssl;
  bool clockPlausible;  // mode 1 is secured only with a plausible clock
  bool redirectToHttp;
  const char* command;
  bool runs;
};

TEST(CommandPoll, DestructiveCommandsOverPlainHttpTable) {
  // In mode 0 plain http is the server's own choice and restartapp runs. In modes 1 and 2 a reply
  // that came over http may not trigger restartapp, clearcache or desvincular, while commands that
  // destroy nothing still run. What counts is how the reply arrived: in the last row the poll
  // starts as https and is redirected.
  const SchemeCase cases[] = {
      {"mode 0: the server chose http", 0, true, false, "restartapp", true},
      {"mode 1 without a plausible clock: http", 1, false, false, "restartapp", false},
      {"mode 1, http: clearcache", 1, false, false, "clearcache", false},
      {"mode 1, http: desvincular", 1, false, false, "desvincular", false},
      {"mode 1, http: a screenshot still runs", 1, false, false, "screenshot", true},
      {"mode 1, http: update still runs", 1, false, false, "update", true},
      {"mode 1 with a plausible clock: https", 1, true, false, "restartapp", true},
      {"mode 1, http: rebootpc restarts nothing and runs", 1, false, false, "rebootpc", true},
      {"mode 1, http: restartwatchdog restarts nothing and runs", 1, false, false, "restartwatchdog", true},
      {"mode 2: https", 2, true, false, "restartapp", true},
      {"mode 2 redirected to http", 2, true, true, "restartapp", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CommandRig rig;
    auto& w = rig.w;
    w.app->engine.Global_TimelineIniciada = true;
    w.app->shell.Global_connectViaSSL = c.ssl;  // as an applied list sets them
    w.app->shell.Global_connectViaSSL_guard = c.ssl;
    w.runFor(31);
    // Set after the 31 s, so that nothing running in that time can change it before the poll reads
    // it.
    w.upkeep().Global_isTimeUpdated = c.clockPlausible;
    if (c.redirectToHttp) {
      w.world.server.route(kPoll, [&c](const ReceivedRequest& r) {
        // The route serves both legs of the redirect. The first request has no via value and gets
        // the 302; the one that follows it carries via=http and gets the command.
        if (!r.queryValue("via").empty()) return ContentServer::text(200, commandXml(c.command), "text/xml");
        HttpResponse moved = ContentServer::text(302, "");
        moved.headers["location"] = "http://plain.example" + r.path + "?via=http";
        return moved;
      });
    } else {
      rig.queue(c.command);
    }
    const size_t tracesBefore = w.tracesWith("came over plain http");
    rig.startPolling();
    w.runFor(1);
    // Since desvincular sends no acknowledgement, a started unpairing is counted in its place, and
    // each command that runs adds up to one.
    EXPECT_EQ(rig.acks().size() + (w.upkeep().unpairingStarted() ? 1 : 0), c.runs ? 1u : 0u);
    // Compared with the count before the poll, so traces left by the start-up do not matter.
    EXPECT_EQ(w.tracesWith("came over plain http") - tracesBefore, c.runs ? 0u : 1u);
    if (!c.runs) {
      EXPECT_TRUE(w.upkeep().Global_podeGetOnlineCommand) << "a refused command does not close the gate";
      EXPECT_FALSE(w.app->shell.Global_appIraFechar);
    }
  }
}

TEST(CommandPoll, InMode2AFailedSecuredPollIsNeverRetriedOverHttp) {
  CommandRig rig;
  rig.w.app->shell.Global_connectViaSSL = 2;
  // Without a count the fault stays for the whole test, so no poll succeeds and each one has its
  // chance to fall back to http.
  rig.w.world.backend->http.addFault(kPoll, Fault::refused());
  rig.startPolling();
  rig.w.runFor(60);
  const auto polls = rig.w.sentTo(kPoll);
  // Failed polls come 10 s apart, so 60 s hold about six; five leaves room for a late first one.
  ASSERT_GE(polls.size(), 5u);
  for (const auto& p : polls) EXPECT_EQ(p.request.url.rfind("https://", 0), 0u) << p.request.url;
}

// ---- the player's own command

struct PlayerCommandCase {
  const char* name;
  std::function<void(CommandRig&)> arrange;
  bool restartOnSuccess;
  bool retry;
  size_t sends;  // within 200 s
  int restarts;
  int hostMoves;
};

TEST(PlayerCommand, SendsAndRestartsOnlyAfterAnAcceptedReplyTable) {
  const auto status = [](int code) {
    return [code](CommandRig& r) { r.w.world.server.reply("putonlinecommand2", ContentServer::text(code, "x")); };
  };
  const auto nothing = [](CommandRig&) {};
  // Only a refused status is tried again, once, and only when the caller asked for it; both tries
  // move the host, hence 2. A request that fails outright moves the host once and is not repeated
  // even with retry on. A closing screen or one without a device code sends nothing and moves no
  // host.
  const PlayerCommandCase cases[] = {
      {"accepted, restart asked", nothing, true, false, 1, 1, 0},
      {"accepted (302), restart asked", status(302), true, false, 1, 1, 0},
      {"accepted, no restart asked", nothing, false, false, 1, 0, 0},
      {"refused status", status(500), true, false, 1, 0, 1},
      {"refused status, retry on: one more try", status(500), true, true, 2, 0, 2},
      {"failed request: never retried",
       [](CommandRig& r) { r.w.world.backend->http.addFault("putonlinecommand2", Fault::refused()); }, true, true, 1, 0,
       1},
      {"closing", [](CommandRig& r) { r.w.app->shell.Global_appIraFechar = true; }, true, false, 0, 0, 0},
      {"no device code", [](CommandRig& r) { r.w.app->shell.Global_EncryptionKey.reset(); }, true, true, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CommandRig rig;
    rig.w.app->shell.Global_alreadyCalled["_init_"] = true;
    rig.w.runFor(1);
    c.arrange(rig);
    FormFields extra;
    // The wish to restart is passed as an extra form field, so it also travels to the server and
    // makes the form three fields long instead of two.
    if (c.restartOnSuccess) extra.emplace_back("restart_on_success", "true");
    rig.w.upkeep().PutPlayerOnlineCommand("set__video_player_recriar_on_play", extra, c.retry);
    rig.w.runFor(200);
    const auto sent = rig.w.sentTo("putonlinecommand2");
    EXPECT_EQ(sent.size(), c.sends);
    EXPECT_EQ(rig.restarts(), c.restarts);
    EXPECT_EQ(rig.hostIndex("putplayeronlinecommand"), c.hostMoves);
    // The rows that send nothing have no form to look at.
    if (!sent.empty()) {
      const auto& form = sent[0].request.form;
      ASSERT_GE(form.size(), 2u);
      EXPECT_EQ(form[0], (std::pair<std::string, std::string>{"command", "set__video_player_recriar_on_play"}));
      EXPECT_EQ(form[1].first, "timestamp");
      EXPECT_EQ(form.size(), c.restartOnSuccess ? 3u : 2u);
    }
  }
}

TEST(PlayerCommand, TheRestartComesASecondAfterTheReplyWithTheClosingFlagSet) {
  CommandRig rig;
  rig.w.runFor(1);
  rig.w.upkeep().PutPlayerOnlineCommand("set__video_player_recriar_on_play", {{"restart_on_success", "true"}});
  // Half a second is enough for the reply to arrive and the closing flag to go up, but not for the
  // restart, which follows a second after the reply.
  rig.w.runFor(0.5);
  EXPECT_TRUE(rig.w.app->shell.Global_appIraFechar);
  EXPECT_EQ(rig.restarts(), 0);
  rig.w.runFor(10);
  EXPECT_EQ(rig.restarts(), 1);
}

}  // namespace
}  // namespace krw::test
