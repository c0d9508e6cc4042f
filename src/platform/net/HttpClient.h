#pragma once
#include <cstdint>

#include "platform/net/Http.h"

namespace krw {

// The one way the player talks HTTP. send() never calls back from inside itself: the
// completion (and every progress report) arrives later as a task on the event loop.
// Every request completes exactly once unless it is cancelled first.
class HttpClient {
 public:
  using RequestId = uint64_t;  // never 0

  virtual ~HttpClient() = default;
  virtual RequestId send(HttpRequest request, HttpDone done, HttpProgress progress = {}) = 0;
  // Stops the transfer; its completion and progress are never delivered afterwards.
  // Unknown or finished ids are ignored.
  virtual void cancel(RequestId id) = 0;
};

}  // namespace krw
