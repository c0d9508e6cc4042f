#include "content-server/HttpServer.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>

namespace krw::server {

namespace {

std::string lowerCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

ReceivedRequest fromWire(const httplib::Request& req) {
  ReceivedRequest r;
  r.method = req.method;
  r.path = req.path;
  const size_t question = req.target.find('?');
  if (question != std::string::npos) r.query = parseForm(std::string_view(req.target).substr(question + 1));
  for (const auto& [name, value] : req.headers) r.headers[lowerCase(name)] = value;
  r.contentType = req.get_header_value("Content-Type");
  r.body = req.body;
  if (req.is_multipart_form_data()) {
    for (const auto& [name, part] : req.files) {
      if (part.filename.empty()) {
        r.fields.emplace_back(name, part.content);
      } else {
        r.file = UploadedFile{name, part.filename, part.content_type, part.content};
      }
    }
  } else if (r.contentType.rfind("application/x-www-form-urlencoded", 0) == 0) {
    r.fields = parseForm(req.body);
  }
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

}  // namespace

HttpServer::HttpServer(ContentServer& content) : content_(content), server_(std::make_unique<httplib::Server>()) {
  auto handler = [this](const httplib::Request& req, httplib::Response& res) { toWire(content_.handle(fromWire(req)), res); };
  server_->Get(".*", handler);
  server_->Post(".*", handler);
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
