/*
 * Follows play-log messages from the player to the simulated server. A message goes out as one
 * form post; with retry on, a failed send is repeated a minute later, and after a second failure
 * the message becomes a line of the log file, which a periodic upload delivers whole.
 * Proof-of-play calls feed the same path from a slot and also count the play and write the resume
 * point, while the ping variant sends once and leaves nothing on disk. The tests compare both
 * ends, the requests and messages at the server and the file in the player's folder, and place
 * their waits just before or after a known step.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "UpkeepWorld.h"
#include "engine/Engine.h"
#include "platform/codec/Base64.h"
#include "playlist/Playlist.h"
#include "shell/DateText.h"
#include "shell/Shell.h"
#include "upkeep/PlayLogLine.h"

namespace krw::test {
namespace {

using server::ContentServer;
using Fault = SimHttpTransport::Fault;

// Relative to the player's folder, as readFile() and writeFile() of the world expect it.
constexpr const char* kLogFile = "logs/analytics.log";

// Keeps the order in which the server lists the messages, so comparing the result with a list also
// checks the order.
std::vector<std::string> msgsOf(const std::vector<server::PlayLogMessage>& messages) {
  std::vector<std::string> out;
  for (const auto& m : messages) out.push_back(m.msg);
  return out;
}

// The first field of that name wins. A missing field and an empty one both give an empty text, so
// a check through this helper should expect a value that is not empty.
std::string fieldOf(const FormFields& fields, const std::string& name) {
  for (const auto& [key, value] : fields) {
    if (key == name) return value;
  }
  return "";
}

// A world whose play log carries only what the test sends.
int hostIndexOfLog(UpkeepWorld& w) { return w.app->shell.hostGroups.Global_URLPaths["putplayeronlinelog"].index; }

TEST(OnlineLog, AMessageIsOneUncachedFormPostWithItsFields) {
  UpkeepWorld w(UpkeepWorld::quiet());
  w.runFor(1);
  w.app->shell.Global_autoRestarted = true;
  const std::string status = fromObject_toJSON_B64({{"MSG", "#loadingapp"}, {"TL", "0"}});
  w.upkeep().SetMsgPutPlayerOnlineLog(status);
  // The arguments are the text, the timestamp, extra form fields and whether a failed send is
  // retried. An empty timestamp stands for the moment of the call.
  w.upkeep().SetMsgPutPlayerOnlineLog("page", "", {{"ping", "1"}, {"status", "replaced"}}, false);
  w.runFor(1);

  const auto sent = w.sentTo("putonlinelog");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].request.method, HttpRequest::Method::Post);
  EXPECT_EQ(sent[0].request.bodyKind, HttpRequest::BodyKind::Form);
  EXPECT_TRUE(sent[0].request.noCache);
  EXPECT_EQ(sent[0].request.url, w.app->shell.hostGroups.getURLPath("putplayeronlinelog") + w.code());

  const auto log = w.playLog();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].msg, status);
  EXPECT_EQ(base64Decode(log[0].msg), R"({"MSG":"#loadingapp","TL":"0"})");
  // The clock has moved on by 1 s since the message was made, so 1000 ms are taken off to get back
  // to the second of the call.
  EXPECT_EQ(log[0].timestamp, localDateText(w.world.platform().clock.wallMs() - 1000));
  EXPECT_EQ(log[0].autorestarted, "1");
  EXPECT_EQ(log[0].status, "carregando-app");
  EXPECT_EQ(log[1].status, "replaced") << "an extra field replaces the one of its name";
  EXPECT_EQ(fieldOf(log[1].fields, "ping"), "1");
}

TEST(OnlineLog, TheStartOfTheLoadingIsReported) {
  for (const bool autoRestarted : {false, true}) {
    UpkeepWorld::Options options;
    options.deviceCode = false;  // as in a real start: the key comes with the start hand-off
    options.boot = false;
    UpkeepWorld w(options);
    // The marker must exist before the player boots, which is why the options hold the boot back
    // and boot() is called by hand.
    if (autoRestarted) w.writeFile("autorestart", "1");
    w.boot();
    // The message cannot leave before the device code is there, so the test waits for its arrival,
    // up to 30 s, instead of for a fixed time.
    ASSERT_TRUE(w.world.runUntil([&] { return !w.playLog().empty(); }, 30));
    const std::string expected = autoRestarted ? "#reloadingapp" : "#loadingapp";
    EXPECT_EQ(base64Decode(w.playLog()[0].msg), R"({"MSG":")" + expected + R"(","TL":"0"})");
    EXPECT_EQ(w.playLog()[0].autorestarted, autoRestarted ? "1" : "0");
  }
}

// What became of one message made at the start under a condition, 150 s later (before an upload
// of the log file could take it).
struct DeliveryCase {
  // The rows of the table fill these fields by position. A new field belongs at the end with a
  // default value, as beforeBoot has, or each row has to be changed.
  const char* name;
  bool retry;
  std::function<void(UpkeepWorld&)> arrange;
  std::string msg = "item-1";
  // Uploads of the log file go to the same endpoint and would be counted here too.
  size_t sends;             // requests to the play-log endpoint
  size_t delivered;         // messages the server kept
  bool inFile;              // one line in the log file
  int hostMoves;            // of the play-log group
  bool beforeBoot = false;  // arrange the network before the first ping
};

// With retry on, a message has its turns at 0, 60 and 120 s: two attempts to send, then the line
// in the file. With retry off the first failure ends it. Each failed request moves the group to
// the next host, so two refused sends give index 2, whereas an offline player makes no request and
// stays at 0.
TEST(OnlineLog, DeliveryAndFailureTable) {
  const auto refusePings = [](UpkeepWorld& w) { w.world.backend->http.addFault("/ping.html", Fault::refused()); };
  const auto refuseLog = [](UpkeepWorld& w) { w.world.backend->http.addFault("putonlinelog", Fault::refused()); };
  const auto failLog = [](UpkeepWorld& w) { w.world.server.reply("putonlinelog", ContentServer::text(500, "no")); };
  const auto closing = [](UpkeepWorld& w) { w.app->shell.Global_appIraFechar = true; };
  const auto noCode = [](UpkeepWorld& w) {
    w.app->shell.Global_EncryptionKey.reset();
    w.app->shell.Global_alreadyCalled["_init_"] = true;  // so that no key is derived during the case
  };
  const DeliveryCase cases[] = {
      {"online", true, [](UpkeepWorld&) {}, "item-1", 1, 1, false, 0},
      {"online, retry off", false, [](UpkeepWorld&) {}, "item-1", 1, 1, false, 0},
      {"closing", true, closing, "item-1", 0, 0, false, 0},
      {"empty text", true, [](UpkeepWorld&) {}, "", 0, 0, false, 0},
      {"offline: two attempts, then the file", true, refusePings, "item-1", 0, 0, true, 0, true},
      {"offline, retry off", false, refusePings, "item-1", 0, 0, false, 0, true},
      {"refused: two sends, then the file", true, refuseLog, "item-1", 2, 0, true, 2},
      {"refused, retry off", false, refuseLog, "item-1", 1, 0, false, 1},
      {"server error: two sends, then the file", true, failLog, "item-1", 2, 0, true, 2},
      {"server error, retry off", false, failLog, "item-1", 1, 0, false, 1},
      {"no device code, retry off", false, noCode, "item-1", 0, 0, false, 0},
  };
  for (const auto& c : cases) {
    UpkeepWorld::Options options = UpkeepWorld::quiet();
    options.boot = false;
    UpkeepWorld w(options);
    // Pings must be refused from the very first one, or the player would start online and send the
    // message. The other conditions are applied to a player that is already up.
    if (c.beforeBoot) c.arrange(w);
    w.boot();
    if (!c.beforeBoot) c.arrange(w);
    w.runFor(1);
    w.upkeep().SetMsgPutPlayerOnlineLog(c.msg, "", {}, c.retry);
    // The line is written 120 s after the call and the upload that could take it comes at about
    // 180 s. A wait beyond that would add a request to sends and empty the file.
    w.runFor(150);
    EXPECT_EQ(w.sentTo("putonlinelog").size(), c.sends) << c.name;
    EXPECT_EQ(w.playLog().size(), c.delivered) << c.name;
    const std::string file = w.readFile(kLogFile);
    EXPECT_EQ(!file.empty(), c.inFile) << c.name << ": " << file;
    if (c.inFile) {
      // The number of line breaks is the number of messages, since each line ends with one.
      EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 1) << c.name;
    }
    EXPECT_EQ(hostIndexOfLog(w), c.hostMoves) << c.name;
  }
}

// Being without a code is handled like a failed attempt: nothing is sent, and the message comes up
// again later. The code arrives at 30 s and the check at 61 s lies just past the one-minute retry.
// With retry off the same message is dropped, as the table above shows.
TEST(OnlineLog, WithoutADeviceCodeTheMessageWaitsForIt) {
  UpkeepWorld::Options options = UpkeepWorld::quiet();
  options.deviceCode = false;
  UpkeepWorld w(options);
  w.upkeep().SetMsgPutPlayerOnlineLog("item-1");
  w.runFor(30);
  EXPECT_TRUE(w.sentTo("putonlinelog").empty());
  w.app->shell.Global_EncryptionKey = "dev-key";
  w.runFor(31);
  ASSERT_EQ(w.playLog().size(), 1u);
}

TEST(OnlineLog, ARetryKeepsItsFirstTimestampButTakesTheStatusOfItsMoment) {
  UpkeepWorld w(UpkeepWorld::quiet());
  w.runFor(1);
  w.world.backend->http.addFault("putonlinelog", Fault::refused(), 1);
  // Virtual time stands still between this line and the call, so both see the same second.
  const std::string madeAt = localDateText(w.world.platform().clock.wallMs());
  w.upkeep().SetMsgPutPlayerOnlineLog("item-1");
  w.runFor(30);
  // Changed at 30 s, between the failed send and its repeat at 60 s. The timestamp tells when the
  // message was made and must survive the retry, while status and autorestarted are read anew for
  // each send.
  w.upkeep().Global_Status = "reproduzindo";
  w.app->shell.Global_autoRestarted = true;
  w.runFor(31);
  const auto log = w.playLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].timestamp, madeAt);
  EXPECT_EQ(log[0].status, "reproduzindo");
  EXPECT_EQ(log[0].autorestarted, "1");
}

// A 502 after the server took the message in is, to the player, a message not delivered: both
// sends lose their reply, the message becomes a line of the log file, and the server holds it
// three times.
TEST(OnlineLog, AMessageWhoseTwoRepliesAreLostArrivesAThirdTimeFromTheFile) {
  UpkeepWorld w(UpkeepWorld::quiet());
  w.runFor(1);
  // The count of 2 uses the fault up on the two form posts, so the later upload of the file gets
  // its normal reply.
  w.world.backend->http.addFault("putonlinelog", Fault::withStatus(502), 2);
  // A given timestamp goes into the line as it is, which makes the expected file content a
  // constant.
  w.upkeep().SetMsgPutPlayerOnlineLog("item-1", "t1");
  // Counted from the boot, the sends fall at 1 and 61 s, the line is written at 121 s and the next
  // upload starts at about 180 s. The three checks at 62, 123 and 183 s each lie just after one of
  // these steps.
  w.runFor(61);
  EXPECT_FALSE(w.fileExists(kLogFile));
  w.runFor(61);
  EXPECT_EQ(w.readFile(kLogFile), "t1#item-1;\n");
  w.runFor(60);
  const auto log = w.playLog();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(msgsOf(log), (std::vector<std::string>{"item-1", "item-1", "item-1"}));
  EXPECT_FALSE(log[0].fromFile || log[1].fromFile);
  EXPECT_TRUE(log[2].fromFile);
  EXPECT_EQ(w.readFile(kLogFile), "");
}

TEST(OnlineLog, AMessageWhoseRetryFallsWhileClosingIsLost) {
  UpkeepWorld w(UpkeepWorld::quiet());
  w.runFor(1);
  w.world.backend->http.addFault("putonlinelog", Fault::refused());
  w.upkeep().SetMsgPutPlayerOnlineLog("item-1");
  w.runFor(30);
  // Closing begins between the first send and the retry due at 60 s. The retry then gives up
  // without sending and without writing a line, and the 200 s also cover the turn at 120 s.
  w.app->shell.Global_appIraFechar = true;
  w.runFor(200);
  EXPECT_EQ(w.sentTo("putonlinelog").size(), 1u);
  EXPECT_FALSE(w.fileExists(kLogFile));
}

TEST(ProofOfPlay, CountsSendsTwoFramesLaterAndWritesTheResumePoint) {
  UpkeepWorld w(UpkeepWorld::quiet());
  w.runFor(1);
  w.app->playlist.Global_XMLPrincipal_UIDList = "L1";
  w.app->engine.Global_XMLPrincipal_addDinamicItem_savedIndex = 3;
  w.app->engine.Global_XMLPrincipal_addDinamicItem_savedIndexSubItem = 1;
  w.putSlot(2, "h-a", "info of a");
  const std::string playedAt = localDateText(w.world.platform().clock.wallMs());
  w.upkeep().SetMsgPutPlayerOnlineLog_do_indexAtualEmExecucao(2);
  EXPECT_EQ(w.app->engine.Global_items_TotalExibicoes["h-a"], 1);
  w.app->engine.Global_arrayChildrens[2] = ItemSlot{};  // disposed before the message leaves: it still goes
  w.runFor(0.1);
  EXPECT_TRUE(w.sentTo("putonlinelog").empty()) << "two frames at 12 fps are 0.17 s";
  w.runFor(0.3);
  const auto log = w.playLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].msg, "info of a");
  EXPECT_EQ(log[0].timestamp, playedAt);
  // The list identifier, the saved index and the saved sub-item index, joined by "::".
  EXPECT_EQ(w.readFile("breakpoint"), "L1::3::1");
}

TEST(ProofOfPlay, AnItemWithoutTextIsCountedButNotReported) {
  UpkeepWorld w(UpkeepWorld::quiet());
  w.runFor(1);
  w.putSlot(0, "h-silent", "");
  w.upkeep().SetMsgPutPlayerOnlineLog_do_indexAtualEmExecucao(0);
  w.upkeep().SetMsgPutPlayerOnlineLog_do_indexAtualEmExecucao(0);
  // Must neither fail nor add an entry; the count of 2 below comes from the two calls before it.
  w.upkeep().SetMsgPutPlayerOnlineLog_do_indexAtualEmExecucao(7);  // no such slot
  w.runFor(2);
  EXPECT_EQ(w.app->engine.Global_items_TotalExibicoes["h-silent"], 2) << "every play counts for the play limits";
  EXPECT_TRUE(w.sentTo("putonlinelog").empty());
  EXPECT_FALSE(w.fileExists("breakpoint"));
}

TEST(ProofOfPlay, OfflineItBecomesOneLineWithTheDateOfThePlay) {
  UpkeepWorld::Options options = UpkeepWorld::quiet();
  options.boot = false;
  UpkeepWorld w(options);
  w.world.backend->http.addFault("", Fault::refused());
  w.boot();
  w.putSlot(1, "h-b", "info of b");
  const std::string playedAt = localDateText(w.world.platform().clock.wallMs());
  w.upkeep().SetMsgPutPlayerOnlineLog_do_indexAtualEmExecucao(1);
  // The two frames before the send and two waits of 60 s put the line at about 120.2 s, so it is
  // missing at 119 s and present at 121 s.
  w.runFor(119);
  EXPECT_FALSE(w.fileExists(kLogFile));
  w.runFor(2);
  // The date in the line is that of the play, although the line is written two minutes later.
  EXPECT_EQ(w.readFile(kLogFile), playLogLine(playedAt, "info of b") + "\n");
}

TEST(PingLog, OneSendWithPingNeverRetriedNeverInTheFile) {
  for (const bool offline : {false, true}) {
    UpkeepWorld::Options options = UpkeepWorld::quiet();
    options.boot = false;
    UpkeepWorld w(options);
    if (offline) w.world.backend->http.addFault("/ping.html", Fault::refused());
    w.boot();
    // Only the first of the two pings is refused. Online, the two requests counted below are thus
    // the two calls themselves; a retry would make a third.
    w.world.backend->http.addFault("putonlinelog", Fault::refused(), 1);
    w.runFor(1);
    w.putSlot(3, "h-page", "page info");
    w.upkeep().SetMsgPutPlayerOnlineLog_do_indexAtualEmExecucao_for_LastLog(3);
    w.upkeep().SetMsgPutPlayerOnlineLog_do_indexAtualEmExecucao_for_LastLog(3);
    // Long enough for the retry, the write to the file and several uploads, had any of them been
    // started.
    w.runFor(300);
    EXPECT_EQ(w.sentTo("putonlinelog").size(), offline ? 0u : 2u);
    EXPECT_EQ(w.playLog().size(), offline ? 0u : 1u) << "the first send failed and is not retried";
    if (!offline) {
      ASSERT_EQ(w.playLog().size(), 1u);
      EXPECT_EQ(fieldOf(w.playLog()[0].fields, "ping"), "1");
    }
    EXPECT_FALSE(w.fileExists(kLogFile));
    // This variant reports a page without counting it as a play, so the play limits and the resume
    // point stay as they were.
    EXPECT_EQ(w.app->engine.Global_items_TotalExibicoes.count("h-page"), 0u);
    EXPECT_FALSE(w.fileExists("breakpoint"));
  }
}

TEST(LogFile, ATextWithLineBreaksAndSeparatorsStaysOneMessage) {
  UpkeepWorld::Options options = UpkeepWorld::quiet();
  options.boot = false;
  UpkeepWorld w(options);
  const auto offline = w.world.backend->http.addFault("", Fault::refused());
  w.boot();
  // Holds what could break the line format: line breaks, the "#" after the timestamp, the ";" at
  // the end of a line and a percent sign.
  const std::string tricky = "line one\nline two;#\r\n100%";
  w.upkeep().SetMsgPutPlayerOnlineLog(tricky);
  w.upkeep().SetMsgPutPlayerOnlineLog("plain");
  w.runFor(121);
  const std::string file = w.readFile(kLogFile);
  // One break per message. A raw break inside the text would make the first message two lines.
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 2) << file;

  w.world.backend->http.removeFault(offline);
  w.runFor(65);
  // The single break gives one blank and the pair "\r\n" gives two, hence the two blanks before
  // 100%.
  EXPECT_EQ(msgsOf(w.playLog()), (std::vector<std::string>{"line one line two;#  100%", "plain"}))
      << "the server reads the plain form: only line breaks became blanks";
  EXPECT_EQ(w.world.server.playLog().uploads(w.code()).size(), 1u);
  EXPECT_EQ(w.readFile(kLogFile), "");
}

// Each row lacks exactly one thing that an upload needs. The wait of 130 s spans two upload turns,
// at about 60 and 120 s.
TEST(LogFile, NoUploadForAMissingOrEmptyFileOrWithoutCodeOrOffline) {
  struct Case {
    const char* name;
    const char* content;  // nullptr: no file
    bool code;
    bool online;
  } cases[] = {
      {"no file", nullptr, true, true},
      {"empty file", "", true, true},
      {"no device code", "t#m;\n", false, true},
      {"offline", "t#m;\n", true, false},
  };
  for (const auto& c : cases) {
    UpkeepWorld::Options options = UpkeepWorld::quiet();
    options.boot = false;
    options.deviceCode = c.code;
    UpkeepWorld w(options);
    if (!c.online) w.world.backend->http.addFault("/ping.html", Fault::refused());
    w.boot();
    if (!c.code) w.app->shell.Global_alreadyCalled["_init_"] = true;  // no key is derived meanwhile
    if (c.content) w.writeFile(kLogFile, c.content);
    w.runFor(130);
    EXPECT_TRUE(w.sentTo("putonlinelog").empty()) << c.name;
    // A skipped turn must not leave the mark of a running upload behind, because that mark holds
    // back later uploads.
    EXPECT_FALSE(w.upkeep().playLogUploadRunning()) << c.name;
  }
}

TEST(LogFile, TheUploadIsAMultipartFileOfTheWholeLog) {
  UpkeepWorld w(UpkeepWorld::quiet());
  w.writeFile(kLogFile, "t1#one;\nt2#two;\n");
  w.runFor(61);
  // Uploads share the address of the single messages; the body kind tells the two apart.
  const auto sent = w.sentTo("putonlinelog");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].request.bodyKind, HttpRequest::BodyKind::MultipartFile);
  EXPECT_EQ(sent[0].request.fileName, "analytics.log");
  EXPECT_EQ(sent[0].request.contentType, "application/octet-stream");
  EXPECT_EQ(sent[0].request.url, w.app->shell.hostGroups.getURLPath("putplayeronlinelog") + w.code());
  EXPECT_EQ(w.world.server.playLog().uploads(w.code()), (std::vector<std::string>{"t1#one;\nt2#two;\n"}));
  EXPECT_EQ(w.readFile(kLogFile), "");
  EXPECT_FALSE(w.upkeep().playLogUploadRunning());
}

// Three upload turns, one a minute: an error reply, a refused connection and a success. The file
// may be emptied only after the last, and both kinds of failure move the group on by one host.
TEST(LogFile, AFailedUploadKeepsEveryLineAndMovesToTheNextHost) {
  UpkeepWorld w(UpkeepWorld::quiet());
  w.writeFile(kLogFile, "t1#one;\n");
  w.world.server.reply("putonlinelog", ContentServer::text(503, "busy"));
  w.runFor(61);
  EXPECT_EQ(w.sentTo("putonlinelog").size(), 1u);
  EXPECT_EQ(w.readFile(kLogFile), "t1#one;\n");
  EXPECT_EQ(hostIndexOfLog(w), 1);
  EXPECT_FALSE(w.upkeep().playLogUploadRunning());

  // The refusal is used up by the second turn. The 503 reply is still set at that time and goes
  // away with unroute() below, so the third turn meets the normal server.
  w.world.backend->http.addFault("putonlinelog", Fault::refused(), 1);
  w.runFor(60);
  EXPECT_EQ(w.readFile(kLogFile), "t1#one;\n");
  EXPECT_EQ(hostIndexOfLog(w), 2);

  w.world.server.unroute("putonlinelog");
  w.runFor(60);
  EXPECT_EQ(msgsOf(w.playLog()), (std::vector<std::string>{"one"}));
  EXPECT_EQ(w.readFile(kLogFile), "");
}

TEST(LogFile, OneUploadAtATimeAndLinesAddedDuringItStay) {
  UpkeepWorld w(UpkeepWorld::quiet());
  w.writeFile(kLogFile, "t1#one;\n");
  // The upload starts at about 60 s and ends at about 90 s, which leaves time to add a line and to
  // ask for a second upload in between.
  w.world.backend->http.addFault("putonlinelog", Fault::slow(30), 1);
  w.runFor(61);
  ASSERT_TRUE(w.upkeep().playLogUploadRunning());
  w.upkeep().salvarLogPlayerOnlineCommand(playLogLine("t2", "two"));
  w.runFor(1);
  w.upkeep().enviarLogPlayerOnlineCommand();  // finds the upload under way
  EXPECT_EQ(w.sentTo("putonlinelog").size(), 1u);
  w.runFor(35);  // the slow upload completes
  EXPECT_FALSE(w.upkeep().playLogUploadRunning());
  // Only what was uploaded leaves the file. Emptying it entirely on success would lose the line
  // that was added meanwhile.
  EXPECT_EQ(w.readFile(kLogFile), "t2#two;\n");
  EXPECT_EQ(w.world.server.playLog().uploads(w.code()), (std::vector<std::string>{"t1#one;\n"}));
  w.runFor(60);
  EXPECT_EQ(msgsOf(w.playLog()), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(w.readFile(kLogFile), "");
}

// Virtual time does not move between these calls, so each line is judged by the flags at its own
// call. If a refused line were kept for later, it would turn up in the file after the flags are
// set back.
TEST(LogFile, LinesAreLostWhileClosingOrBeforeThePermissions) {
  UpkeepWorld w(UpkeepWorld::quiet());
  w.app->shell.Global_temPermissoes = false;
  w.upkeep().salvarLogPlayerOnlineCommand("t#before;");
  w.app->shell.Global_temPermissoes = true;
  w.app->shell.Global_appIraFechar = true;
  w.upkeep().salvarLogPlayerOnlineCommand("t#closing;");
  w.app->shell.Global_appIraFechar = false;
  // A write that has reached attempt 3 is given up, even though nothing stands in its way here.
  w.upkeep().salvarLogPlayerOnlineCommand("t#third attempt;", 3);
  w.upkeep().salvarLogPlayerOnlineCommand("t#kept;");
  w.runFor(1);
  EXPECT_EQ(w.readFile(kLogFile), "t#kept;\n");
}

// Plays of three items, one every 10 s, as the item players report them.
void playFor(UpkeepWorld& w, double seconds, std::vector<std::string>& played) {
  static const char* kItems[] = {"a", "b", "c"};
  for (double t = 0; t < seconds; t += 10) {
    // Numbered over all calls that share the same list, so each text is unique. Play 7, for
    // example, is item b (7 % 3 = 1) in slot 2 (7 % 5 = 2), and a slot is filled again only after
    // 50 s, long after its message has left.
    const int n = static_cast<int>(played.size());
    const std::string hash = std::string("h-") + kItems[n % 3];
    const std::string info = "play " + std::to_string(n) + " of " + kItems[n % 3];
    w.putSlot(n % 5, hash, info);
    w.upkeep().SetMsgPutPlayerOnlineLog_do_indexAtualEmExecucao(n % 5);
    played.push_back(info);
    w.runFor(10);
  }
}

TEST(ProofOfPlay, AnHourOfPlaysReachesTheServerOncePerPlayInOrder) {
  UpkeepWorld w(UpkeepWorld::quiet());
  w.runFor(1);
  std::vector<std::string> played;
  playFor(w, 3600, played);
  w.runFor(5);
  EXPECT_EQ(msgsOf(w.playLog()), played);
  // Copied into a sorted map so that the comparison does not depend on the container the engine
  // uses. 3600 s at one play every 10 s are 360 plays, 120 for each of the three items.
  const std::map<std::string, int> counts(w.app->engine.Global_items_TotalExibicoes.begin(),
                                          w.app->engine.Global_items_TotalExibicoes.end());
  EXPECT_EQ(counts, (std::map<std::string, int>{{"h-a", 120}, {"h-b", 120}, {"h-c", 120}}));
  // Online throughout, so no message may have needed the detour through the file.
  EXPECT_FALSE(w.fileExists(kLogFile) && !w.readFile(kLogFile).empty());
}

TEST(ProofOfPlay, TwentyMinutesOfflineEveryMessageArrivesExactlyOnce) {
  UpkeepWorld w(UpkeepWorld::quiet());
  w.runFor(1);
  std::vector<std::string> played;
  playFor(w, 300, played);
  // A refused connection never reaches the server, unlike the lost replies in the 502 test, so the
  // retries here cannot make a second copy.
  const auto offline = w.world.backend->http.addFault("", Fault::refused());
  playFor(w, 1200, played);
  EXPECT_FALSE(w.upkeep().Global_isOnline);
  EXPECT_FALSE(w.readFile(kLogFile).empty());
  const size_t deliveredBefore = w.playLog().size();

  w.world.backend->http.removeFault(offline);
  const size_t uploadsBefore = w.world.server.playLog().uploads(w.code()).size();
  ASSERT_EQ(uploadsBefore, 0u);
  // One upload period of 60 s and a few seconds to notice that the network is back.
  ASSERT_TRUE(w.world.runUntil([&] { return !w.world.server.playLog().uploads(w.code()).empty(); }, 60 + 5 + 1));
  EXPECT_GT(w.playLog().size(), deliveredBefore);

  playFor(w, 300, played);
  // Lets the last retries run out and the lines they may leave be uploaded.
  w.runFor(300);
  auto received = msgsOf(w.playLog());
  EXPECT_EQ(received.size(), played.size());
  // New messages are sent directly while older ones still wait in the file, so the order of
  // arrival differs from the order of play. Sorting keeps duplicates, so the comparison still
  // shows a message that came twice or not at all.
  std::sort(received.begin(), received.end());
  auto expected = played;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(received, expected);
  EXPECT_EQ(w.readFile(kLogFile), "");
}

}  // namespace
}  // namespace krw::test
