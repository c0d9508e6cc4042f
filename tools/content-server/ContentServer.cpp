#include "content-server/ContentServer.h"

#include "content-server/Multipart.h"
#include "content-server/PlayLog.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <nlohmann/json.hpp>

#include "platform/codec/Hex.h"
#include "platform/codec/Md5.h"
#include "platform/fs/FileSystem.h"

namespace krw::server {

namespace {

const char* kControlPrefix = "/player";
const char* kFilesPrefix = "/files/";

std::string valueOf(const FormFields& fields, const std::string& name) {
  for (const auto& [key, value] : fields) {
    if (key == name) return value;
  }
  return "";
}

std::string lowerCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

int64_t toNumber(const std::string& text) {
  int64_t n = 0;
  std::from_chars(text.data(), text.data() + text.size(), n);
  return std::max<int64_t>(0, n);
}

std::string contentTypeOf(const std::filesystem::path& path) {
  static const std::map<std::string, std::string> types = {
      {".xml", "text/xml"},          {".html", "text/html"},     {".htm", "text/html"}, {".txt", "text/plain"},
      {".json", "application/json"}, {".js", "text/javascript"}, {".css", "text/css"},  {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},       {".png", "image/png"},      {".gif", "image/gif"}, {".mp4", "video/mp4"},
      {".zip", "application/zip"}};
  auto it = types.find(lowerCase(path.extension().string()));
  return it == types.end() ? "application/octet-stream" : it->second;
}

// A relative path that cannot leave the content folder.
bool isContained(const std::filesystem::path& relative) {
  if (relative.empty() || relative.is_absolute()) return false;
  return std::none_of(relative.begin(), relative.end(), [](const auto& part) { return part == ".."; });
}

// Absolute, with links and "." resolved as far as the path exists.
std::optional<std::filesystem::path> canonicalOf(const std::filesystem::path& path) {
  std::error_code ec;
  auto canonical = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
  if (ec) return std::nullopt;
  return canonical;
}

// One allocation and one read: media files run to hundreds of megabytes.
std::optional<std::string> readWhole(const std::filesystem::path& path) {
  return FileSystem::readBytes(std::filesystem::absolute(path).string()).value;
}

}  // namespace

std::string ReceivedRequest::field(const std::string& name) const { return valueOf(fields, name); }
std::string ReceivedRequest::queryValue(const std::string& name) const { return valueOf(query, name); }

ContentServer::ContentServer(std::filesystem::path contentDir)
    : contentDir_(std::move(contentDir)), playLog_(std::make_unique<PlayLog>()) {}

ContentServer::~ContentServer() = default;

void ContentServer::setContentDir(std::filesystem::path dir) {
  std::lock_guard lock(mutex_);
  contentDir_ = std::move(dir);
}

void ContentServer::route(const std::string& endpoint, EndpointHandler handler) {
  std::lock_guard lock(mutex_);
  routes_[endpoint] = std::move(handler);
}

void ContentServer::reply(const std::string& endpoint, HttpResponse canned) {
  route(endpoint, [canned = std::move(canned)](const ReceivedRequest&) { return canned; });
}

void ContentServer::routePath(const std::string& path, EndpointHandler handler) {
  std::lock_guard lock(mutex_);
  pathRoutes_[path] = std::move(handler);
}

void ContentServer::unroute(const std::string& endpoint) {
  std::lock_guard lock(mutex_);
  routes_.erase(endpoint);
}

HttpResponse ContentServer::text(int status, std::string body, std::string contentType) {
  HttpResponse r;
  r.status = status;
  r.body = std::move(body);
  r.headers["content-type"] = std::move(contentType);
  return r;
}

std::vector<ReceivedRequest> ContentServer::received() const {
  std::lock_guard lock(mutex_);
  std::vector<ReceivedRequest> out;
  out.reserve(received_.size());
  for (const auto& r : received_) out.push_back(*r);
  return out;
}

size_t ContentServer::receivedCount() const {
  std::lock_guard lock(mutex_);
  return received_.size();
}

std::vector<ReceivedRequest> ContentServer::receivedAt(const std::string& endpoint) const {
  std::lock_guard lock(mutex_);
  std::vector<ReceivedRequest> out;
  for (const auto& r : received_)
    if (r->endpoint == endpoint) out.push_back(*r);
  return out;
}

bool ContentServer::knowsDevice(const std::string& deviceCode) const {
  std::lock_guard lock(mutex_);
  return devices_.count(deviceCode) > 0;
}

void ContentServer::clearReceived() {
  std::lock_guard lock(mutex_);
  received_.clear();
}

HttpResponse ContentServer::handle(const HttpRequest& request) {
  ReceivedRequest r;
  r.method = request.method == HttpRequest::Method::Post ? "POST" : "GET";
  const UrlParts url = splitUrl(request.url);
  r.path = urlDecode(url.path);
  r.query = parseForm(url.query);
  for (const auto& [name, value] : request.headers) r.headers[lowerCase(name)] = value;
  if (request.noCache) {
    r.headers["cache-control"] = "no-cache";
    r.headers["pragma"] = "no-cache";
  }
  if (request.method == HttpRequest::Method::Post) {
    switch (request.bodyKind) {
      case HttpRequest::BodyKind::None: break;
      case HttpRequest::BodyKind::Form:
        r.fields = request.form;
        r.body = formEncode(request.form);
        r.contentType = "application/x-www-form-urlencoded";
        break;
      case HttpRequest::BodyKind::Prepared:
        r.body = request.body;
        r.contentType = request.contentType.empty() ? "application/octet-stream" : request.contentType;
        readFormBody(r);
        break;
      case HttpRequest::BodyKind::MultipartFile: {
        r.fields = request.form;
        r.contentType = "multipart/form-data";
        const std::string name =
            request.fileName.empty() ? std::filesystem::path(request.filePath).filename().string() : request.fileName;
        r.file = UploadedFile{request.fileField, name,
                              request.contentType.empty() ? "application/octet-stream" : request.contentType,
                              readWhole(request.filePath).value_or("")};
        break;
      }
    }
  }
  if (!r.contentType.empty()) r.headers["content-type"] = r.contentType;
  return handle(std::move(r));
}

void ContentServer::parsePath(ReceivedRequest& r) {
  r.endpoint.clear();
  if (r.path == "/ping.html") {
    r.endpoint = "ping";
    return;
  }
  const std::string prefix = kControlPrefix;
  if (r.path.compare(0, prefix.size(), prefix) != 0) return;
  // "/player" + tag + "/" + endpoint + "/" + device code
  const size_t tagEnd = r.path.find('/', prefix.size());
  if (tagEnd == std::string::npos || tagEnd == prefix.size()) return;
  const size_t endpointEnd = r.path.find('/', tagEnd + 1);
  if (endpointEnd == std::string::npos || endpointEnd == tagEnd + 1) return;
  r.versionTag = r.path.substr(prefix.size(), tagEnd - prefix.size());
  r.endpoint = r.path.substr(tagEnd + 1, endpointEnd - tagEnd - 1);
  r.deviceCode = r.path.substr(endpointEnd + 1);
}

HttpResponse ContentServer::handle(ReceivedRequest incoming) {
  parsePath(incoming);
  // Recorded and handled as one shared copy: the record may be cleared while the handler runs.
  const auto request = std::make_shared<const ReceivedRequest>(std::move(incoming));
  EndpointHandler handler;
  {
    std::lock_guard lock(mutex_);
    received_.push_back(request);
    if (!request->deviceCode.empty()) devices_.insert(request->deviceCode);
    if (auto it = routes_.find(request->endpoint); !request->endpoint.empty() && it != routes_.end())
      handler = it->second;
    if (auto it = pathRoutes_.find(request->path); request->endpoint.empty() && it != pathRoutes_.end())
      handler = it->second;
  }
  if (handler) return handler(*request);
  return dispatch(*request);
}

// What needs no route: the content folder and the reply-shaping test routes.
HttpResponse ContentServer::dispatch(const ReceivedRequest& r) const {
  if (r.endpoint == "ping") return text(200, kPingPage, "text/html");
  if (r.endpoint == "putonlinelog") return playLog_->receive(r);
  if (r.endpoint == "error") return text(200, "ok");
  if (r.endpoint == "getonlinecommand2") return text(200, "<root/>", "text/xml");  // no command
  if (r.endpoint == "putonlinecommand2") return text(200, "ok");
  const std::string files = kFilesPrefix;
  if (r.path.compare(0, files.size(), files) == 0) return serveFile(r.path.substr(files.size()));
  if (r.path == "/test/redirect" && !r.queryValue("to").empty()) {
    HttpResponse res = text(302, "");
    res.headers["location"] = r.queryValue("to");
    return res;
  }
  if (r.path == "/test/truncated") {
    HttpResponse res =
        text(200, std::string(static_cast<size_t>(toNumber(r.queryValue("send"))), 'x'), "application/octet-stream");
    res.announcedSize = toNumber(r.queryValue("announce"));
    return res;
  }
  if (r.path == "/test/echo") return echo(r);
  if (r.path == "/test/received") return receivedAsJson();
  if (r.path == "/test/catalog") return catalogAsJson(r.queryValue("folder"));
  return text(404, "not found");
}

// What the server understood of a request, in a form that does not depend on the transport.
HttpResponse ContentServer::echo(const ReceivedRequest& r) {
  nlohmann::json fields = nlohmann::json::object();
  for (const auto& [name, value] : r.fields) fields[name] = value;
  nlohmann::json out = {{"method", r.method},
                        {"contentType", r.contentType.substr(0, r.contentType.find(';'))},
                        {"fields", fields},
                        {"cacheControl", r.headers.count("cache-control") ? r.headers.at("cache-control") : ""},
                        {"pragma", r.headers.count("pragma") ? r.headers.at("pragma") : ""}};
  if (r.contentType.rfind("multipart/", 0) != 0) out["body"] = r.body;  // a multipart body differs by boundary
  if (r.file) {
    out["file"] = {{"field", r.file->field},
                   {"name", r.file->fileName},
                   {"type", r.file->contentType},
                   {"hex", hexOf(r.file->bytes)}};
  }
  return text(200, out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), "application/json");
}

