#pragma once
#include <memory>
#include <set>

#include "platform/net/HttpClient.h"

namespace krw {

// One owner's requests on a shared client: whatever is still in flight when it goes is
// cancelled, so no completion or progress reaches an owner that has gone.
class OwnedRequests final : public HttpClient {
 public:
  explicit OwnedRequests(HttpClient& http) : http_(http) {}
  ~OwnedRequests() override;
  OwnedRequests(const OwnedRequests&) = delete;
  OwnedRequests& operator=(const OwnedRequests&) = delete;

  RequestId send(HttpRequest request, HttpDone done, HttpProgress progress = {}) override;
  void cancel(RequestId id) override;

 private:
  HttpClient& http_;
  std::set<RequestId> inFlight_;
};

}  // namespace krw
