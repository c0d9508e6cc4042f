#pragma once
#include <string>

#include <sys/types.h>

namespace krw {

// The content-server executable (KRW_SERVER_BIN, else kerrowan-content-server on PATH) as a
// child process on an ephemeral loopback port, serving contentDir. It dies with the test.
class ContentServerProcess {
 public:
  explicit ContentServerProcess(const std::string& contentDir);
  ~ContentServerProcess();
  ContentServerProcess(const ContentServerProcess&) = delete;
  ContentServerProcess& operator=(const ContentServerProcess&) = delete;

  int port() const { return port_; }  // 0 when it did not start
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  pid_t pid_ = -1;
  int stdout_ = -1;  // kept open: the server may go on printing
  int port_ = 0;
};

}  // namespace krw
