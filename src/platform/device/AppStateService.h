#pragma once

namespace krw {

// The application-state service: relaunches the player when the device wakes up.
class AppStateService {
 public:
  virtual ~AppStateService() = default;
  virtual bool supported() const = 0;
  virtual void registerRestartOnWakeUp() = 0;
  virtual void unregisterRestartOnWakeUp() = 0;
};

}  // namespace krw
