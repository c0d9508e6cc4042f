/*
 * Drives the player's error reporting through a simulated device, network and server, and checks
 * both the log file and the requests sent. salvarLogException turns an error into a Base64 record
 * in the file, and readRecords parses it back so that tests can compare plain payloads.
 * enviarLogException uploads the file and takes the carried records out only after success, while
 * PutOnlineError bypasses the file and sends a form through the same "error" host group. Delays
 * elapse in runFor, so a test sets its flags and faults first and then runs past the delay it
 * checks.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "UpkeepWorld.h"
#include "platform/codec/Base64.h"
#include "shell/DateText.h"
#include "shell/Shell.h"
#include "upkeep/Upkeep.h"

namespace krw {
namespace {

using test::UpkeepWorld;
using Fault = SimHttpTransport::Fault;

constexpr const char* kLog = "logs/error.log";

// getline drops the line break and yields no extra entry for a final one, so "a\nb\n" gives two
// lines and an empty text gives none.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// One record read back: its "{T::" moment, its Base64 lines and the payload they carry.
struct ReadRecord {
  std::string writtenAt;
  std::vector<std::string> base64Lines;
  std::string payload;
};

// Reads the records of the log the way the server would: "{T::" ... "||B64::" ... "}" per record.
std::vector<ReadRecord> readRecords(const std::string& text) {
  std::vector<ReadRecord> records;
  size_t at = 0;
  while ((at = text.find("{T::", at)) != std::string::npos) {
    const size_t b64 = text.find("||B64::", at);
    // The Base64 alphabet has no closing brace, so the first one after the marker ends the record.
    // When the marker is missing, the search starts at npos and finds nothing, and the check below
    // stops the loop.
    const size_t end = text.find('}', b64);
    if (b64 == std::string::npos || end == std::string::npos) break;
    ReadRecord r;
    // The opening mark is 4 characters long and the Base64 mark 7; these offsets cut out exactly
    // what lies between the marks.
    r.writtenAt = text.substr(at + 4, b64 - at - 4);
    const std::string body = text.substr(b64 + 7, end - b64 - 7);
    for (const auto& line : linesOf(body)) r.base64Lines.push_back(line);
    // The body is decoded with its line breaks still in it. A body that does not decode becomes a
    // marker text, so a payload comparison fails visibly instead of the record vanishing.
    r.payload = base64Decode(body).value_or("<not base64>");
    records.push_back(r);
    // Continuing from the closing brace moves past this record, so the same opening mark is not
    // found twice.
    at = end;
  }
  return records;
}

TEST(ExceptionLog, RecordsRoundTripWithTheirSections) {
  UpkeepWorld w(UpkeepWorld::quiet());
  auto& log = w.app->shell.exceptionLog;
  const int64_t crashMs = 1767225000000;
  log.salvarLogException({"SIGSEGV", "segmentation fault", "frame 0: player", crashMs});
  log.salvarLogException("plain text error");
  // No simulated time is run between the two writes and this reading, so the same text fits both
  // records.
  const std::string now = localDateText(w.world.platform().clock.wallMs());

  const auto records = readRecords(w.readFile(kLog));
  ASSERT_EQ(records.size(), 2u);
  // The record carries two moments: the outer one is when it was written, the DATE inside the
  // payload is when the error happened. A plain text error has no moment of its own, so there both
  // are the same.
  EXPECT_EQ(records[0].writtenAt, now);
  EXPECT_EQ(records[0].payload,
            "DATE::" + localDateText(crashMs) + "||NAME::SIGSEGV||REASON::segmentation fault||REPORT::frame 0: player");
  EXPECT_EQ(records[1].payload, "DATE::" + now + "||NAME::UNKNOWN||REASON::UNKNOWN||REPORT::plain text error");
  // The closing line break makes the next appended record start on its own line.
  EXPECT_EQ(w.readFile(kLog).back(), '\n');
}

// A payload of 200 characters is 268 Base64 characters in lines of 76, 76, 76 and 40.
TEST(ExceptionLog, LongPayloadsBreakTheirBase64Every76Characters) {
  UpkeepWorld w(UpkeepWorld::quiet());
  const std::string date = "Thu Jan 1 00:00:00 GMT+0000 2026";
  const std::string fixed = "DATE::" + date + "||NAME::n||REASON::r||REPORT::";
  // The fixed part is 68 characters long, 32 of them the date, so 132 letters fill the payload up
  // to 200.
  w.app->shell.exceptionLog.salvarLogException({"n", "r", std::string(200 - fixed.size(), 'x'), date});
  const std::string text = w.readFile(kLog);
  const auto lines = linesOf(text);
  ASSERT_EQ(lines.size(), 4u);
  // The first line also holds the record's opening, so only what follows the marker counts towards
  // the 76.
  EXPECT_EQ(lines[0].substr(lines[0].find("||B64::") + 7).size(), 76u);
  EXPECT_EQ(lines[1].size(), 76u);
  EXPECT_EQ(lines[2].size(), 76u);
  // Equality holds only if the line is exactly 40 characters and the brace, 41 in all, with no
  // line break between them.
  EXPECT_EQ(lines[3], lines[3].substr(0, 40) + "}");
  EXPECT_EQ(readRecords(text).at(0).payload.size(), 200u);
}

TEST(ExceptionLog, NoSecretReachesTheLog) {
  UpkeepWorld w(UpkeepWorld::quiet());
  const std::string key = w.code();
  // An empty key would be found at position 0 of any payload, and the search below would then fail
  // for the wrong reason.
  ASSERT_FALSE(key.empty());
  w.app->shell.exceptionLog.salvarLogException("request to /xml/" + key + " failed");
  const auto records = readRecords(w.readFile(kLog));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].payload.find(key), std::string::npos);
  EXPECT_NE(records[0].payload.find("failed"), std::string::npos);
}

TEST(ExceptionLog, ClosingDropsTheRecordAndUnsettledPermissionsDelayIt) {
  UpkeepWorld w(UpkeepWorld::quiet());
  auto& shell = w.app->shell;
  shell.Global_appIraFechar = true;
  shell.exceptionLog.salvarLogException("while closing");
  // The flag is cleared before the clock runs, so a write that had merely been postponed would get
  // through in these 120 seconds and show up as a file.
  shell.Global_appIraFechar = false;
  w.runFor(120);
  EXPECT_FALSE(w.fileExists(kLog)) << "dropped, and nothing was scheduled";

  shell.Global_temPermissoes = false;
  shell.exceptionLog.salvarLogException("before the permissions");
  // The retry is due 30 seconds after the call. At 29 the permissions are granted and still no
  // file exists; at 31 the record is there, stamped one second earlier, which is second 30.
  w.runFor(29);
  shell.Global_temPermissoes = true;
  EXPECT_FALSE(w.fileExists(kLog));
  w.runFor(2);
  const auto records = readRecords(w.readFile(kLog));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_NE(records[0].payload.find("before the permissions"), std::string::npos);
  EXPECT_EQ(records[0].writtenAt, localDateText(w.world.platform().clock.wallMs() - 1000)) << "built anew when written";
}

// The crash of the previous run reaches the log once the start-up permissions are settled, and
// leaves the crash-report service only then.
TEST(ExceptionLog, TheCrashOfThePreviousRunIsSavedAndThenPurged) {
  UpkeepWorld::Options options = UpkeepWorld::quiet();
  options.profile.pendingCrash = CrashReport{1767225000000, "SIGABRT", "abort", "stack"};
  options.boot = false;
  UpkeepWorld w(options);
  w.boot();
  auto& crashes = w.world.platform().crashReports;
  ASSERT_FALSE(w.fileExists(kLog)) << "the start-up script runs before the permissions are settled";
  EXPECT_TRUE(crashes.pendingReport().has_value()) << "kept until it is in the file";
  // Runs just past the 30 second wait that a record goes through while the permissions are
  // unsettled.
  w.runFor(31);
  const auto records = readRecords(w.readFile(kLog));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].payload,
            "DATE::" + localDateText(1767225000000) + "||NAME::SIGABRT||REASON::abort||REPORT::stack");
  EXPECT_FALSE(crashes.pendingReport().has_value());
}

// Without the crash-report service, an error that nothing caught becomes a record at once.
TEST(ExceptionLog, AnUncaughtErrorIsRecordedWithoutTheCrashReportService) {
  for (const bool service : {false, true}) {
    SCOPED_TRACE(service ? "with the service" : "without the service");
    UpkeepWorld::Options options = UpkeepWorld::quiet();
    options.profile.crashReportsSupported = service;
    UpkeepWorld w(options);
    w.runFor(1);
    // Thrown from a task on the player's own loop, the error has no caller to catch it and reaches
    // the last-resort handling during the next runFor.
    w.world.platform().loop.post([] { throw std::runtime_error("nobody caught this"); });
    w.runFor(1);
    const auto records = readRecords(w.fileExists(kLog) ? w.readFile(kLog) : "");
    ASSERT_EQ(records.size(), service ? 0u : 1u);
    if (!service) {
      EXPECT_NE(records[0].payload.find("||REPORT::nobody caught this"), std::string::npos);
    }
    // With the service the error is not lost: the service keeps it for the next start.
    const auto& kept = w.world.backend->device.crashReports().recorded();
    EXPECT_EQ(kept, service ? std::vector<std::string>{"nobody caught this"} : std::vector<std::string>{});
  }
}

// A world that is online with two records waiting in its log. The reference to the log is bound to
// the world's app, so the world must stay declared before it.
struct UploadRig {
  UpkeepWorld w{UpkeepWorld::quiet()};
  ExceptionLog& log = w.app->shell.exceptionLog;

  UploadRig() {
    w.runFor(1);  // online
    log.salvarLogException("first");
    log.salvarLogException("second");
  }
  std::vector<server::ReceivedRequest> uploads() const { return w.world.server.receivedAt("error"); }
  bool running() { return w.app->upkeep.enviarLogException_running; }
};

TEST(ExceptionLog, AnAcceptedUploadRemovesWhatItCarried) {
  UploadRig r;
  const std::string before = r.w.readFile(kLog);
  // With a latency of 4, the request is still under way after one second, which leaves room to
  // append a record; the 5 seconds that follow let it finish.
  r.w.world.backend->http.setLatency(4);
  r.log.enviarLogException();
  r.w.runFor(1);
  EXPECT_TRUE(r.running());
  r.log.salvarLogException("during the upload");
  r.w.runFor(5);

  const auto uploads = r.uploads();
  ASSERT_EQ(uploads.size(), 1u);
  ASSERT_TRUE(uploads[0].file.has_value());
  // The upload carries the file as it stood at the start, without the record added meanwhile. Only
  // that part may be removed afterwards, or the late record would be lost unsent.
  EXPECT_EQ(uploads[0].file->bytes, before);
  EXPECT_EQ(uploads[0].file->fileName, "error.log");
  EXPECT_EQ(uploads[0].deviceCode, r.w.code());
  EXPECT_FALSE(r.running());
  const auto left = readRecords(r.w.readFile(kLog));
  ASSERT_EQ(left.size(), 1u) << "the record appended meanwhile stays for the next upload";
  EXPECT_NE(left[0].payload.find("during the upload"), std::string::npos);
}

TEST(ExceptionLog, ARefusedUploadKeepsEveryRecord) {
  for (const auto& fault : {Fault::withStatus(500), Fault::withStatus(404), Fault::refused(), Fault::timeout()}) {
    UploadRig r;
    const std::string before = r.w.readFile(kLog);
    const int hostBefore = r.w.app->shell.hostGroups.Global_URLPaths["error"].index;
    // The fault strikes once, so the first upload fails and the second one, started below, gets
    // through.
    r.w.world.backend->http.addFault("/error/", fault, 1);
    r.log.enviarLogException();
    // 90 seconds let the slowest of these faults, the timeout, run out and the running flag clear.
    r.w.runFor(90);
    EXPECT_EQ(r.w.readFile(kLog), before);
    EXPECT_FALSE(r.running());
    EXPECT_NE(r.w.app->shell.hostGroups.Global_URLPaths["error"].index, hostBefore) << "the group moves on";

    r.log.enviarLogException();
    r.w.runFor(2);
    const auto uploads = r.uploads();
    ASSERT_FALSE(uploads.empty());
    // The last upload is the one to look at, whether or not the server also recorded the failed
    // attempt.
    ASSERT_TRUE(uploads.back().file.has_value());
    EXPECT_EQ(uploads.back().file->bytes, before) << "the next upload carries every record";
    EXPECT_EQ(r.w.readFile(kLog), "");
  }
}

TEST(ExceptionLog, TheUploadRunsEvery350SecondsOnlyWithSomethingToSend) {
  UpkeepWorld w(UpkeepWorld::quiet());
  w.runFor(345);
  EXPECT_TRUE(w.world.server.receivedAt("error").empty());
  // The clock goes from 345 to 355 and so passes the first turn at 350. The next turn, at 700,
  // falls within the later run to 705 and finds one record to send.
  w.runFor(10);
  EXPECT_TRUE(w.world.server.receivedAt("error").empty()) << "an empty log is not uploaded";
  EXPECT_FALSE(w.app->upkeep.enviarLogException_running);
  w.app->shell.exceptionLog.salvarLogException("one");
  w.runFor(350);
  EXPECT_EQ(w.world.server.receivedAt("error").size(), 1u);
  EXPECT_EQ(w.readFile(kLog), "");
}

// ---- the immediate error report

struct ReportRig {
  UpkeepWorld w{UpkeepWorld::quiet()};
  ErrorReport& report = w.app->shell.errorReport;
  ReportRig() { w.runFor(1); }
  // Counts what left the player, including requests the network refused, which a list of what the
  // server received could not show.
  std::vector<SimHttpTransport::Sent> sent() const { return w.sentTo("/error/"); }
};

// Returns the first field of that name. The marker for a missing field keeps it distinct from a
// field that is present but empty.
std::string fieldOf(const FormFields& fields, const std::string& name) {
  for (const auto& [key, value] : fields) {
    if (key == name) return value;
  }
  return "<none>";
}

TEST(ErrorReport, AFailedSendIsRepeatedOnce60SecondsLaterOnTheNextHost) {
  ReportRig r;
  r.w.world.backend->http.addFault("/error/", Fault::withStatus(500), 1);
  r.report.PutOnlineError("PictureFetcher -> 0::broken", FormFields{{"uida", "A1"}, {"uidv", "V1"}});
  // Twice the 60 second delay, so a repeat that came more than once would be counted too.
  r.w.runFor(120);
  const auto sent = r.sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_NEAR((sent[1].atUs - sent[0].atUs) / 1e6, 60, 0.5);
  for (const auto& s : sent) {
    EXPECT_EQ(s.request.bodyKind, HttpRequest::BodyKind::Form);
    EXPECT_TRUE(s.request.noCache);
    EXPECT_EQ(fieldOf(s.request.form, "msg"), "PictureFetcher -> 0::broken");
    EXPECT_EQ(fieldOf(s.request.form, "uida"), "A1");
    EXPECT_EQ(fieldOf(s.request.form, "uidv"), "V1");
  }
  // The repeat keeps the timestamp of the first send, although it leaves a minute later.
  EXPECT_EQ(fieldOf(sent[0].request.form, "timestamp"), fieldOf(sent[1].request.form, "timestamp"));
  auto& groups = r.w.app->shell.hostGroups.Global_URLPaths["error"];
  // The failure moved the group from its first host to its second, and the repeat's address is
  // built from that host and the device code.
  EXPECT_EQ(groups.index, 1);
  EXPECT_EQ(sent[1].request.url, "http://" + groups.urls.at(1) + "/" + r.w.code());
}

TEST(ErrorReport, WhenNothingIsSentOrOnlyOnce) {
  struct Case {
    const char* name;
    std::function<void(ReportRig&)> arrange;
    std::string msg;
    bool retry;
    size_t sends;
  };
  // A fault added without a count stays for the whole case, so the two sends of "failing twice"
  // are the first attempt and its single repeat.
  const Case cases[] = {
      {"offline", [](ReportRig& r) { r.w.app->upkeep.Global_isOnline = false; }, "m", true, 0},
      {"closing", [](ReportRig& r) { r.w.app->shell.Global_appIraFechar = true; }, "m", true, 0},
      {"empty message", [](ReportRig&) {}, "", true, 0},
      {"failing twice", [](ReportRig& r) { r.w.world.backend->http.addFault("/error/", Fault::refused()); }, "m", true,
       2},
      {"no retry", [](ReportRig& r) { r.w.world.backend->http.addFault("/error/", Fault::refused()); }, "m", false, 1},
      {"no device code for two minutes", [](ReportRig& r) { r.w.app->shell.Global_EncryptionKey.reset(); }, "m", true,
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ReportRig r;
    // The rig is already online here, so each case changes one condition of a player that would
    // otherwise send.
    c.arrange(r);
    r.report.PutOnlineError(c.msg, std::nullopt, "", c.retry);
    // 110 seconds reach well past the repeat at 60, so the count is final for the cases that send.
    r.w.runFor(110);
    EXPECT_EQ(r.sent().size(), c.sends);
    if (std::string(c.name) == "no device code for two minutes") {
      // The wait for the code used up the attempts: a code found later sends nothing.
      r.w.app->shell.Global_EncryptionKey = r.w.app->shell.gerarEncryptionKey();
      r.w.runFor(130);
      EXPECT_EQ(r.sent().size(), 0u);
    }
  }
}

}  // namespace
}  // namespace krw
