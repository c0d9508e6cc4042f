#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/net/HttpClient.h"
#include "platform/net/UrlCoding.h"

namespace krw {

class LoaderQueue;

enum class LoaderKind { Data, Image, Video, FormPost };

struct LoaderOptions {
  std::string name;            // e.g. the cache name of the file
  std::string alternateUrl;    // tried once when the main URL fails; "" for none
  int64_t estimatedBytes = 0;  // stands for the size until the reply announces one
  bool noCache = false;        // ask caches on the way for a fresh copy
  double timeoutSeconds = 60;
  double stallSeconds = 0;    // see HttpRequest
  bool digestBody = false;    // bodyMd5() of the reply, taken as it arrives
  uint64_t maxBodyBytes = 0;  // see HttpRequest
};

// One download through an HttpClient. Data and image loaders keep the body in memory (images
// are decoded elsewhere), a video loader writes it into its file as it arrives, a form-post
// loader sends its fields and keeps the reply. A reply with a status of 400 or more counts as
// a failed transfer, like a connection error: the alternate URL is tried, then onError runs.
// Events arrive from the event loop, never from inside load().
class Loader : public std::enable_shared_from_this<Loader> {
 public:
  enum class Status { Ready, Loading, Completed, Failed };
  using Handler = std::function<void(Loader&)>;

  static std::shared_ptr<Loader> data(HttpClient& http, std::string url, LoaderOptions options = {});
  static std::shared_ptr<Loader> image(HttpClient& http, std::string url, LoaderOptions options = {});
  static std::shared_ptr<Loader> video(HttpClient& http, std::string url, std::string filePath,
                                       LoaderOptions options = {});
  static std::shared_ptr<Loader> formPost(HttpClient& http, std::string url, FormFields fields,
                                          LoaderOptions options = {});

  ~Loader();
  Loader(const Loader&) = delete;
  Loader& operator=(const Loader&) = delete;

  void load();    // from the main URL; does nothing while loading or once completed
  void unload();  // stops a transfer, drops what was received (a video's file too): Ready again

  LoaderKind kind() const { return kind_; }
  const std::string& name() const { return options_.name; }
  const std::string& url() const { return url_; }
  const std::string& alternateUrl() const { return options_.alternateUrl; }
  const std::string& currentUrl() const { return currentUrl_; }  // of the latest attempt
  bool noCache() const { return options_.noCache; }
  Status status() const { return status_; }
  // Loading, and the whole announced body has arrived: what is left is local (writing it,
  // checking it), the connection is free.
  bool arrived() const;

  int httpStatus() const { return response_.status; }  // 0 until a reply came
  std::optional<int64_t> announcedSize() const { return response_.announcedSize; }
  int64_t bytesLoaded() const { return bytesLoaded_; }
  int64_t bytesTotal() const { return response_.announcedSize.value_or(options_.estimatedBytes); }
  const std::string& content() const { return response_.body; }  // empty for a video loader
  const std::string& filePath() const { return filePath_; }
  const std::string& bodyMd5() const { return response_.bodyMd5; }  // with digestBody; "" otherwise
  HttpResponse::Error error() const { return response_.error; }
  const std::string& errorText() const { return response_.errorText; }
  const HttpResponse& response() const { return response_; }

  Handler onProgress;
  Handler onComplete;
  Handler onError;

 private:
  friend class LoaderQueue;
  enum class Event { Progress, Completed, Failed, Reset };
  using Observer = std::function<void(Loader&, Event)>;

  Loader(HttpClient& http, LoaderKind kind, std::string url, LoaderOptions options);
  void attempt(const std::string& url);
  void finished(HttpResponse response);
  HttpRequest makeRequest(const std::string& url) const;
  void stopTransfer();
  void dropFile();
  void emit(const Handler& handler, Event event);

  HttpClient& http_;
  LoaderKind kind_;
  std::string url_;
  LoaderOptions options_;
  std::string filePath_;
  FormFields fields_;
  Status status_ = Status::Ready;
  std::string currentUrl_;
  bool onAlternate_ = false;
  HttpClient::RequestId request_ = 0;
  HttpResponse response_;
  int64_t bytesLoaded_ = 0;
  Observer observer_;  // the queue that holds this loader
};

}  // namespace krw
