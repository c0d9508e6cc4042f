#pragma once
#include <string>
#include <utility>
#include <vector>

#include "platform/device/Permissions.h"
#include "platform/loop/CallbackScope.h"

namespace krw {

// One owner's use of the permission service: an answer that comes after the owner has gone never
// reaches it, and when it goes it takes its listeners back (it is their one user).
class OwnedPermissions final : public Permissions {
 public:
  explicit OwnedPermissions(Permissions& permissions) : permissions_(permissions) {}
  ~OwnedPermissions() override {
    permissions_.setListener(nullptr);
    permissions_.setStorageListener(nullptr);
  }
  OwnedPermissions(const OwnedPermissions&) = delete;
  OwnedPermissions& operator=(const OwnedPermissions&) = delete;

  bool supported() const override { return permissions_.supported(); }
  void declare(const std::vector<std::string>& permissions) override { permissions_.declare(permissions); }
  bool request(const std::string& permission) override { return permissions_.request(permission); }
  void setListener(std::function<void(const PermissionEvent&)> listener) override {
    permissions_.setListener(scope_.wrap(std::move(listener)));
  }

  bool storageGranted() const override { return permissions_.storageGranted(); }
  bool requestStorage() override { return permissions_.requestStorage(); }
  void setStorageListener(std::function<void(PermissionStatus)> listener) override {
    permissions_.setStorageListener(scope_.wrap(std::move(listener)));
  }

 private:
  Permissions& permissions_;
  CallbackScope scope_;
};

}  // namespace krw
