#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/loop/EventLoop.h"
#include "platform/net/HttpClient.h"

namespace krw {

// libcurl's multi interface on the player's one thread. A backend drives it in one of two ways:
// - it watches watchedSockets() itself (GLib fd watches), calls onSocketReady() when one is
//   ready and onTimeout() when nextTimeoutMs() has passed, re-reading both whenever the watch
//   hook runs;
// - or, in a plain run loop, it alternates loop.runDue() and pump(ms until the next deadline),
//   with wakePump() as the loop's thread-wake hook.
// The threads that write bodies into files come back through the loop's thread-safe entry.
// HTTPS always verifies the peer and the host name; only http and https URLs are followed.
class CurlHttpClient : public HttpClient {
 public:
  struct WatchedSocket {
    int fd;
    bool read;
    bool write;
  };
  enum SocketEvents { Readable = 1, Writable = 2, Failed = 4 };

  explicit CurlHttpClient(EventLoop& loop);
  ~CurlHttpClient() override;
  CurlHttpClient(const CurlHttpClient&) = delete;
  CurlHttpClient& operator=(const CurlHttpClient&) = delete;

  RequestId send(HttpRequest request, HttpDone done, HttpProgress progress = {}) override;
  void cancel(RequestId id) override;

  std::vector<WatchedSocket> watchedSockets() const;
  // Milliseconds until curl wants onTimeout(); none when it has no timer.
  std::optional<int64_t> nextTimeoutMs() const;
  void onSocketReady(int fd, int events);  // events: SocketEvents bits
  void onTimeout();
  // Runs whenever the watched sockets or curl's timer change.
  void setWatchHook(std::function<void()> hook);

  // Waits at most maxWaitMs (less when curl's timer falls due first) for socket activity,
  // then lets curl process it. With nothing to watch it simply waits.
  void pump(int maxWaitMs);
  // Ends pump()'s wait at once, or the next one's. Any thread.
  void wakePump();
  size_t activeTransfers() const;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace krw
