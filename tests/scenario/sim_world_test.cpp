#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "SimWorld.h"
#include "platform/net/HttpClient.h"

namespace krw::test {
namespace {

// An hour of player life with a 1 s heartbeat and a 12 fps frame clock: every tick arrives,
// on virtual time (the suite's own duration shows the speed; the figures are in bench/).
TEST(SimWorld, AnHourOfVirtualTimeRunsEveryTickAndFrame) {
  SimWorld world;
  int beats = 0;
  auto heartbeat = world.platform().timers.repeatCall(1, [&] { ++beats; });
  const uint64_t framesBefore = world.platform().frames.frames();
  world.runFor(3600);
  EXPECT_EQ(beats, 3600);
  EXPECT_NEAR(static_cast<double>(world.platform().frames.frames() - framesBefore), 3600 * 12, 2);
}

TEST(SimWorld, RequestsReachTheInProcessServerAndAnswerOnTheLoop) {
  SimWorld world;
  world.server.reply("xml", server::ContentServer::text(200, "<xml/>"));
  HttpRequest request;
  request.method = HttpRequest::Method::Post;
  request.bodyKind = HttpRequest::BodyKind::Form;
  request.url = "http://control.kerrowan.example/player1_0/xml/abc";
  request.form = {{"a", "1"}};
  std::optional<HttpResponse> reply;
  world.platform().http.send(request, [&](HttpResponse r) { reply = std::move(r); });
  EXPECT_FALSE(reply) << "completions never arrive inside send()";
  ASSERT_TRUE(world.runUntil([&] { return reply.has_value(); }, 5));
  EXPECT_EQ(reply->status, 200);
  ASSERT_EQ(world.server.receivedAt("xml").size(), 1u);
  EXPECT_EQ(world.server.receivedAt("xml")[0].deviceCode, "abc");
  EXPECT_EQ(world.server.receivedAt("xml")[0].field("a"), "1");
}

// A condition that never holds ends the run at its limit, however the limit divides into steps;
// a step that cannot advance the clock is the test's error, reported, never a hang.
TEST(SimWorld, RunUntilEndsAtItsLimitAndRefusesAStepThatDoesNotAdvance) {
  SimWorld world;
  const auto never = [] { return false; };
  world.runFor(1.0 / 3);  // a start that is no whole number of steps
  for (const double limit : {2.0000001, 1.4e-14, 0.3}) {
    SCOPED_TRACE(limit);
    const double start = world.now();
    EXPECT_FALSE(world.runUntil(never, limit, 0.5));
    EXPECT_NEAR(world.now() - start, limit, 1e-6);
  }
  bool refused = true;
  EXPECT_NONFATAL_FAILURE(refused = world.runUntil(never, 1, 1e-9), "does not advance the clock");
  EXPECT_FALSE(refused);
}

}  // namespace
}  // namespace krw::test
