#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <pugixml.hpp>

#include "platform/loop/Timers.h"
#include "platform/net/HttpClient.h"

namespace krw {

// What came of one control request of the playlist subsystem.
struct ControlReply {
  enum class Kind { Failed, Invalid, Accepted };
  Kind kind = Kind::Failed;
  int status = 0;
  std::optional<pugi::xml_document> document;  // an accepted reply's parsed body
  std::string finalUrl;                        // where the reply came from, after redirects
  std::string failure;                         // unless accepted: the address and what went wrong
};

// The acceptance rule of the control endpoints: a status of 200, 302, 304, 307 or 308 and a
// body that is one XML element.
bool acceptedControlStatus(int status);
ControlReply classifyControlReply(const HttpResponse& response);

// One control request at a time through the HTTP client: send() refuses a second while one is
// in flight, so an older reply can never arrive after a newer one. A reply larger than the body
// limit is stopped on the way and counts as invalid, so no reply can swamp the reader; with an
// idle limit, a request that receives nothing for that long is abandoned and counts as failed,
// and so is one that has not ended by its deadline (a reply trickling in a byte at a time).
class ControlRequest {
 public:
  static constexpr double kDeadlineSeconds = 60;
  struct Limits {
    double idleSeconds = 0;  // 0: no idle limit
    int64_t maxBodyBytes = 0;
    double deadlineSeconds = kDeadlineSeconds;
  };
  using Done = std::function<void(ControlReply)>;

  ControlRequest(HttpClient& http, Timers& timers, Limits limits) : http_(http), timers_(timers), limits_(limits) {}
  ~ControlRequest() { cancel(); }
  ControlRequest(const ControlRequest&) = delete;
  ControlRequest& operator=(const ControlRequest&) = delete;

  bool inFlight() const { return id_ != 0; }
  bool send(HttpRequest request, Done done);
  // Drops the request in flight; its outcome never arrives.
  void cancel();

 private:
  void progressed(int64_t received, std::optional<int64_t> announced);
  void stop();
  void abandon(ControlReply reply);
  void finish(ControlReply reply);
  void armIdleWatch();
  ControlReply gaveUp(ControlReply::Kind kind, const std::string& reason) const;
  std::string tooLargeReason() const;

  HttpClient& http_;
  Timers& timers_;
  Limits limits_;
  HttpClient::RequestId id_ = 0;
  std::string url_;  // of the request in flight
  Done done_;
  Delay idleWatch_;
  Delay deadline_;
};

}  // namespace krw
