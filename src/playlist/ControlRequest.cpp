/*
 * Sends a request, watches it with an idle timer and a deadline, and turns the outcome into a
 * ControlReply. A reply, an oversized body or an expired limit clears the id and both timers
 * before the caller's callback runs. That callback runs at most once per accepted send, and
 * cancel() drops it uncalled.
 */
#include "playlist/ControlRequest.h"

#include <utility>

#include "platform/net/RequestFailure.h"
#include "shell/TraceText.h"
#include "store/XmlText.h"

namespace krw {

bool acceptedControlStatus(int status) {
  return status == 200 || status == 302 || status == 304 || status == 307 || status == 308;
}

ControlReply classifyControlReply(const HttpResponse& response) {
  ControlReply reply;
  reply.failure = failedRequestText(response);
  if (!response.ok()) return reply;
  // From here the kind is Invalid until status and body both pass: a 404, or a 200 without an XML
  // document, keeps its status and address for the caller.
  reply.kind = ControlReply::Kind::Invalid;
  reply.status = response.status;
  reply.finalUrl = response.finalUrl;
  if (!acceptedControlStatus(response.status)) return reply;
  reply.document = parseXmlElement(response.body);
  if (reply.document) {
    reply.kind = ControlReply::Kind::Accepted;
    reply.failure.clear();
  } else {
    reply.failure =
        failedRequestText(response.finalUrl, "status " + std::to_string(response.status) + ", no XML document");
  }
  return reply;
}

bool ControlRequest::send(HttpRequest request, Done done) {
  if (inFlight()) return false;
  done_ = std::move(done);
  url_ = request.url;
  id_ = http_.send(
      std::move(request),
      [this](HttpResponse response) {
        // Cleared before finish(), so that the callback may send the next request at once.
        id_ = 0;
        killAndClear(idleWatch_);
        killAndClear(deadline_);
        // The limit holds for a reply whose size was not reported on the way too.
        if (response.ok() && limits_.maxBodyBytes > 0 &&
            static_cast<int64_t>(response.body.size()) > limits_.maxBodyBytes) {
          ControlReply tooLarge = gaveUp(ControlReply::Kind::Invalid, tooLargeReason());
          tooLarge.status = response.status;
          tooLarge.finalUrl = response.finalUrl;
          finish(std::move(tooLarge));
          return;
        }
        finish(classifyControlReply(response));
      },
      [this](int64_t received, std::optional<int64_t> announced) { progressed(received, announced); });
  armIdleWatch();
  deadline_ = timers_.delayedCall(limits_.deadlineSeconds, [this] {
    if (inFlight())
      abandon(gaveUp(ControlReply::Kind::Failed, "not done within " + traceText(limits_.deadlineSeconds) + " s"));
  });
  return true;
}

void ControlRequest::cancel() {
  if (!inFlight()) return;
  stop();
  done_ = nullptr;
}

// Leaves done_ in place: abandon() still reports through it, while cancel() drops it itself.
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
  // With a limit of 1000, an announced 1500 ends the request at once; an unannounced size counts
  // as 0 and is caught when more than 1000 bytes have arrived.
  if (limit > 0 && (received > limit || announced.value_or(0) > limit)) {
    abandon(gaveUp(ControlReply::Kind::Invalid, tooLargeReason()));
    return;
  }
  armIdleWatch();
}

void ControlRequest::armIdleWatch() {
  if (limits_.idleSeconds <= 0) return;
  // Progress restarts only this timer, so a slow but steady reply still meets the deadline.
  if (isLive(idleWatch_)) {
    idleWatch_->restart();
    return;
  }
  idleWatch_ = timers_.delayedCall(limits_.idleSeconds, [this] {
    if (inFlight())
      abandon(gaveUp(ControlReply::Kind::Failed, "nothing received for " + traceText(limits_.idleSeconds) + " s"));
  });
}

std::string ControlRequest::tooLargeReason() const {
  return "a reply of more than " + std::to_string(limits_.maxBodyBytes) + " bytes";
}

// A request the player gave up on itself.
ControlReply ControlRequest::gaveUp(ControlReply::Kind kind, const std::string& reason) const {
  ControlReply reply;
  reply.kind = kind;
  reply.failure = failedRequestText(url_, reason);
  return reply;
}

void ControlRequest::finish(ControlReply reply) {
  // Emptied before the call, because the callback may send again and store a new done_, which
  // clearing afterwards would erase.
  Done done = std::exchange(done_, nullptr);
  if (done) done(std::move(reply));
}

}  // namespace krw
