#pragma once
#include <functional>
#include <string>
#include <vector>

namespace krw {

inline constexpr const char* kPermissionScheduleExactAlarm = "android.permission.SCHEDULE_EXACT_ALARM";

enum class PermissionStatus { Authorised, Denied };

struct PermissionEvent {
  std::string permission;
  PermissionStatus status = PermissionStatus::Denied;
};

// Runtime permission requests, and the storage permission of the application's files.
// Answers arrive as tasks on the event loop; a request the user never answers gives no event.
class Permissions {
 public:
  virtual ~Permissions() = default;

  // The runtime permission service exists (the storage permission below does not depend on it).
  virtual bool supported() const = 0;
  virtual void declare(const std::vector<std::string>& permissions) = 0;  // the edition's permission list
  virtual bool request(const std::string& permission) = 0;                // false: the request could not be made
  virtual void setListener(std::function<void(const PermissionEvent&)> listener) = 0;

  virtual bool storageGranted() const = 0;
  virtual bool requestStorage() = 0;  // false: the request could not be made
  virtual void setStorageListener(std::function<void(PermissionStatus)> listener) = 0;
};

}  // namespace krw
