/*
 * Checks the simulated HTTP transport against a content server, both on virtual time. A request
 * goes out through send() or the rig's fetch(), waits for latency and bandwidth, meets a fault if
 * one matches its address, and comes back as a response. Network failures are ordinary results
 * with an error value. The fixture gives every test a fresh rig, a file of ten bytes and a latency
 * of 0.2 s, and the expected times follow from these numbers.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "SimNetRig.h"

namespace krw {
namespace {

using Fault = SimHttpTransport::Fault;
using Error = HttpResponse::Error;

struct SimHttp : ::testing::Test {
  SimNetRig rig;
  std::string tenBytes = "0123456789";
  void SetUp() override {
    rig.content.write("a.bin", tenBytes);
    rig.http.setLatency(0.2);
  }
};

TEST_F(SimHttp, ReplyArrivesOnTheLoopAfterTheVirtualLatency) {
  rig.http.setLatency(2);
  std::optional<HttpResponse> got;
  rig.http.send(SimNetRig::get("/files/a.bin"), [&](HttpResponse r) { got = std::move(r); });
  EXPECT_FALSE(got) << "completion from inside send()";
  // Running what is due without moving the clock separates a reply that waits for its latency from
  // one merely put off to the next turn of the loop.
  rig.loop.runDue();
  EXPECT_FALSE(got) << "completion before any virtual time passed";
  // The reply is due at 2 s: 1.99 s is just short of it and the next 0.02 s just past it.
  rig.runFor(1.99);
  EXPECT_FALSE(got);
  rig.runFor(0.02);
  ASSERT_TRUE(got);
  EXPECT_TRUE(got->ok());
  EXPECT_EQ(got->status, 200);
  EXPECT_EQ(got->body, tenBytes);
  EXPECT_EQ(got->announcedSize, 10);
  EXPECT_EQ(got->headers.at("content-type"), "application/octet-stream");
}

struct FaultCase {
  const char* name;
  Fault fault;
  double timeoutSeconds;
  Error error;
  int status;
  double seconds;  // when the caller learns the result
  std::function<void(const HttpResponse&)> check;
};

// Times follow from the latency of 0.2 s and the ten bytes. At 2 bytes a second the transfer adds
// 10 / 2 = 5 s, so the result comes at 5.2 s. At 1 byte a second it would need 10.2 s, so a
// timeout of 4 s ends it at 4 s with no status. A truncated or corrupted body is not an error
// here: the caller has to notice it from the sizes or the content.
TEST_F(SimHttp, FaultsReachTheCallerAsResults) {
  const std::string ten = tenBytes;
  const FaultCase cases[] = {
      {"refused", Fault::refused(), 60, Error::Refused, 0, 0.2, nullptr},
      {"unresolved", Fault::unresolved(), 60, Error::Resolve, 0, 0.2, nullptr},
      {"timeout waits for the request's timeout", Fault::timeout(), 7, Error::Timeout, 0, 7, nullptr},
      {"any status, with its own body", Fault::withStatus(503, "busy"), 60, Error::None, 503, 0.2,
       [](const HttpResponse& r) {
         EXPECT_EQ(r.body, "busy");
         EXPECT_EQ(r.announcedSize, 4);
       }},
      {"truncated keeps the announced size", Fault::truncated(3), 60, Error::None, 200, 0.2,
       [](const HttpResponse& r) {
         EXPECT_EQ(r.body, "012");
         EXPECT_EQ(r.announcedSize, 10);
         EXPECT_EQ(r.bytesReceived, 3);
         EXPECT_TRUE(r.truncated());
       }},
      {"corrupted keeps the size, not the bytes", Fault::corrupted(), 60, Error::None, 200, 0.2,
       [ten](const HttpResponse& r) {
         EXPECT_EQ(r.body.size(), 10u);
         EXPECT_NE(r.body, ten);
         EXPECT_FALSE(r.truncated());
       }},
      {"slow adds latency", Fault::slow(3), 60, Error::None, 200, 3.2, nullptr},
      {"slow bandwidth stretches the transfer", Fault::slow(0, 2), 60, Error::None, 200, 5.2, nullptr},
      {"too slow for the timeout is a timeout", Fault::slow(0, 1), 4, Error::Timeout, 0, 4, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one rig, so the fault of the case before has to go, or it could answer this
    // request too.
    rig.http.clearFaults();
    rig.http.addFault("", c.fault);
    HttpRequest req = SimNetRig::get("/files/a.bin");
    req.timeoutSeconds = c.timeoutSeconds;
    // The clock runs on from case to case, so the duration is measured from here and not from
    // zero.
    const double start = rig.now();
    auto r = rig.fetch(req);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->error, c.error);
    EXPECT_EQ(r->status, c.status);
    EXPECT_NEAR(rig.now() - start, c.seconds, 1e-3);
    if (c.error != Error::None) {
      EXPECT_TRUE(r->body.empty());
    }
    if (c.check) c.check(*r);
  }
}

// The request for b.bin comes while the fault is armed and must not use up one of its two hits;
// both are still there for a.bin, and the third request for it succeeds.
TEST_F(SimHttp, FaultHitsMatchingUrlsForItsCountOnly) {
  rig.content.write("b.bin", "b");
  rig.http.addFault("/files/a.bin", Fault::refused(), 2);
  EXPECT_EQ(rig.fetch(SimNetRig::get("/files/b.bin"))->error, Error::None);
  EXPECT_EQ(rig.fetch(SimNetRig::get("/files/a.bin"))->error, Error::Refused);
  EXPECT_EQ(rig.fetch(SimNetRig::get("/files/a.bin"))->error, Error::Refused);
  EXPECT_EQ(rig.fetch(SimNetRig::get("/files/a.bin"))->error, Error::None);
}

TEST_F(SimHttp, SlowTransferReportsGrowingProgress) {
  rig.content.write("big.bin", std::string(4000, 'z'));
  rig.http.setBandwidth(1000);
  std::vector<int64_t> seen;
  std::optional<HttpResponse> got;
  rig.http.send(
      SimNetRig::get("/files/big.bin"), [&](HttpResponse r) { got = std::move(r); },
      [&](int64_t received, std::optional<int64_t> total) {
        EXPECT_EQ(total, 4000);
        seen.push_back(received);
      });
  // The whole transfer takes 0.2 + 4000 / 1000 = 4.2 s. At 2.2 s about 2000 bytes have arrived,
  // well inside the bounds below, and the next 3 s go past the end.
  rig.runFor(2.2);
  ASSERT_FALSE(got);
  ASSERT_FALSE(seen.empty());
  EXPECT_GT(seen.back(), 1000);
  EXPECT_LT(seen.back(), 4000);
  rig.runFor(3);
  ASSERT_TRUE(got);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_EQ(seen.back(), 4000);
  EXPECT_EQ(got->body.size(), 4000u);
}

TEST_F(SimHttp, CancelledRequestNeverCompletes) {
  bool called = false;
  auto id = rig.http.send(
      SimNetRig::get("/files/a.bin"), [&](HttpResponse) { called = true; },
      [&](int64_t, std::optional<int64_t>) { called = true; });
  // 0.1 s is half the latency, so the request is cancelled while it is still under way. The long
  // run afterwards would reveal a late completion or progress report.
  rig.runFor(0.1);
  rig.http.cancel(id);
  rig.runFor(10);
  EXPECT_FALSE(called);
  EXPECT_EQ(rig.http.inFlight(), 0u);
}

TEST_F(SimHttp, CancelFromTheProgressHandlerEndsTheRequest) {
  rig.http.setBandwidth(5);
  bool done = false;
  int reports = 0;
  HttpClient::RequestId id = 0;
  // The handler reads id by reference, because its value is known only once send() has returned.
  // This works as long as no progress is reported from inside send(). At 5 bytes a second the
  // transfer lasts long enough for further reports if the cancel failed.
  id = rig.http.send(
      SimNetRig::get("/files/a.bin"), [&](HttpResponse) { done = true; },
      [&](int64_t, std::optional<int64_t>) {
        ++reports;
        rig.http.cancel(id);
      });
  rig.runFor(10);
  EXPECT_EQ(reports, 1);
  EXPECT_FALSE(done);
}

TEST_F(SimHttp, RedirectsAreFollowedUnlessTurnedOff) {
  HttpRequest req = SimNetRig::get("/test/redirect?to=/files/a.bin");
  auto r = rig.fetch(req);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, tenBytes);
  EXPECT_EQ(r->finalUrl, std::string(SimNetRig::kBase) + "/files/a.bin");
  // With following turned off the caller gets the 302 itself, with the location as the server
  // wrote it, still relative.
  req.followRedirects = false;
  r = rig.fetch(req);
  EXPECT_EQ(r->status, 302);
  EXPECT_EQ(r->headers.at("location"), "/files/a.bin");
}

// Each hop of a redirect chain reaches the server as the client would send it: a POST goes on
// as a POST only after 307 or 308, and a chain that never ends is cut off.
TEST_F(SimHttp, RedirectChainsChangeTheMethodAsRealClientsDo) {
  struct Hop {
    int status;
    const char* location;
  };
  const std::map<std::string, Hop> routes = {
      {"/found", {302, "/end"}},     {"/temporary", {307, "/see-other"}},
      {"/see-other", {303, "/end"}}, {"/keep", {308, "/end"}},
      {"/end", {200, ""}},           {"/again", {302, "/again"}},
  };
  std::vector<std::string> endless(11, "GET /again");  // the first and ten more
  // The chain starts as a POST, and the first 302 turns it into a GET for the hops that follow.
  endless[0] = "POST /again";
  struct RedirectCase {
    const char* path;
    std::vector<std::string> hops;  // method and path, as the server saw them
    Error error;
  };
  const RedirectCase cases[] = {
      {"/found", {"POST /found", "GET /end"}, Error::None},
      {"/keep", {"POST /keep", "POST /end"}, Error::None},
      {"/temporary", {"POST /temporary", "POST /see-other", "GET /end"}, Error::None},
      {"/again", endless, Error::Transport},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::vector<std::string> hops;
    // The handler refers to this round's hops, so it is set again for each case. An address
    // outside the routes makes at() throw, which exposes a wrongly built target.
    rig.http.setHandler([&](const HttpRequest& request) {
      const std::string path = request.url.substr(std::string(SimNetRig::kBase).size());
      hops.push_back((request.method == HttpRequest::Method::Post ? "POST " : "GET ") + path);
      HttpResponse r;
      r.status = routes.at(path).status;
      if (r.status != 200) r.headers["Location"] = routes.at(path).location;  // as a handler may spell it
      return r;
    });
    HttpRequest req = SimNetRig::get(c.path);
    req.method = HttpRequest::Method::Post;
    req.bodyKind = HttpRequest::BodyKind::Form;
    req.form = {{"a", "1"}};
    auto r = rig.fetch(req);
    ASSERT_TRUE(r);
    EXPECT_EQ(hops, c.hops);
    EXPECT_EQ(r->error, c.error);
    if (c.error == Error::None) {
      EXPECT_EQ(r->finalUrl, std::string(SimNetRig::kBase) + "/end");
    }
  }
}

// The body goes to the file and not into the response, so bytesReceived is what tells the caller
// how much came.
TEST_F(SimHttp, SaveToPathWritesTheBodyAndDropsItOnFailure) {
  HttpRequest req = SimNetRig::get("/files/a.bin");
  req.saveToPath = (rig.content.fsPath() / "saved.tmp").string();
  auto r = rig.fetch(req);
  EXPECT_TRUE(r->body.empty());
  EXPECT_EQ(r->bytesReceived, 10);
  EXPECT_EQ(TempDir::read(req.saveToPath), tenBytes);
  // The file of the first request is still on disk, so its absence below shows that a failed
  // request removes it and leaves no old content to be taken for new.
  rig.http.addFault("", Fault::refused(), 1);
  r = rig.fetch(req);
  EXPECT_EQ(r->error, Error::Refused);
  EXPECT_FALSE(std::filesystem::exists(req.saveToPath));
}

// The client's record holds the form as it was handed over, the server's what it read from the
// request. The space in the timestamp has to survive the encoding between the two.
TEST_F(SimHttp, RequestsAreRecordedOnBothSides) {
  HttpRequest post;
  post.method = HttpRequest::Method::Post;
  post.url = std::string(SimNetRig::kBase) + "/player1_0/putonlinelog/abc123";
  post.bodyKind = HttpRequest::BodyKind::Form;
  post.form = {{"msg", "#startingplay"}, {"timestamp", "1 2"}};
  post.noCache = true;
  rig.server.reply("putonlinelog", server::ContentServer::text(200, "ok"));
  auto r = rig.fetch(post);
  EXPECT_EQ(r->body, "ok");
  ASSERT_EQ(rig.http.sent().size(), 1u);
  EXPECT_EQ(rig.http.sent()[0].request.form, post.form);
  auto seen = rig.server.receivedAt("putonlinelog");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].deviceCode, "abc123");
  EXPECT_EQ(seen[0].field("timestamp"), "1 2");
  EXPECT_EQ(seen[0].headers.at("cache-control"), "no-cache");
}

// The file is missing before anything is sent, so the failure is a transport error and the server
// sees no request.
TEST_F(SimHttp, UploadOfAMissingFileFailsLikeTheRealClient) {
  HttpRequest up;
  up.method = HttpRequest::Method::Post;
  up.url = std::string(SimNetRig::kBase) + "/player1_0/putscreenshot/abc";
  up.bodyKind = HttpRequest::BodyKind::MultipartFile;
  up.filePath = (rig.content.fsPath() / "missing.jpg").string();
  auto r = rig.fetch(up);
  EXPECT_EQ(r->error, Error::Transport);
  EXPECT_TRUE(rig.server.received().empty());
}

}  // namespace
}  // namespace krw
