#pragma once
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/loop/EventLoop.h"
#include "platform/net/HttpClient.h"

namespace krw {

// The sim backend's network: each request goes to an in-process handler (usually the content
// server) and its reply comes back on the loop after a latency in virtual time. Faults can be
// injected for every request or for URLs that contain a pattern.
class SimHttpTransport : public HttpClient {
 public:
  using Handler = std::function<HttpResponse(const HttpRequest&)>;

  struct Fault {
    enum class Kind { Refused, Unresolved, Timeout, Status, Truncated, Corrupted, Slow };
    Kind kind = Kind::Refused;
    int status = 0;  // Status: the reply's status (its body: body)
    std::string body;
    int64_t keepBytes = 0;      // Truncated: bytes delivered of the announced body
    double extraSeconds = 0;    // Slow: added latency
    double bytesPerSecond = 0;  // Slow: bandwidth, 0 for unlimited

    static Fault refused() { return of(Kind::Refused); }
    static Fault unresolved() { return of(Kind::Unresolved); }
    static Fault timeout() { return of(Kind::Timeout); }  // answers nothing: fails after the request's timeout
    static Fault withStatus(int status, std::string body = "") {
      Fault f = of(Kind::Status);
      f.status = status;
      f.body = std::move(body);
      return f;
    }
    static Fault truncated(int64_t keepBytes) {
      Fault f = of(Kind::Truncated);
      f.keepBytes = keepBytes;
      return f;
    }
    static Fault corrupted() { return of(Kind::Corrupted); }  // same size, some bytes inverted
    static Fault slow(double extraSeconds, double bytesPerSecond = 0) {
      Fault f = of(Kind::Slow);
      f.extraSeconds = extraSeconds;
      f.bytesPerSecond = bytesPerSecond;
      return f;
    }
    static Fault of(Kind kind) {
      Fault f;
      f.kind = kind;
      return f;
    }
  };
  using FaultId = uint64_t;

  struct Sent {
    HttpRequest request;
    int64_t atUs;  // virtual time of sending
  };

  SimHttpTransport(EventLoop& loop, Handler handler);
  ~SimHttpTransport() override;
  SimHttpTransport(const SimHttpTransport&) = delete;
  SimHttpTransport& operator=(const SimHttpTransport&) = delete;

  RequestId send(HttpRequest request, HttpDone done, HttpProgress progress = {}) override;
  void cancel(RequestId id) override;

  void setHandler(Handler handler) { handler_ = std::move(handler); }
  void setLatency(double seconds) { latencySeconds_ = seconds; }                  // round trip, default 0.05 s
  void setBandwidth(double bytesPerSecond) { bytesPerSecond_ = bytesPerSecond; }  // 0: unlimited

  // urlPattern "" hits every request; times -1 for ever, else that many requests.
  FaultId addFault(std::string urlPattern, Fault fault, int times = -1);
  void removeFault(FaultId id);
  void clearFaults() { faults_.clear(); }

  const std::vector<Sent>& sent() const { return sent_; }
  void clearSent() { sent_.clear(); }
  size_t inFlight() const { return pending_.size(); }

 private:
  struct ActiveFault {
    std::string pattern;
    Fault fault;
    int left;
  };
  using Step = void (SimHttpTransport::*)(RequestId);
  struct Pending {
    HttpRequest request;
    HttpDone done;
    HttpProgress progress;
    std::vector<Fault> faults;
    int64_t sentUs = 0;
    HttpResponse response;
    int64_t transferStartUs = 0;
    int64_t transferEndUs = 0;
    int64_t delivered = 0;  // bytes reported so far
    EventLoop::TimerId timer = 0;
    Step next = nullptr;  // what the timer does when it falls due
  };

  std::vector<Fault> takeFaults(const std::string& url);
  void arrive(RequestId id);
  HttpResponse answer(const HttpRequest& request);
  HttpResponse callHandler(const HttpRequest& request);
  void applyFaults(Pending& p);
  void transfer(RequestId id);
  void complete(RequestId id);
  void saveBody(Pending& p);
  void schedule(RequestId id, int64_t atUs, Step step);
  double slowSeconds(const Pending& p) const;
  double bandwidth(const Pending& p) const;

  EventLoop& loop_;
  Handler handler_;
  double latencySeconds_ = 0.05;
  double bytesPerSecond_ = 0;
  std::map<FaultId, ActiveFault> faults_;
  FaultId nextFault_ = 1;
  std::map<RequestId, Pending> pending_;
  RequestId nextId_ = 1;
  std::vector<Sent> sent_;
};

}  // namespace krw
