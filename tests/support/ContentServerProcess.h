#pragma once
#include <string>
#include <vector>

#include <sys/types.h>

namespace krw {

// The content-server executable (KRW_SERVER_BIN, else kerrowan-content-server on PATH) as a
// child process on an ephemeral loopback port, serving contentDir with any further arguments.
// Its stdin and stdout are pipes of the test. It dies with the test.
class ContentServerProcess {
 public:
  explicit ContentServerProcess(const std::string& contentDir, const std::vector<std::string>& extraArgs = {});
  ~ContentServerProcess();
  ContentServerProcess(const ContentServerProcess&) = delete;
  ContentServerProcess& operator=(const ContentServerProcess&) = delete;

  int port() const { return port_; }  // 0 when it did not start
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  // SIGTERM; true when it then ended by itself with status 0 within 5 s (else it is killed).
  bool stop();
  // Types one line on the server's stdin.
  bool send(const std::string& line);
  // Reads the server's stdout up to the first line containing part, within waitMs; that line,
  // or "" when none came (lines before it are kept in printed()).
  std::string waitForLine(const std::string& part, int waitMs = 10000);
  const std::vector<std::string>& printed() const { return printed_; }
  // The device of the first pairing printed so far ("pairing code C (device D): ..."), else "".
  std::string pairedDevice() const;

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  int stdout_ = -1;  // kept open: the server may go on printing
  int port_ = 0;
  std::vector<std::string> printed_;
  std::string pending_;  // a line not yet ended
};

}  // namespace krw
