/*
 * Runs HTTP transfers on curl's multi interface and reports their progress and results through the
 * event loop. send() builds a Transfer, sets up its easy handle and adds it to the multi handle;
 * curl then says through its socket and timer callbacks what it waits for, and onSocketReady(),
 * onTimeout() or pump() give it its turns. After each turn the finished transfers are collected:
 * one with a file body first waits for its writer, then the result is posted. The map owns the
 * transfers by id, and posted tasks look the id up again, so a cancelled transfer is simply not
 * found.
 */
#include "platform/linux/CurlHttpClient.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <map>

#include "platform/codec/Md5.h"
#include "platform/codec/TextParts.h"
#include "platform/net/BodyWriter.h"
#include "platform/net/UrlCoding.h"

namespace krw {

namespace {

// Large enough for few reads on a fast link, small enough that what a read brought is still in
// the processor's cache when the writer copies it into a piece.
constexpr long kReceiveBufferBytes = 256L << 10;

// Header names are stored in lower case, so a lookup works however the server wrote them. The
// lambda takes an unsigned char because std::tolower is undefined for negative values, which a
// plain char above 0x7F can be.
std::string lowerCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}


// A header line must stay one line, whatever the caller's text holds.
std::string oneLine(std::string text) {
  // Left in place, a value "a\r\nX: b" would add a header of its own; without the breaks it stays
  // the single value "aX: b".
  std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
  return text;
}

// The whole value must be one non-negative number. A repeated header, joined by headerCallback()
// as "10, 10", stops the parse at the comma and counts as no announced size.
std::optional<int64_t> parseSize(const std::map<std::string, std::string>& headers) {
  auto it = headers.find("content-length");
  if (it == headers.end()) return std::nullopt;
  int64_t size = 0;
  const char* end = it->second.data() + it->second.size();
  auto [ptr, ec] = std::from_chars(it->second.data(), end, size);
  if (ec != std::errc() || ptr != end || size < 0) return std::nullopt;
  return size;
}

// Reached only when a transfer gave no usable reply. Failed writes and bodies over the cap fall
// under Transport; conclude() tells the latter apart in the error text.
HttpResponse::Error mapError(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_CONNECT: return HttpResponse::Error::Refused;
    case CURLE_OPERATION_TIMEDOUT: return HttpResponse::Error::Timeout;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return HttpResponse::Error::Resolve;
    default: return HttpResponse::Error::Transport;
  }
}

// One request from send() to its delivery. curl keeps raw pointers to this object and to its
// errorBuffer, so it must not move while the easy handle lives; the map holds it by unique_ptr for
// that reason.
struct Transfer {
  std::function<void(Transfer&)> onBytes;  // reports progress through the loop
  std::function<void()> onPaused;          // the transfer waits for its writer
  HttpClient::RequestId id = 0;
  HttpRequest request;
  HttpDone done;
  HttpProgress progress;
  HttpResponse response;
  CURL* easy = nullptr;
  curl_slist* headerList = nullptr;
  curl_mime* mime = nullptr;
  std::unique_ptr<BodyWriter> writer;  // a body that goes into a file
  std::unique_ptr<Md5> digest;         // the MD5 of a body kept in memory, when asked for
  bool inMulti = false;
  bool paused = false;    // until its writer has room again
  bool draining = false;  // finished, reported once its writer is done
  CURLcode result = CURLE_OK;
  bool progressPosted = false;
  bool overCap = false;  // the body went past maxBodyBytes
  char errorBuffer[CURL_ERROR_SIZE] = {};

  // The easy handle goes first because it still refers to the header list and the mime parts. It
  // must have left the multi handle by then, which detach() sees to. Both free functions accept
  // null.
  ~Transfer() {
    if (easy) curl_easy_cleanup(easy);
    curl_slist_free_all(headerList);
    curl_mime_free(mime);
  }
};

}  // namespace

// Held by shared_ptr so that tasks posted to the loop can keep a weak reference and do nothing
// once the client is gone.
struct CurlHttpClient::Impl : std::enable_shared_from_this<CurlHttpClient::Impl> {
  EventLoop& loop;
  CURLM* multi = nullptr;
  std::map<RequestId, std::unique_ptr<Transfer>> transfers;
  std::map<int, int> sockets;  // fd -> CURL_POLL_* of what curl waits for
  // An absolute time on the loop's clock, empty while curl wants no timer.
  std::optional<int64_t> timerDeadlineUs;
  std::function<void()> watchHook;
  RequestId nextId = 1;
  // Cuts pump()'s wait short; none in a backend that waits in GLib.
  int pumpWakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  // The threads that write (and hash) every body going into a file; they outlive the transfers.
  std::optional<BodyWriters> writers;

