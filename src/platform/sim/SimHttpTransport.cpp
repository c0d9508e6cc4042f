/*
 * Simulates HTTP by moving each request through timed steps on the event loop. send() stores a
 * Pending entry and schedules arrive(), which gets the handler's reply, applies faults and works
 * out when the body is complete. transfer() then reports progress until complete() checks, saves
 * and delivers the response; failures go straight to complete(). Steps find their request by id in
 * pending_, and cancelling erases it there, so a reference to an entry must not be used after a
 * user callback that may cancel.
 */
#include "platform/sim/SimHttpTransport.h"

#include "platform/codec/Md5.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <filesystem>
#include <fstream>

#include "platform/net/UrlCoding.h"

namespace krw {

namespace {

constexpr int kMaxRedirects = 10;            // as the real client
constexpr int64_t kProgressStepUs = 250000;  // how often a slow transfer reports its bytes
// Corruption inverts one byte in each stretch of this length, starting with the first.
constexpr size_t kCorruptStride = 64;

int64_t toUs(double seconds) { return static_cast<int64_t>(seconds * 1e6); }

bool isRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

HttpResponse failure(HttpResponse::Error error, std::string text, const std::string& url) {
  HttpResponse r;
  r.error = error;
  r.errorText = std::move(text);
  r.finalUrl = url;
  return r;
}

// What a real server and client would make of a handler's reply: lower-case header names,
// an announced size, and no more body than announced.
void normalise(HttpResponse& r) {
  // The unsigned char parameter matters: isupper and tolower are undefined for negative char
  // values.
  const auto upper = [](unsigned char c) { return std::isupper(c) != 0; };
  const bool mixedCase = std::any_of(r.headers.begin(), r.headers.end(), [&upper](const auto& header) {
    return std::any_of(header.first.begin(), header.first.end(), upper);
  });
  if (mixedCase) {
    std::map<std::string, std::string> headers;
    for (auto& [name, value] : r.headers) {
      std::string lower = name;
      std::transform(lower.begin(), lower.end(), lower.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      // Names that differ only in case collapse into one, and the last in map order wins:
      // "Content-Type" sorts before "content-type", so the latter's value stays.
      headers[lower] = std::move(value);
    }
    r.headers = std::move(headers);
  }
  if (!r.announcedSize) r.announcedSize = static_cast<int64_t>(r.body.size());
  // A body of 120 bytes announced as 100 is cut to 100. A shorter body is left alone and stays
  // visibly incomplete, since bytesReceived is then below the announced size.
  if (static_cast<int64_t>(r.body.size()) > *r.announcedSize) r.body.resize(static_cast<size_t>(*r.announcedSize));
  r.headers["content-length"] = std::to_string(*r.announcedSize);
  r.bytesReceived = static_cast<int64_t>(r.body.size());
}

}  // namespace

SimHttpTransport::SimHttpTransport(EventLoop& loop, Handler handler) : loop_(loop), handler_(std::move(handler)) {}

SimHttpTransport::~SimHttpTransport() {
  // The scheduled tasks capture this, so they must not outlive the transport. Requests still in
  // flight end without their done callback.
  for (auto& [id, p] : pending_) loop_.cancel(p.timer);
}

SimHttpTransport::FaultId SimHttpTransport::addFault(std::string urlPattern, Fault fault, int times) {
  const FaultId id = nextFault_++;
  faults_.emplace(id, ActiveFault{std::move(urlPattern), std::move(fault), times});
  return id;
}

void SimHttpTransport::removeFault(FaultId id) { faults_.erase(id); }

// Collects the matching faults in the order they were added and uses up one of their remaining
// hits. A fault added with times 2 goes from 2 to 1 on the first match and is erased on the
// second; -1 is not counted down.
std::vector<SimHttpTransport::Fault> SimHttpTransport::takeFaults(const std::string& url) {
  std::vector<Fault> hits;
  for (auto it = faults_.begin(); it != faults_.end();) {
    ActiveFault& f = it->second;
    // An empty pattern is found at position 0 of any URL, so it matches all requests.
    if (url.find(f.pattern) == std::string::npos) {
      ++it;
      continue;
    }
    hits.push_back(f.fault);
    if (f.left > 0 && --f.left == 0) {
      it = faults_.erase(it);
    } else {
      ++it;
    }
  }
  return hits;
}

HttpClient::RequestId SimHttpTransport::send(HttpRequest request, HttpDone done, HttpProgress progress) {
  const RequestId id = nextId_++;
  sent_.push_back({request, loop_.nowUs()});
  Pending p;
  // Faults are fixed at sending: adding or removing one later does not affect a request in flight.
  // This must come before the request is moved away.
  p.faults = takeFaults(request.url);
  p.request = std::move(request);
  p.done = std::move(done);
  p.progress = std::move(progress);
  p.sentUs = loop_.nowUs();
  auto& stored = pending_.emplace(id, std::move(p)).first->second;
  // Half the round trip is spent on the way out: with the default 0.05 s and no slow fault, arrive
  // runs 25000 us after sending. The entry must already be in pending_, because schedule looks it
  // up.
  schedule(id, stored.sentUs + toUs((latencySeconds_ + slowSeconds(stored)) / 2), &SimHttpTransport::arrive);
  return id;
}

// Drops the request without calling done. An unknown or finished id is ignored, so callbacks may
// cancel freely.
void SimHttpTransport::cancel(RequestId id) {
  auto it = pending_.find(id);
  if (it == pending_.end()) return;
  loop_.cancel(it->second.timer);
  pending_.erase(it);
}

// A request has one timer at a time: each step schedules the next only once its own timer has
// fired. The id must be in pending_, as at() throws otherwise.
void SimHttpTransport::schedule(RequestId id, int64_t atUs, Step step) {
  Pending& p = pending_.at(id);
  p.next = step;
  // The step waits in the request, so the task is small enough to be made without allocating.
  p.timer = loop_.at(atUs, [this, id] { (this->*pending_.at(id).next)(id); });
}

double SimHttpTransport::slowSeconds(const Pending& p) const {
  double extra = 0;
  for (const auto& f : p.faults) {
    if (f.kind == Fault::Kind::Slow) extra += f.extraSeconds;
  }
  return extra;
}

// The slowest positive rate wins, and 0 means unlimited: an unlimited transport with slow faults
// of 5000 and 2000 bytes per second gives 2000.
double SimHttpTransport::bandwidth(const Pending& p) const {
  double rate = bytesPerSecond_;
  for (const auto& f : p.faults) {
    if (f.kind == Fault::Kind::Slow && f.bytesPerSecond > 0)
      rate = rate > 0 ? std::min(rate, f.bytesPerSecond) : f.bytesPerSecond;
  }
  return rate;
}

// The request reaches the server: decide the reply and when it is complete on the player's side.
void SimHttpTransport::arrive(RequestId id) {
  Pending& p = pending_.at(id);
  // The timeout counts from sending, so the outward trip uses part of it.
  const int64_t deadlineUs = p.sentUs + toUs(p.request.timeoutSeconds);
  const int64_t returnUs = loop_.nowUs() + toUs((latencySeconds_ + slowSeconds(p)) / 2);
  auto has = [&p](Fault::Kind kind) {
    return std::any_of(p.faults.begin(), p.faults.end(), [kind](const Fault& f) { return f.kind == kind; });
  };
  std::error_code ec;
  // An upload whose file cannot be found fails before the handler sees the request.
  if (p.request.method == HttpRequest::Method::Post && p.request.bodyKind == HttpRequest::BodyKind::MultipartFile &&
      !std::filesystem::is_regular_file(p.request.filePath, ec)) {
    p.response = failure(HttpResponse::Error::Transport, "cannot read the file to upload", p.request.url);
    schedule(id, loop_.nowUs(), &SimHttpTransport::complete);
    return;
  }
  if (has(Fault::Kind::Refused) || has(Fault::Kind::Unresolved)) {
    p.response = has(Fault::Kind::Refused) ? failure(HttpResponse::Error::Refused, "connection refused", p.request.url)
                                           : failure(HttpResponse::Error::Resolve, "host not found", p.request.url);
    // The refusal needs the return trip too, but is not reported later than the deadline.
    schedule(id, std::min(returnUs, deadlineUs), &SimHttpTransport::complete);
    return;
  }
  if (!has(Fault::Kind::Timeout)) {
    p.response = answer(p.request);
    applyFaults(p);
    const double rate = bandwidth(p);
    // The time depends on the body after faults, so a truncated one finishes sooner. With 0.05 s
    // latency, 100000 bytes at 50000 per second end 2.05 s after sending: a 3 s timeout lets them
    // through, a 2 s one does not.
    const int64_t endUs = returnUs + (rate > 0 ? toUs(static_cast<double>(p.response.body.size()) / rate) : 0);
    if (endUs <= deadlineUs) {
      p.transferStartUs = returnUs;
      p.transferEndUs = endUs;
      schedule(id, returnUs, &SimHttpTransport::transfer);
      return;
    }
  }
  // Reached by a timeout fault, where the handler is not called, or by a reply that would end too
  // late, where it has already run and its side effects remain.
  p.response = failure(HttpResponse::Error::Timeout, "timed out", p.request.url);
  // The deadline may already have passed if the outward trip took longer than the timeout.
  schedule(id, std::max(deadlineUs, loop_.nowUs()), &SimHttpTransport::complete);
}

HttpResponse SimHttpTransport::callHandler(const HttpRequest& request) {
  HttpResponse r;
  try {
    r = handler_ ? handler_(request) : HttpResponse{};
  } catch (const std::exception& e) {
    r = HttpResponse{};
    r.status = 500;
    r.body = e.what();
  }
  if (r.ok() && r.status == 0) r.status = 404;  // no handler answered
  normalise(r);
  return r;
}

// Follows redirects within one arrival, so further hops add no latency and take no faults of their
// own.
HttpResponse SimHttpTransport::answer(const HttpRequest& request) {
  std::optional<HttpRequest> redirected;  // copied from the request at the first redirect only
  for (int hops = 0;; ++hops) {
    const HttpRequest& hop = redirected ? *redirected : request;
    HttpResponse r = callHandler(hop);
    r.finalUrl = hop.url;
    // The lower-case lookup relies on normalise having run in callHandler.
    const auto location = r.headers.find("location");
    if (!r.ok() || !hop.followRedirects || !isRedirect(r.status) || location == r.headers.end()) return r;
    // Hop 0 is the original request, so ten redirects are followed and an eleventh fails.
    if (hops == kMaxRedirects) return failure(HttpResponse::Error::Transport, "too many redirects", hop.url);
    std::string next = resolveUrl(hop.url, location->second);
    if (!redirected) redirected = request;
    redirected->url = std::move(next);
    // 303 switches to GET whatever the method was, 301 and 302 do so only for POST, and 307 and
    // 308 repeat the method and body.
    if (r.status == 303 || (r.status != 307 && r.status != 308 && redirected->method == HttpRequest::Method::Post)) {
      redirected->method = HttpRequest::Method::Get;
      redirected->bodyKind = HttpRequest::BodyKind::None;
    }
  }
}

void SimHttpTransport::applyFaults(Pending& p) {
  HttpResponse& r = p.response;
  if (!r.ok()) return;
  // Faults act in order: a truncation after a status fault cuts the replacement body, while one
  // before it is overwritten.
  for (const auto& f : p.faults) {
    switch (f.kind) {
      case Fault::Kind::Status:
        r.status = f.status;
        r.headers.clear();
        r.body = f.body;
        // The old size must go first, or normalise would cut or misannounce the new body.
        r.announcedSize.reset();
        normalise(r);
        break;
      case Fault::Kind::Truncated:
        if (!r.body.empty())
          r.body.resize(
              static_cast<size_t>(std::clamp<int64_t>(f.keepBytes, 0, static_cast<int64_t>(r.body.size()) - 1)));
        r.bytesReceived = static_cast<int64_t>(r.body.size());
        break;
      case Fault::Kind::Corrupted:
        for (size_t i = 0; i < r.body.size(); i += kCorruptStride) r.body[i] = static_cast<char>(~r.body[i]);
        break;
      default: break;
    }
  }
}

// Body bytes arrive between transferStartUs and transferEndUs; progress is reported on the way.
void SimHttpTransport::transfer(RequestId id) {
  Pending& p = pending_.at(id);
  const int64_t now = loop_.nowUs();
  // Without a bandwidth limit start and end coincide, so the first call completes at once; this
  // also keeps the division below from dividing by zero.
  if (now >= p.transferEndUs) {
    complete(id);
    return;
  }
  if (p.progress) {
    const double share =
        static_cast<double>(now - p.transferStartUs) / static_cast<double>(p.transferEndUs - p.transferStartUs);
    // A body of 1000000 bytes lasting one second reports 250000, 500000 and 750000 here;
    // complete() reports the full count.
    const auto bytes = static_cast<int64_t>(share * static_cast<double>(p.response.bytesReceived));
    if (bytes > p.delivered) {
      p.delivered = bytes;
      HttpProgress report = p.progress;  // the handler may cancel, destroying p
      report(bytes, p.response.announcedSize);
    }
  }
  auto it = pending_.find(id);  // the progress handler may have cancelled the request
  if (it != pending_.end())
    schedule(id, std::min(now + kProgressStepUs, it->second.transferEndUs), &SimHttpTransport::transfer);
}

void SimHttpTransport::saveBody(Pending& p) {
  const std::string& path = p.request.saveToPath;
  std::error_code ec;
  if (!p.response.ok()) {
    // A failed request also removes a file that was at the path before.
    std::filesystem::remove(path, ec);
    return;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(p.response.body.data(), static_cast<std::streamsize>(p.response.body.size()));
  // Closing before the check makes a failed final flush count as a write error.
  out.close();
  // The caller gets the body in the file only; bytesReceived still holds its length.
  p.response.body.clear();
  if (!out) {
    std::filesystem::remove(path, ec);
    p.response = failure(HttpResponse::Error::Transport, "cannot write " + path, p.request.url);
  }
}

void SimHttpTransport::complete(RequestId id) {
  Pending& p = pending_.at(id);
  const uint64_t cap = p.request.maxBodyBytes;
  // A cap of 1000 accepts 1000 bytes and rejects 1001; 0 means no cap.
  if (cap > 0 && p.response.ok() && static_cast<uint64_t>(p.response.bytesReceived) > cap) {
    p.response = failure(HttpResponse::Error::Transport, "the body is longer than " + std::to_string(cap) + " bytes",
                         p.request.url);
  }
  // The digest must be taken before saveBody empties the body.
  if (p.request.digestBody && p.response.ok()) p.response.bodyMd5 = md5Hex(p.response.body);
  if (!p.request.saveToPath.empty()) saveBody(p);
  if (p.progress && p.response.ok() && p.response.bytesReceived > p.delivered) {
    p.delivered = p.response.bytesReceived;
    HttpProgress report = p.progress;
    report(p.delivered, p.response.announcedSize);
    if (!pending_.count(id)) return;  // cancelled by its progress handler
  }
  // Taken out of the map before the callback, so done may send or cancel requests while the node
  // keeps its own function and response alive.
  auto node = pending_.extract(id);
  if (node.mapped().done) node.mapped().done(std::move(node.mapped().response));
}

}  // namespace krw
