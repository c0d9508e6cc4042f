/*
 * Starts players against a scripted ping answer and checks the online flag, the host rotation and
 * the delay before the next check. Simulated time is advanced to just before and just after a
 * check is due, and the requests sent are counted at both points. Two further tests begin online,
 * then make pings fail or mark a restart as pending.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "SimWorld.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"
#include "upkeep/Upkeep.h"

namespace krw {
namespace {

using test::SimWorld;
using Fault = SimHttpTransport::Fault;

// The first connectivity check starts with the run and schedules its own next runs.
TEST(ConnectivityAtStart, AnswersFlagsPeriodsAndRotation) {
  struct Case {
    const char* name;
    std::optional<HttpResponse> reply;  // what "/ping.html" answers; none: the request fails
    bool online;
    double period;
    // Whether the answer moves the "ping" host index from 0 to 1; it is read at 1 s, before a
    // second check is due.
    bool rotates;
  };
  const Case cases[] = {
      {"the server's own page", server::ContentServer::text(200, "KRW"), true, 10, false},
      {"someone else's page", server::ContentServer::text(200, "<html>portal</html>"), false, 30, true},
      {"the marker in another case", server::ContentServer::text(200, "krw"), false, 30, true},
      {"a bad status", server::ContentServer::text(503, "KRW"), false, 15, true},
      {"a failed request", std::nullopt, false, 5, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SimWorld world;
    if (c.reply) {
      world.server.reply("ping", *c.reply);
    } else {
      world.backend->http.addFault("ping.html", Fault::refused());
    }
    PlayerApp app(world.platform());
    world.runFor(1);
    EXPECT_EQ(app.upkeep.Global_isOnline, c.online);
    EXPECT_EQ(app.shell.hostGroups.Global_URLPaths.at("ping").index, c.rotates ? 1 : 0);

    const auto pings = [&] {
      const auto& sent = world.backend->http.sent();
      return static_cast<size_t>(std::count_if(sent.begin(), sent.end(), [](const auto& s) {
        return s.request.url.find("/ping.html") != std::string::npos;
      }));
    };
    // The first answer came about 0.15 s after the start; the next check follows it by its period.
    const size_t before = pings();
    // With a period of 10 s, the counts are taken at 1 + 8.5 = 9.5 s and at 10.5 s, on either side
    // of the check due near 10.15 s.
    world.runFor(c.period - 1.5);
    EXPECT_EQ(pings(), before) << "not before its period";
    world.runFor(1);
    EXPECT_EQ(pings(), before + 1) << "one more after its period";
  }
}

TEST(ConnectivityAtStart, OfflineOnlyAfterMoreThanFiveFailuresInARow) {
  SimWorld world;
  world.server.reply("ping", server::ContentServer::text(200, "KRW"));
  PlayerApp app(world.platform());
  world.runFor(1);
  ASSERT_TRUE(app.upkeep.Global_isOnline);
  world.backend->http.addFault("ping.html", Fault::refused());
  // Failures fall near 10, 15, 20, 25 and 30 s, and this run ends at 32 s with five counted. The 5
  // s run below takes in the sixth.
  world.runFor(10 + 5 * 4 + 1);  // the next check after 10 s, then four more 5 s apart
  EXPECT_EQ(app.upkeep.pingFailures(), 5);
  EXPECT_TRUE(app.upkeep.Global_isOnline);
  world.runFor(5);
  EXPECT_FALSE(app.upkeep.Global_isOnline);
}

TEST(ConnectivityAtStart, StopsWhileARestartIsPending) {
  SimWorld world;
  world.server.reply("ping", server::ContentServer::text(200, "KRW"));
  PlayerApp app(world.platform());
  world.runFor(1);
  // Set after the first answer, when the next check is already scheduled for about 10 s; that
  // check must send nothing either.
  app.upkeep.Global_appIraReiniciar = true;
  const size_t before = world.server.receivedAt("ping").size();
  world.runFor(60);
  EXPECT_EQ(world.server.receivedAt("ping").size(), before);
}

}  // namespace
}  // namespace krw