  explicit Impl(EventLoop& l) : loop(l) {
    // A local static runs its initialiser once per process, however many clients are made.
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)initialised;
    multi = curl_multi_init();
    curl_multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, &Impl::socketCallback);
    curl_multi_setopt(multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(multi, CURLMOPT_TIMERFUNCTION, &Impl::timerCallback);
    curl_multi_setopt(multi, CURLMOPT_TIMERDATA, this);
  }

  ~Impl() {
    // curl wants every easy handle removed from the multi handle and cleaned up before the multi
    // handle itself is.
    for (auto& [id, t] : transfers) detach(*t);
    transfers.clear();
    curl_multi_cleanup(multi);
    writers.reset();  // its threads may still post to the loop until then
    if (pumpWakeFd >= 0) ::close(pumpWakeFd);
  }

  // Once shared: a writer's thread says through the loop when a paused or finished transfer can
  // go on, and the loop's thread looks at once instead of polling.
  void startWriters() {
    // weak_from_this() is still empty inside the constructor, hence this separate step. The
    // writer's thread only copies the weak reference and the loop's thread locks it, so the last
    // owner of Impl is never released on a writer's thread.
    writers.emplace([&l = loop, weak = weak_from_this()] {
      l.postFromAnyThread([weak] {
        if (auto self = weak.lock()) self->serviceWriters();
      });
    });
  }

  void changed() {
    if (watchHook) watchHook();
  }

  static int socketCallback(CURL*, curl_socket_t fd, int what, void* self, void*) {
    auto* impl = static_cast<Impl*>(self);
    if (what == CURL_POLL_REMOVE) {
      impl->sockets.erase(fd);
    } else {
      // Overwrites the former interest, so each descriptor has one entry with curl's latest wish.
      impl->sockets[fd] = what;
    }
    impl->changed();
    return 0;
  }

  static int timerCallback(CURLM*, long timeoutMs, void* self) {
    auto* impl = static_cast<Impl*>(self);
    // A negative timeout is curl's way of deleting the timer. Otherwise 250 ms becomes now +
    // 250000 us, and 0 a deadline already due. curl must not be called back from in here, so the
    // deadline is only noted.
    if (timeoutMs < 0) {
      impl->timerDeadlineUs.reset();
    } else {
      impl->timerDeadlineUs = impl->loop.nowUs() + static_cast<int64_t>(timeoutMs) * 1000;
    }
    impl->changed();
    return 0;
  }

  // Takes one chunk of the body. curl reads any return value other than n, apart from the pause
  // code, as a failed write and ends the transfer.
  static size_t writeCallback(char* data, size_t size, size_t count, void* userp) {
    auto* t = static_cast<Transfer*>(userp);
    const size_t n = size * count;
    const uint64_t cap = t->request.maxBodyBytes;
    // Checked before anything is stored, so what is kept never exceeds the cap: with a cap of 1000
    // and 900 received, a chunk of 200 is refused whole. A cap of 0 means no limit.
    if (cap > 0 && static_cast<uint64_t>(t->response.bytesReceived) + n > cap) {
      t->overCap = true;
      return 0;  // ends the transfer
    }
    if (t->writer) {
      switch (t->writer->write(data, n)) {
        case BodyWriter::Handed::Failed: return 0;  // a failed write ends the transfer
        case BodyWriter::Handed::Full:
          t->paused = true;
          t->onPaused();
          return CURL_WRITEFUNC_PAUSE;  // curl hands the same bytes over again after the pause
        case BodyWriter::Handed::Taken: break;
      }
    } else {
      t->response.body.append(data, n);
      if (t->digest) t->digest->update(std::string_view(data, n));
    }
    // Counted only once the bytes were taken. A pause returns earlier, or the chunk curl repeats
    // afterwards would be counted twice.
    t->response.bytesReceived += static_cast<int64_t>(n);
    t->onBytes(*t);
    return n;
  }

  // curl calls this once per header line, the status line included. After redirects the map
  // therefore holds the headers of the last reply alone.
  static size_t headerCallback(char* data, size_t size, size_t count, void* userp) {
    auto* t = static_cast<Transfer*>(userp);
    const std::string_view line(data, size * count);
    if (line.substr(0, 5) == "HTTP/") {
      t->response.headers.clear();  // a new reply (after a redirect or a 100 Continue)
    } else if (const size_t colon = line.find(':'); colon != std::string_view::npos) {
      // The line is split at its first colon, so a value with colons of its own, such as a URL,
      // stays whole.
      std::string name = lowerCase(std::string(trimmed(line.substr(0, colon))));
      std::string value(trimmed(line.substr(colon + 1)));
      auto [it, fresh] = t->response.headers.emplace(name, value);
      // Repeated headers are joined in order of arrival: "a" and then "b" become "a, b".
      if (!fresh) it->second += ", " + value;
    }
    return size * count;
  }

  // Progress is reported from the loop, at most one report waiting at a time.
  void noteProgress(Transfer& t) {
    // Chunks that arrive while a report is waiting need none of their own: the task reads
    // bytesReceived when it runs and so reports the newest count.
    if (!t.progress || t.progressPosted) return;
    t.progressPosted = true;
    loop.post([weak = weak_from_this(), id = t.id] {
      auto self = weak.lock();
      if (!self) return;
      auto it = self->transfers.find(id);
      if (it == self->transfers.end()) return;
      Transfer& tr = *it->second;
      tr.progressPosted = false;
      HttpProgress report = tr.progress;  // the handler may cancel, destroying tr
      report(tr.response.bytesReceived, parseSize(tr.response.headers));
    });
  }

  // Transfers paused for their writer go on once it has caught up; finished ones are reported
  // once it is done.
  void serviceWriters() {
    // Both flags are set only on transfers with a writer, so it can be used unchecked here.
    // conclude() merely posts the delivery, which leaves the map unchanged during this loop.
    for (auto& [id, t] : transfers) {
      if (t->paused && t->writer->hasRoom()) {
        // Cleared before the call, since curl may run writeCallback() inside curl_easy_pause() and
        // that may set the flag again.
        t->paused = false;
        curl_easy_pause(t->easy, CURLPAUSE_CONT);
      } else if (t->draining && t->writer->done()) {
        // Cleared so that a later wake-up does not conclude and deliver the same transfer twice.
        t->draining = false;
        conclude(*t, t->result);
      }
    }
  }

  // May be called repeatedly: inMulti makes sure that only a handle that was added is removed, and
  // only once.
  void detach(Transfer& t) {
    if (t.inMulti) curl_multi_remove_handle(multi, t.easy);
    t.inMulti = false;
  }

  // The result goes through the loop, so the handler does not run inside send() or a curl
  // callback. If the client is destroyed before the task runs, the handler is not called at all.
  void deliver(RequestId id) {
    loop.post([weak = weak_from_this(), id] {
      auto self = weak.lock();
      if (!self) return;
      auto it = self->transfers.find(id);
      if (it == self->transfers.end()) return;  // cancelled meanwhile
      // The transfer leaves the map and is destroyed before the handler runs, which may thus send
      // a new request or cancel this id. self keeps Impl alive until the handler returns.
      std::unique_ptr<Transfer> t = std::move(it->second);
      self->transfers.erase(it);
      HttpDone done = std::move(t->done);
      HttpResponse response = std::move(t->response);
      t.reset();
      done(std::move(response));
    });
  }

  // For requests that never entered the multi handle. The caller still gets an id from send() and
  // hears of the failure later, like any other result.
  void failNow(Transfer& t, std::string text) {
    t.response = HttpResponse{};
    t.response.error = HttpResponse::Error::Transport;
    t.response.errorText = std::move(text);
    t.response.finalUrl = t.request.url;
    deliver(t.id);
  }

  // Returns false when the request cannot be prepared; send() then reports it through failNow(),
  // and the Transfer's destructor frees whatever was set up so far.
  bool configure(Transfer& t) {
    const HttpRequest& r = t.request;
    CURL* e = t.easy;
    curl_easy_setopt(e, CURLOPT_URL, r.url.c_str());
    curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
    // Keeps curl from using signals for its timeouts, which does not go together with a process
    // that has several threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorBuffer);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, r.followRedirects ? 1L : 0L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
    // At least 1 ms, because curl takes 0 as no limit: 1.5 s gives 1500, 0 s gives 1.
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max(1.0, r.timeoutSeconds * 1000)));
    // Less than one byte per second on average over this time ends the transfer as a timeout. curl
    // counts whole seconds here: 2.9 becomes 2, and 0.5 is raised to 1.
    if (r.stallSeconds > 0) {
      curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
      curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, static_cast<long>(std::max(1.0, r.stallSeconds)));
    }
    if (r.maxBodyBytes > 0) {  // an announced size above it fails before any byte comes
      // The clamp keeps a huge unsigned cap from turning negative in curl's signed type. Replies
      // that announce no size are held to the cap by writeCallback().
      curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE,
                       static_cast<curl_off_t>(std::min<uint64_t>(r.maxBodyBytes, INT64_MAX)));
    }
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Impl::writeCallback);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Impl::headerCallback);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);

    std::vector<std::string> lines;
    for (const auto& [name, value] : r.headers) lines.push_back(oneLine(name) + ": " + oneLine(value));
    if (r.noCache) {
      lines.emplace_back("Cache-Control: no-cache");
      lines.emplace_back("Pragma: no-cache");
    }
    lines.emplace_back("Expect:");  // send bodies at once, without waiting for 100 Continue
    // Must come before the list is built, since a prepared body adds its Content-Type to lines.
    if (!configureBody(t, lines)) return false;
    for (const auto& line : lines) t.headerList = curl_slist_append(t.headerList, line.c_str());
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headerList);

    // The target is opened last because O_TRUNC empties an existing file; a request that fails in
    // an earlier step leaves it as it was.
    if (!r.saveToPath.empty()) {
      const int fd = ::open(r.saveToPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
      if (fd < 0) return false;
      t.writer = writers->open(fd, r.digestBody);
    } else if (r.digestBody) {
      t.digest = std::make_unique<Md5>();
    }
    return true;
  }

  // A GET ignores any body. Every other method is sent as a POST, which setting the post fields or
  // the mime body implies.
  bool configureBody(Transfer& t, std::vector<std::string>& lines) {
    const HttpRequest& r = t.request;
    CURL* e = t.easy;
    if (r.method == HttpRequest::Method::Get) {
      curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
      return true;
    }
    switch (r.bodyKind) {
      case HttpRequest::BodyKind::None:
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE, 0L);
        curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, "");
        return true;
      case HttpRequest::BodyKind::Form: {
        const std::string body = formEncode(r.form);
        // The size has to be set before COPYPOSTFIELDS, which copies that many bytes at once;
        // otherwise curl would measure the text up to its first zero byte. The copy lets the local
        // body go out of scope.
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, body.c_str());
        return true;
      }
      case HttpRequest::BodyKind::Prepared:
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
        curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, r.body.c_str());
        lines.push_back("Content-Type: " + oneLine(r.contentType.empty() ? "application/octet-stream" : r.contentType));
        return true;
      case HttpRequest::BodyKind::MultipartFile: return configureUpload(t);
    }
    return false;
  }

  bool configureUpload(Transfer& t) {
    const HttpRequest& r = t.request;
    std::error_code ec;
    // The error_code overload does not throw; a missing file or a directory simply gives false.
    if (!std::filesystem::is_regular_file(r.filePath, ec)) return false;
    t.mime = curl_mime_init(t.easy);
    for (const auto& [name, value] : r.form) {
      curl_mimepart* part = curl_mime_addpart(t.mime);
      curl_mime_name(part, name.c_str());
      curl_mime_data(part, value.data(), value.size());
    }
    curl_mimepart* file = curl_mime_addpart(t.mime);
    curl_mime_name(file, r.fileField.c_str());
    if (curl_mime_filedata(file, r.filePath.c_str()) != CURLE_OK) return false;
    // Without a given name the last part of the path is used: "/tmp/a/log.txt" is sent as
    // "log.txt". It is set after curl_mime_filedata(), which puts in a name of its own.
    const std::string name = r.fileName.empty() ? std::filesystem::path(r.filePath).filename().string() : r.fileName;
    curl_mime_filename(file, name.c_str());
    curl_mime_type(file, r.contentType.empty() ? "application/octet-stream" : r.contentType.c_str());
    curl_easy_setopt(t.easy, CURLOPT_MIMEPOST, t.mime);
    return true;
  }

  // Called when curl is done with the handle. Bytes may still be waiting in the writer; then the
  // result code is kept and serviceWriters() calls conclude() once they are written.
  void finish(Transfer& t, CURLcode code) {
    detach(t);
    if (t.writer) t.writer->close();
    if (t.writer && !t.writer->done()) {
      t.draining = true;
      t.result = code;
      changed();
      return;
    }
    conclude(t, code);
  }

  // Turns curl's result code into the response. A writer must be done by now, so that its outcome
  // and digest are final.
  void conclude(Transfer& t, CURLcode code) {
    const bool written = !t.writer || t.writer->finish();
    HttpResponse& res = t.response;
    long status = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    const char* url = nullptr;
    curl_easy_getinfo(t.easy, CURLINFO_EFFECTIVE_URL, &url);
    res.finalUrl = url ? url : t.request.url;
    res.announcedSize = parseSize(res.headers);
    // A reply cut short after its announced size is handed over as such (truncated()), so the
    // caller's size check decides; without an announced size it could pass for complete.
    if (!written) code = CURLE_WRITE_ERROR;
    // With 1000 bytes announced and 600 received, the caller gets the status, the 600 bytes and no
    // error value, only the text below.
    const bool cutShort = code == CURLE_PARTIAL_FILE && res.announcedSize && status > 0;
    if (code == CURLE_OK || cutShort) {
      // A 404 arrives here as well: curl's code says whether the transfer worked, not what the
      // server answered.
      res.status = static_cast<int>(status);
      if (t.digest) res.bodyMd5 = t.digest->finishHex();
      if (t.writer) res.bodyMd5 = t.writer->digestHex();
      res.errorText = cutShort ? "connection closed before the announced size" : "";
    } else {
      res.error = mapError(code);
      res.errorText = t.errorBuffer[0] ? t.errorBuffer : curl_easy_strerror(code);
      // For a body over the cap curl would only speak of a failed write or a size limit, so the
      // text is replaced by one that names the limit.
      if (t.overCap || code == CURLE_FILESIZE_EXCEEDED) {
        res.errorText = "the body is longer than " + std::to_string(t.request.maxBodyBytes) + " bytes";
      }
      res.status = 0;
      res.body.clear();
      std::error_code ec;
      if (!t.request.saveToPath.empty()) std::filesystem::remove(t.request.saveToPath, ec);
    }
    deliver(t.id);
  }

  void drain() {
    int pending = 0;
    // finish() removes the handle from the multi handle, which invalidates msg, so the result is
    // passed by value and msg is not used afterwards.
    while (CURLMsg* msg = curl_multi_info_read(multi, &pending)) {
      if (msg->msg != CURLMSG_DONE) continue;
      Transfer* t = nullptr;
      curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
      if (t) finish(*t, msg->data.result);
    }
  }

  // Any of curl's turns can complete transfers, also ones on other sockets, so finished ones are
  // collected after each.
  void action(curl_socket_t fd, int mask) {
    int running = 0;
    curl_multi_socket_action(multi, fd, mask, &running);
    drain();
  }
};