void ContentServer::hideFromFiles(const std::filesystem::path& folder) {
  auto canonical = canonicalOf(folder);
  std::lock_guard lock(mutex_);
  hidden_.push_back(canonical ? *canonical : folder);
}

bool ContentServer::isHidden(const std::filesystem::path& path) const {
  const auto canonical = canonicalOf(path);
  if (!canonical) return true;
  std::lock_guard lock(mutex_);
  return std::any_of(hidden_.begin(), hidden_.end(), [&](const std::filesystem::path& folder) {
    const auto [end, ignored] = std::mismatch(folder.begin(), folder.end(), canonical->begin(), canonical->end());
    return end == folder.end();
  });
}

HttpResponse ContentServer::serveFile(const std::string& relative) const {
  std::filesystem::path dir;
  {
    std::lock_guard lock(mutex_);
    dir = contentDir_;
  }
  const std::filesystem::path rel(relative);
  std::error_code ec;
  if (dir.empty() || !isContained(rel) || !std::filesystem::is_regular_file(dir / rel, ec) || isHidden(dir / rel)) {
    return text(404, "not found");
  }
  auto bytes = readWhole(dir / rel);
  if (!bytes) return text(404, "not found");
  return text(200, std::move(*bytes), contentTypeOf(rel));
}

std::vector<ContentFile> ContentServer::catalog(const std::string& folder) const {
  std::filesystem::path dir;
  {
    std::lock_guard lock(mutex_);
    dir = contentDir_;
  }
  std::vector<ContentFile> files;
  if (dir.empty() || (!folder.empty() && !isContained(folder))) return files;
  std::error_code ec;
  for (std::filesystem::recursive_directory_iterator it(dir / folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    const auto md5 = md5HexOfFile(it->path().string());
    if (!md5) continue;
    files.push_back({std::filesystem::relative(it->path(), dir).generic_string(), it->file_size(ec), *md5});
  }
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
  return files;
}

HttpResponse ContentServer::catalogAsJson(const std::string& folder) const {
  nlohmann::json out = nlohmann::json::array();
  for (const ContentFile& file : catalog(folder))
    out.push_back({{"path", file.path}, {"size", file.size}, {"md5", file.md5}});
  return text(200, out.dump(), "application/json");
}

HttpResponse ContentServer::receivedAsJson() const {
  nlohmann::json out = nlohmann::json::array();
  for (const ReceivedRequest& r : received()) {
    nlohmann::json fields = nlohmann::json::object();
    for (const auto& [name, value] : r.fields) fields[name] = value;
    nlohmann::json one = {{"method", r.method}, {"path", r.path}, {"endpoint", r.endpoint}, {"fields", fields}};
    if (r.file) one["file"] = {{"name", r.file->fileName}, {"size", r.file->bytes.size()}};
    out.push_back(std::move(one));
  }
  return text(200, out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), "application/json");
}

}  // namespace krw::server
