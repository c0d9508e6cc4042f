#include "playlist/ControlRequest.h"

#include <utility>

#include "store/XmlText.h"

namespace krw {

bool acceptedControlStatus(int status) {
  return status == 200 || status == 302 || status == 304 || status == 307 || status == 308;
}

ControlReply classifyControlReply(const HttpResponse& response) {
  ControlReply reply;
  if (!response.ok()) return reply;
  reply.kind = ControlReply::Kind::Invalid;
  reply.status = response.status;
  reply.finalUrl = response.finalUrl;
  if (!acceptedControlStatus(response.status)) return reply;
  reply.document = parseXmlElement(response.body);
  if (reply.document) reply.kind = ControlReply::Kind::Accepted;
  return reply;
}

bool ControlRequest::send(HttpRequest request, Done done) {
  if (inFlight()) return false;
  done_ = std::move(done);
  id_ = http_.send(
      std::move(request),
      [this](HttpResponse response) {
        id_ = 0;
        killAndClear(idleWatch_);
        killAndClear(deadline_);
        // The limit holds for a reply whose size was not reported on the way too.
        if (response.ok() && limits_.maxBodyBytes > 0 && static_cast<int64_t>(response.body.size()) > limits_.maxBodyBytes) {
          finish(ControlReply{ControlReply::Kind::Invalid, response.status, std::nullopt, response.finalUrl});
          return;
        }
        finish(classifyControlReply(response));
      },
      [this](int64_t received, std::optional<int64_t> announced) { progressed(received, announced); });
  armIdleWatch();
  deadline_ = timers_.delayedCall(limits_.deadlineSeconds, [this] {
    if (inFlight()) abandon(ControlReply{});
  });
  return true;
}

void ControlRequest::cancel() {
  if (!inFlight()) return;
  stop();
  done_ = nullptr;
}

void ControlRequest::stop() {
  http_.cancel(id_);
  id_ = 0;
  killAndClear(idleWatch_);
  killAndClear(deadline_);
}

void ControlRequest::abandon(ControlReply reply) {
  stop();
  finish(std::move(reply));
}

void ControlRequest::progressed(int64_t received, std::optional<int64_t> announced) {
  if (!inFlight()) return;
  const int64_t limit = limits_.maxBodyBytes;
  if (limit > 0 && (received > limit || announced.value_or(0) > limit)) {
    abandon(ControlReply{ControlReply::Kind::Invalid, 0, std::nullopt, {}});
    return;
  }
  armIdleWatch();
}

void ControlRequest::armIdleWatch() {
  if (limits_.idleSeconds <= 0) return;
  if (isLive(idleWatch_)) {
    idleWatch_->restart();
    return;
  }
  idleWatch_ = timers_.delayedCall(limits_.idleSeconds, [this] {
    if (inFlight()) abandon(ControlReply{});
  });
}

void ControlRequest::finish(ControlReply reply) {
  Done done = std::exchange(done_, nullptr);
  if (done) done(std::move(reply));
}

}  // namespace krw