CurlHttpClient::CurlHttpClient(EventLoop& loop) : impl_(std::make_shared<Impl>(loop)) { impl_->startWriters(); }

CurlHttpClient::~CurlHttpClient() = default;

HttpClient::RequestId CurlHttpClient::send(HttpRequest request, HttpDone done, HttpProgress progress) {
  auto t = std::make_unique<Transfer>();
  t->id = impl_->nextId++;
  t->request = std::move(request);
  t->done = std::move(done);
  t->progress = std::move(progress);
  // Raw pointers are enough here: Impl owns the transfer, and a shared_ptr would make the two keep
  // each other alive.
  t->onBytes = [impl = impl_.get()](Transfer& tr) { impl->noteProgress(tr); };
  t->onPaused = [impl = impl_.get()] { impl->changed(); };
  t->easy = curl_easy_init();
  const RequestId id = t->id;
  // Stored before it is configured, because curl is given its final address and a failure is
  // delivered by looking up its id.
  Transfer& ref = *impl_->transfers.emplace(id, std::move(t)).first->second;
  if (!ref.easy || !impl_->configure(ref)) {
    impl_->failNow(ref, "request could not be prepared (unreadable upload file or unwritable target)");
  } else if (curl_multi_add_handle(impl_->multi, ref.easy) != CURLM_OK) {
    impl_->failNow(ref, "request could not be started");
  } else {
    // No first push is needed: adding the handle makes curl ask for a timer through
    // timerCallback(), and the transfer starts when that falls due.
    ref.inMulti = true;
  }
  return ref.id;
}

