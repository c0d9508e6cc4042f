#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/net/Http.h"
#include "platform/net/UrlCoding.h"

namespace krw::server {

struct UploadedFile {
  std::string field;
  std::string fileName;
  std::string contentType;
  std::string bytes;
};

// One request as the server saw it, whether it came over HTTP or in-process.
struct ReceivedRequest {
  std::string method;      // "GET", "POST"
  std::string path;        // "/player1_0/xml/abc123"
  FormFields query;        // from the URL
  std::string versionTag;  // "1_0" for a control endpoint
  std::string endpoint;    // "xml", ...; "ping" for "/ping.html"; "" for anything else
  std::string deviceCode;  // what follows the endpoint name
  FormFields fields;       // url-encoded form fields or multipart text fields
  std::string body;        // the raw body
  std::string contentType;
  std::map<std::string, std::string> headers;  // names lower-case
  std::optional<UploadedFile> file;

  std::string field(const std::string& name) const;  // "" when absent
  std::string queryValue(const std::string& name) const;
};

using EndpointHandler = std::function<HttpResponse(const ReceivedRequest&)>;

// One file of the content folder as the player is told about it: its path below the folder
// ("/" separated), its size and its MD5 as lower-case hex.
struct ContentFile {
  std::string path;
  uint64_t size = 0;
  std::string md5;
};

class PlayLog;

// The ping page: the player counts only an answer that starts with "KRW" as its own server's.
inline constexpr const char* kPingPage = "KRW ping\n";

// The protocol's server side, as far as routing goes: control endpoints
// "/player" + version tag + "/" + endpoint + "/" + device code and "/ping.html" answer what
// their route says (404 without one), "/files/<path>" serves the content folder, and test
// routes shape a reply: "/test/redirect?to=URL", "/test/truncated?announce=N&send=M" (a
// connection that ends early), "/test/echo" (what the server understood, as JSON),
// "/test/received" (every request recorded so far, as JSON, for tests over real HTTP) and
// "/test/catalog?folder=F" (the files below F with their sizes and MD5 sums, as JSON). Without a
// route of their own, "/ping.html" answers the ping page, "putonlinelog" keeps the play log,
// "error" takes error reports and exception-log uploads with 200, the command poll gets a reply
// without a command and a player command is taken with "ok".
// Every request is recorded. Safe to call from the HTTP server's worker threads.
class ContentServer {
 public:
  explicit ContentServer(std::filesystem::path contentDir = {});
  ~ContentServer();

  void setContentDir(std::filesystem::path dir);
  // Files below folder are not served under "/files/", even where it lies in the content folder
  // (what players sent is kept there by default).
  void hideFromFiles(const std::filesystem::path& folder);
  void route(const std::string& endpoint, EndpointHandler handler);
  void reply(const std::string& endpoint, HttpResponse canned);
  void unroute(const std::string& endpoint);
  // A route for one exact path outside the control endpoints, such as an admin call.
  void routePath(const std::string& path, EndpointHandler handler);

  HttpResponse handle(const HttpRequest& request);  // in-process, behind the sim transport
  HttpResponse handle(ReceivedRequest request);

  // The regular files below a folder of the content folder ("" for all of it), sorted by path.
  std::vector<ContentFile> catalog(const std::string& folder = "") const;

  PlayLog& playLog() { return *playLog_; }

  // Whether a request with that device code has come, ever (clearReceived() forgets nothing here).
  bool knowsDevice(const std::string& deviceCode) const;

  std::vector<ReceivedRequest> received() const;
  size_t receivedCount() const;
  std::vector<ReceivedRequest> receivedAt(const std::string& endpoint) const;
  void clearReceived();

  static HttpResponse text(int status, std::string body, std::string contentType = "text/plain");

 private:
  static void parsePath(ReceivedRequest& request);
  HttpResponse dispatch(const ReceivedRequest& request) const;
  HttpResponse serveFile(const std::string& relative) const;
  bool isHidden(const std::filesystem::path& path) const;
  static HttpResponse echo(const ReceivedRequest& request);
  HttpResponse receivedAsJson() const;
  HttpResponse catalogAsJson(const std::string& folder) const;

  mutable std::mutex mutex_;
  std::filesystem::path contentDir_;
  std::vector<std::filesystem::path> hidden_;  // canonical
  std::map<std::string, EndpointHandler> routes_;
  std::map<std::string, EndpointHandler> pathRoutes_;
  std::vector<std::shared_ptr<const ReceivedRequest>> received_;
  std::set<std::string> devices_;
  std::unique_ptr<PlayLog> playLog_;
};

}  // namespace krw::server
