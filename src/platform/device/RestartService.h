#pragma once

namespace krw {

// Relaunches the application on request.
class RestartService {
 public:
  virtual ~RestartService() = default;
  virtual bool available() const = 0;      // known at start-up
  virtual bool canRestartNow() const = 0;  // asked right before each restart
  // The process is replaced by a new run. A failure comes back as an error event of the
  // application extension carrying kErrorRestartFailed.
  virtual void restart() = 0;
};

}  // namespace krw