// The done handler of a cancelled request is not called, even when its result was already posted.
// A file body is removed too, complete or not.
void CurlHttpClient::cancel(RequestId id) {
  auto it = impl_->transfers.find(id);
  if (it == impl_->transfers.end()) return;
  impl_->detach(*it->second);
  // The path is copied first because erasing destroys the request; the file is removed after the
  // writer is gone.
  const std::string partial = it->second->writer ? it->second->request.saveToPath : "";
  impl_->transfers.erase(it);
  std::error_code ec;
  if (!partial.empty()) std::filesystem::remove(partial, ec);
}

std::vector<CurlHttpClient::WatchedSocket> CurlHttpClient::watchedSockets() const {
  std::vector<WatchedSocket> out;
  for (const auto& [fd, what] : impl_->sockets) {
    out.push_back(
        {fd, what == CURL_POLL_IN || what == CURL_POLL_INOUT, what == CURL_POLL_OUT || what == CURL_POLL_INOUT});
  }
  return out;
}

std::optional<int64_t> CurlHttpClient::nextTimeoutMs() const {
  if (!impl_->timerDeadlineUs) return std::nullopt;
  const int64_t leftUs = *impl_->timerDeadlineUs - impl_->loop.nowUs();
  // Rounded up, so 1500 us gives 2 ms. Rounding down would wake the caller before the deadline,
  // and 0 has to mean that it has been reached.
  return leftUs <= 0 ? 0 : (leftUs + 999) / 1000;
}

