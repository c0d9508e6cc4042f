#include <gtest/gtest.h>

#include <vector>

#include "SimNetRig.h"
#include "platform/loop/FrameClock.h"
#include "platform/loop/Timers.h"
#include "playlist/ControlRequest.h"

namespace krw {
namespace {

using Fault = SimHttpTransport::Fault;
using Kind = ControlReply::Kind;

struct SyncControlRequest : ::testing::Test {
  SimNetRig rig;
  FrameClock frames{rig.loop};
  Timers timers{rig.loop, frames};
  ControlRequest request{rig.http, timers, {5, 1000}};
  std::vector<ControlReply> replies;

  bool send() {
    return request.send(SimNetRig::get("/player1_0/xml/device"),
                        [this](ControlReply r) { replies.push_back(std::move(r)); });
  }
  void answer(int status, const std::string& body) {
    rig.server.reply("xml", server::ContentServer::text(status, body));
  }
};

// One request at a time: a second send while one is under way sends nothing, so an older reply
// can never overtake a newer one; once the reply is in, the next may go.
TEST_F(SyncControlRequest, OneRequestInFlightAtATime) {
  answer(200, "<list><n>1</n></list>");
  rig.http.setLatency(3);
  ASSERT_TRUE(send());
  rig.runFor(1);
  EXPECT_TRUE(request.inFlight());
  EXPECT_FALSE(send());
  EXPECT_EQ(rig.http.sent().size(), 1u);
  rig.runFor(3);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_FALSE(request.inFlight());
  EXPECT_TRUE(send());
  rig.runFor(4);
  EXPECT_EQ(replies.size(), 2u);
}

// What each outcome counts as: only an accepted status with one XML element is accepted.
TEST_F(SyncControlRequest, OutcomesAreClassified) {
  struct Case {
    const char* name;
    std::optional<Fault> fault;
    int status;
    std::string body;
    Kind kind;
  } cases[] = {
      {"200 with an element", std::nullopt, 200, "<x/>", Kind::Accepted},
      {"304 with an element", std::nullopt, 304, "<x/>", Kind::Accepted},
      {"201 with an element", std::nullopt, 201, "<x/>", Kind::Invalid},
      {"500 with an element", std::nullopt, 500, "<x/>", Kind::Invalid},
      {"200 with text", std::nullopt, 200, "hello", Kind::Invalid},
      {"200 with two roots", std::nullopt, 200, "<x/><y/>", Kind::Invalid},
      {"over the body limit", std::nullopt, 200, "<x>" + std::string(1000, 'y') + "</x>", Kind::Invalid},
      {"refused", Fault::refused(), 200, "<x/>", Kind::Failed},
      {"silent past the idle limit", Fault::timeout(), 200, "<x/>", Kind::Failed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    replies.clear();
    rig.http.clearFaults();
    if (c.fault) rig.http.addFault("", *c.fault);
    answer(c.status, c.body);
    ASSERT_TRUE(send());
    rig.runFor(6);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].kind, c.kind);
    EXPECT_EQ(replies[0].document.has_value(), c.kind == Kind::Accepted);
  }
}

// The idle limit counts silence, not the length of the transfer: a body that keeps arriving
// is waited for, one that stops is given up 5 s after its last bytes.
TEST_F(SyncControlRequest, TheIdleLimitCountsSilence) {
  ControlRequest large{rig.http, timers, {5, 0}};
  answer(200, "<x>" + std::string(20000, 'y') + "</x>");
  rig.http.addFault("", Fault::slow(0, 1000), 1);  // 20 s of steady bytes
  large.send(SimNetRig::get("/player1_0/xml/device"), [this](ControlReply r) { replies.push_back(std::move(r)); });
  rig.runFor(25);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].kind, Kind::Accepted);

  replies.clear();
  rig.http.addFault("", Fault::slow(8), 1);  // nothing for 4 s each way
  large.send(SimNetRig::get("/player1_0/xml/device"), [this](ControlReply r) { replies.push_back(std::move(r)); });
  rig.runFor(5.1);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].kind, Kind::Failed);
  rig.runFor(10);
  EXPECT_EQ(replies.size(), 1u) << "the abandoned request never reports";
}

// A reply that keeps trickling in never trips the idle limit; the deadline ends it like any
// other failed request, so a cached copy can be used instead.
TEST_F(SyncControlRequest, ATricklingReplyFailsAtTheDeadline) {
  answer(200, "<x>" + std::string(900, 'y') + "</x>");
  rig.http.addFault("", Fault::slow(0, 1), 1);  // one byte a second
  HttpRequest get = SimNetRig::get("/player1_0/xml/device");
  get.timeoutSeconds = 3600;  // a transport ceiling far away does not hold it up
  request.send(get, [this](ControlReply r) { replies.push_back(std::move(r)); });
  rig.runFor(ControlRequest::kDeadlineSeconds - 1);
  EXPECT_TRUE(replies.empty());
  rig.runFor(1.5);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].kind, Kind::Failed);
  EXPECT_FALSE(request.inFlight());
  rig.runFor(120);
  EXPECT_EQ(replies.size(), 1u) << "the abandoned request never reports";
}

TEST_F(SyncControlRequest, ACancelledRequestNeverReports) {
  answer(200, "<x/>");
  ASSERT_TRUE(send());
  request.cancel();
  rig.runFor(10);
  EXPECT_TRUE(replies.empty());
  EXPECT_FALSE(request.inFlight());
}

}  // namespace
}  // namespace krw
