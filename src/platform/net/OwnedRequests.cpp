#include "platform/net/OwnedRequests.h"

#include <utility>

namespace krw {

OwnedRequests::~OwnedRequests() {
  for (const RequestId id : std::exchange(inFlight_, {})) http_.cancel(id);
}

HttpClient::RequestId OwnedRequests::send(HttpRequest request, HttpDone done, HttpProgress progress) {
  // The id is known once send() has returned; the completion never runs before.
  auto sent = std::make_shared<RequestId>(0);
  const RequestId id = http_.send(
      std::move(request),
      [this, sent, done = std::move(done)](HttpResponse response) {
        inFlight_.erase(*sent);
        if (done) done(std::move(response));
      },
      std::move(progress));
  *sent = id;
  inFlight_.insert(id);
  return id;
}

void OwnedRequests::cancel(RequestId id) {
  inFlight_.erase(id);
  http_.cancel(id);
}

}  // namespace krw
