/*
 * Sends HTTP requests to an in-process content server and moves a simulated clock from one
 * event-loop deadline to the next, so waits take no real time. The loop and the helpers share that
 * one clock.
 */
#pragma once
#include <filesystem>
#include <optional>
#include <string>

#include "TempDir.h"
#include "content-server/ContentServer.h"
#include "platform/loop/EventLoop.h"
#include "platform/sim/SimClock.h"
#include "platform/sim/SimHttpTransport.h"

namespace krw {

// The content server mounted behind the sim transport, on virtual time.
struct SimNetRig {
  // Members initialise in this order: the loop takes the clock, and the transport takes the loop.
  SimClock clock;
  EventLoop loop{clock};
  TempDir content;
  server::ContentServer server{content.fsPath()};
  SimHttpTransport http{loop, [this](const HttpRequest& r) { return server.handle(r); }};

  static constexpr const char* kBase = "http://content.test";

  double now() const { return static_cast<double>(clock.monoUs()) / 1e6; }

  void runFor(double seconds) {
    const int64_t end = clock.monoUs() + static_cast<int64_t>(seconds * 1e6);
    // A deadline exactly at the end still runs; once none is left before it, time jumps to the
    // end.
    for (;;) {
      loop.runDue();
      auto next = loop.nextDeadlineUs();
      if (!next || *next > end) break;
      clock.advanceTo(*next);
    }
    clock.advanceTo(end);
    loop.runDue();
  }

  // Runs until the request completes (or the limit passes in virtual time).
  std::optional<HttpResponse> fetch(HttpRequest request, double limitSeconds = 600) {
    std::optional<HttpResponse> result;
    http.send(std::move(request), [&result](HttpResponse r) { result = std::move(r); });
    const int64_t end = clock.monoUs() + static_cast<int64_t>(limitSeconds * 1e6);
    // Gives up when no deadline remains, since nothing on the loop could then complete the
    // request.
    while (!result) {
      loop.runDue();
      auto next = loop.nextDeadlineUs();
      if (result || !next || *next > end) break;
      clock.advanceTo(*next);
    }
    return result;
  }

  static HttpRequest get(const std::string& path) {
    HttpRequest r;
    r.url = kBase + path;
    return r;
  }
};

}  // namespace krw
