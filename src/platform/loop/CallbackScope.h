#pragma once
#include <functional>
#include <memory>
#include <utility>

namespace krw {

// The callbacks one owner hands to a service that outlives it (the backend's web view, a device
// listener, a queued file completion). Wrapped here, a callback does nothing once its scope has
// gone, so no event reaches an owner that has gone. Loop thread only.
class CallbackScope {
 public:
  CallbackScope() = default;
  CallbackScope(const CallbackScope&) = delete;
  CallbackScope& operator=(const CallbackScope&) = delete;

  // An empty callback stays empty, so a service can still tell that none was given.
  template <class... Args>
  std::function<void(Args...)> wrap(std::function<void(Args...)> callback) const {
    if (!callback) return {};
    return [alive = std::weak_ptr<const bool>(alive_), callback = std::move(callback)](Args... args) {
      if (!alive.expired()) callback(std::forward<Args>(args)...);
    };
  }

 private:
  std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

}  // namespace krw
