#include "content-server/HttpServer.h"

#include "content-server/Multipart.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

namespace krw::server {

namespace {

std::string lowerCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The body exactly as it came. httplib's own form reader refuses a multipart body that ends right
// after its close delimiter, which multipart allows and the player sends, so the content type is
// hidden from it while the bytes are read, and forms are read by the server's one reader.
std::optional<std::string> rawBody(const httplib::Request& req, const httplib::ContentReader& read) {
  // The request object is the server's own, not a const one; only the header lookup is steered.
  auto& headers = const_cast<httplib::Headers&>(req.headers);
  const std::string type = req.get_header_value("Content-Type");
  headers.erase("Content-Type");
  std::string body;
  const bool complete = read([&body](const char* data, size_t size) {
    body.append(data, size);
    return true;
  });
  if (!type.empty()) headers.emplace("Content-Type", type);
  if (!complete) return std::nullopt;
  return body;
}

ReceivedRequest fromWire(const httplib::Request& req, std::string body) {
  ReceivedRequest r;
  r.method = req.method;
  r.path = req.path;
  const size_t question = req.target.find('?');
  if (question != std::string::npos) r.query = parseForm(std::string_view(req.target).substr(question + 1));
  for (const auto& [name, value] : req.headers) r.headers[lowerCase(name)] = value;
  r.contentType = req.get_header_value("Content-Type");
  r.body = std::move(body);
  readFormBody(r);
  return r;
}

void toWire(const HttpResponse& from, httplib::Response& res) {
  res.status = from.status;
  std::string type = "text/plain";
  for (const auto& [name, value] : from.headers) {
    if (name == "content-type") {
      type = value;
    } else if (name != "content-length") {
      res.set_header(name, value);
    }
  }
  const auto announced = static_cast<size_t>(from.announcedSize.value_or(0));
  if (announced <= from.body.size()) {
    res.set_content(from.body, type);
    return;
  }
  // Announce more than there is, send what there is, then drop the connection.
  res.set_content_provider(announced, type, [body = from.body](size_t offset, size_t, httplib::DataSink& sink) {
    if (offset < body.size()) sink.write(body.data() + offset, body.size() - offset);
    return false;
  });
}

// A whole reply sent in pieces, each after the time its size takes at the rate (one worker thread
// of the server waits; the others go on).
void throttle(httplib::Response& res, double bytesPerSecond) {
  if (res.status != 200 || res.body.empty()) return;
  const std::string type = res.get_header_value("Content-Type");
  const size_t size = res.body.size();
  const size_t piece = 64 * 1024;
  const auto pause = std::chrono::duration<double>(static_cast<double>(piece) / bytesPerSecond);
  auto body = std::make_shared<std::string>(std::move(res.body));
  res.body.clear();
  res.set_content_provider(size, type, [body, pause, piece](size_t offset, size_t, httplib::DataSink& sink) {
    std::this_thread::sleep_for(pause);
    sink.write(body->data() + offset, std::min(piece, body->size() - offset));
    return true;
  });
}

}  // namespace

HttpServer::HttpServer(ContentServer& content) : content_(content), server_(std::make_unique<httplib::Server>()) {
  server_->Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
    toWire(content_.handle(fromWire(req, req.body)), res);
    if (fileRate_ > 0 && req.path.starts_with("/files/")) throttle(res, fileRate_);
  });
  server_->Post(".*", [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& read) {
    auto body = rawBody(req, read);
    if (!body) {
      res.status = 400;
      res.set_content("incomplete body", "text/plain");
      return;
    }
    toWire(content_.handle(fromWire(req, std::move(*body))), res);
  });
}

HttpServer::~HttpServer() { stop(); }

int HttpServer::bind(const std::string& host, int port) {
  if (port == 0) return server_->bind_to_any_port(host);
  return server_->bind_to_port(host, port) ? port : -1;
}

bool HttpServer::run() { return server_->listen_after_bind(); }

void HttpServer::stop() {
  if (server_->is_running()) server_->stop();
}

}  // namespace krw::server
