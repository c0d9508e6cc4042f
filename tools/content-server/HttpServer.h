#pragma once
#include <memory>
#include <string>

#include "content-server/ContentServer.h"

namespace httplib {
class Server;
}

namespace krw::server {

// Serves a ContentServer over HTTP with cpp-httplib (its own worker threads: this is a tool,
// not the player).
class HttpServer {
 public:
  explicit HttpServer(ContentServer& content);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  int bind(const std::string& host, int port);  // port 0: any free port; gives the port, or -1
  // Files below "/files/" go out at most this fast (0: as fast as they can), so that a test sees
  // downloads that take seconds. Set before run().
  void setFileRate(double bytesPerSecond) { fileRate_ = bytesPerSecond; }
  bool run();  // serves until stop()
  void stop();

 private:
  ContentServer& content_;
  std::unique_ptr<httplib::Server> server_;
  double fileRate_ = 0;
};

}  // namespace krw::server
