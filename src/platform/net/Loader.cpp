/*
 * Carries out one HTTP download or form post and turns its outcome into a status, a stored reply
 * and events. load() starts an attempt on the main URL; the client's later callback reaches
 * finished(), which either starts a second attempt on the alternate URL or settles the state and
 * then emits. request_ is non-zero while a transfer is pending, and unload() and the destructor
 * cancel through it.
 */
#include "platform/net/Loader.h"

#include <filesystem>

namespace krw {

Loader::Loader(HttpClient& http, LoaderKind kind, std::string url, LoaderOptions options)
    : http_(http), kind_(kind), url_(std::move(url)), options_(std::move(options)) {}

// Plain new, because std::make_shared cannot reach the private constructor. The shared_ptr is
// required: attempt() and emit() depend on shared ownership.
std::shared_ptr<Loader> Loader::data(HttpClient& http, std::string url, LoaderOptions options) {
  return std::shared_ptr<Loader>(new Loader(http, LoaderKind::Data, std::move(url), std::move(options)));
}

std::shared_ptr<Loader> Loader::image(HttpClient& http, std::string url, LoaderOptions options) {
  return std::shared_ptr<Loader>(new Loader(http, LoaderKind::Image, std::move(url), std::move(options)));
}

std::shared_ptr<Loader> Loader::video(HttpClient& http, std::string url, std::string filePath, LoaderOptions options) {
  std::shared_ptr<Loader> loader(new Loader(http, LoaderKind::Video, std::move(url), std::move(options)));
  loader->filePath_ = std::move(filePath);
  return loader;
}

std::shared_ptr<Loader> Loader::formPost(HttpClient& http, std::string url, FormFields fields, LoaderOptions options) {
  std::shared_ptr<Loader> loader(new Loader(http, LoaderKind::FormPost, std::move(url), std::move(options)));
  loader->fields_ = std::move(fields);
  return loader;
}

Loader::~Loader() { stopTransfer(); }

HttpRequest Loader::makeRequest(const std::string& url) const {
  HttpRequest r;
  r.url = url;
  r.noCache = options_.noCache;
  r.timeoutSeconds = options_.timeoutSeconds;
  r.stallSeconds = options_.stallSeconds;
  r.digestBody = options_.digestBody;
  r.maxBodyBytes = options_.maxBodyBytes;
  if (kind_ == LoaderKind::FormPost) {
    r.method = HttpRequest::Method::Post;
    r.bodyKind = HttpRequest::BodyKind::Form;
    r.form = fields_;
  }
  if (kind_ == LoaderKind::Video) r.saveToPath = filePath_;
  return r;
}

// After a failure this starts over at the main URL, with the alternate available once more.
void Loader::load() {
  if (status_ == Status::Loading || status_ == Status::Completed) return;
  onAlternate_ = false;
  attempt(url_);
}

void Loader::attempt(const std::string& url) {
  currentUrl_ = url;
  status_ = Status::Loading;
  response_ = HttpResponse{};
  bytesLoaded_ = 0;
  // Weak, so a pending transfer does not keep its loader alive: dropping the last reference
  // destroys the loader, which cancels the request.
  std::weak_ptr<Loader> weak = weak_from_this();
  request_ = http_.send(
      makeRequest(url),
      [weak](HttpResponse r) {
        if (auto self = weak.lock()) self->finished(std::move(r));
      },
      [weak](int64_t received, std::optional<int64_t> total) {
        auto self = weak.lock();
        if (!self) return;
        self->bytesLoaded_ = received;
        // From here bytesTotal() gives the announced size: with an estimate of 1000 and a total of
        // 4000 it moves from 1000 to 4000. Without a total it stays at the estimate.
        self->response_.announcedSize = total;
        self->emit(self->onProgress, Event::Progress);
      });
}

bool Loader::arrived() const {
  return status_ == Status::Loading && response_.announcedSize && bytesLoaded_ >= *response_.announcedSize;
}

void Loader::finished(HttpResponse response) {
  auto keep = shared_from_this();  // handlers may drop the last reference
  request_ = 0;
  // A 404 still passes ok(), since a reply did arrive, so the status needs its own test.
  const bool failed = !response.ok() || response.status >= 400;
  // Must come before the alternate attempt, which saves to the same path.
  if (failed && kind_ == LoaderKind::Video) dropFile();
  if (failed && !onAlternate_ && !options_.alternateUrl.empty()) {
    // Set first, so a second failure ends the load. The first one emits nothing: a 404 followed by
    // a 200 yields just onComplete.
    onAlternate_ = true;
    attempt(options_.alternateUrl);
    return;
  }
  response_ = std::move(response);
  bytesLoaded_ = response_.bytesReceived;
  status_ = failed ? Status::Failed : Status::Completed;
  emit(failed ? onError : onComplete, failed ? Event::Failed : Event::Completed);
}

void Loader::unload() {
  // Cancelled first, so no late completion can overwrite the state reset below.
  stopTransfer();
  if (kind_ == LoaderKind::Video) dropFile();
  response_ = HttpResponse{};
  bytesLoaded_ = 0;
  status_ = Status::Ready;
  if (Observer queue = observer_) queue(*this, Event::Reset);
}

void Loader::stopTransfer() {
  if (request_) http_.cancel(request_);
  request_ = 0;
}

void Loader::dropFile() {
  // With an error code, a failed removal does not throw.
  std::error_code ec;
  if (!filePath_.empty()) std::filesystem::remove(filePath_, ec);
}

void Loader::emit(const Handler& handler, Event event) {
  auto keep = shared_from_this();
  // Copies: a handler may replace itself, or remove this loader from its queue. The queue that
  // held the loader when the event came hears of it even so: its handlers run once for every
  // entry that leaves it.
  const Observer queue = observer_;
  if (Handler own = handler) own(*this);
  if (queue) queue(*this, event);
}

}  // namespace krw