void CurlHttpClient::onSocketReady(int fd, int events) {
  int mask = 0;
  if (events & Readable) mask |= CURL_CSELECT_IN;
  if (events & Writable) mask |= CURL_CSELECT_OUT;
  if (events & Failed) mask |= CURL_CSELECT_ERR;
  impl_->action(fd, mask);
}

void CurlHttpClient::onTimeout() {
  impl_->serviceWriters();
  // Cleared before curl's turn, since a deadline that curl sets during it would otherwise be lost.
  impl_->timerDeadlineUs.reset();  // curl sets a new one if it still needs it
  impl_->action(CURL_SOCKET_TIMEOUT, 0);
}

void CurlHttpClient::setWatchHook(std::function<void()> hook) { impl_->watchHook = std::move(hook); }

void CurlHttpClient::pump(int maxWaitMs) {
  // poll() takes a negative wait as endless, so it becomes 0. With maxWaitMs 100 and curl's timer
  // due in 30 ms, the wait is 30 ms.
  int waitMs = std::max(0, maxWaitMs);
  if (auto due = nextTimeoutMs()) waitMs = static_cast<int>(std::min<int64_t>(waitMs, *due));
  std::vector<pollfd> fds;
  if (impl_->pumpWakeFd >= 0) fds.push_back({impl_->pumpWakeFd, POLLIN, 0});
  for (const auto& s : watchedSockets()) {
    fds.push_back({s.fd, static_cast<short>((s.read ? POLLIN : 0) | (s.write ? POLLOUT : 0)), 0});
  }
  const int ready = ::poll(fds.data(), fds.size(), waitMs);
  // The list is a snapshot, so curl may change its sockets during the calls below. After a timeout
  // or a failed poll() nothing is handled here.
  for (int i = 0; ready > 0 && i < static_cast<int>(fds.size()); ++i) {
    const short re = fds[i].revents;
    if (re == 0) continue;
    if (fds[i].fd == impl_->pumpWakeFd) {
      // Reading sets the counter back to zero; otherwise every later poll() would return at once.
      uint64_t count = 0;
      (void)!::read(impl_->pumpWakeFd, &count, sizeof count);  // the loop's next round takes what woke it
      continue;
    }
    onSocketReady(fds[i].fd, ((re & POLLIN) ? Readable : 0) | ((re & POLLOUT) ? Writable : 0) |
                                 ((re & (POLLERR | POLLHUP | POLLNVAL)) ? Failed : 0));
  }
  // Asked anew, because the wait has used up time and the socket calls may have moved the timer.
  if (auto due = nextTimeoutMs(); due && *due == 0) onTimeout();
}

void CurlHttpClient::wakePump() {
  const uint64_t one = 1;
  if (impl_->pumpWakeFd >= 0)
    (void)!::write(impl_->pumpWakeFd, &one, sizeof one);  // a full counter is a wake-up pending
}

// Counts a transfer until its result is handed over, so also those waiting for their writer or for
// a posted delivery.
size_t CurlHttpClient::activeTransfers() const { return impl_->transfers.size(); }

}  // namespace krw
