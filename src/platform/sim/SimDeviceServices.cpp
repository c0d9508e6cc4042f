/*
 * Plays permission dialogs and restarts from a device profile. Requests pick a scripted answer and
 * go through openDialog, which injects the state changes into the app extension and delivers the
 * answer later on the loop. Restarts end in a hook call or an injected error.
 */
#include "platform/sim/SimDeviceServices.h"

#include <algorithm>

namespace krw {

SimPermissions::SimPermissions(EventLoop& loop, const DeviceProfile& profile, SimAppExtension& app)
    : tasks_(loop),
      app_(app),
      supported_(profile.permissionsSupported),
      answers_(profile.permissionAnswers),
      storageGranted_(profile.storageGranted) {
  setStorageAnswers(profile.storageAnswers);
}

// An empty script becomes a single Grant, because requestStorage indexes size() - 1 and needs at
// least one answer.
void SimPermissions::setStorageAnswers(std::vector<PermissionAnswer> answers) {
  storageAnswers_ = answers.empty() ? std::vector<PermissionAnswer>{PermissionAnswer::Grant} : std::move(answers);
}

// Returns false if no dialog opened; the app then sees no state change and deliver is dropped.
// NeverAnswer returns true but leaves the player deactivated.
bool SimPermissions::openDialog(PermissionAnswer answer, std::function<void(PermissionStatus)> deliver) {
  if (answer == PermissionAnswer::RequestFails) return false;
  app_.injectState({AppStateType::Deactivate, AppStateCode::None});
  if (answer == PermissionAnswer::NeverAnswer) return true;
  const auto status = answer == PermissionAnswer::Grant ? PermissionStatus::Authorised : PermissionStatus::Denied;
  tasks_.after(answerSeconds_, [this, status, deliver = std::move(deliver)] {
    // The listener hears the answer before the activation is injected.
    deliver(status);
    app_.injectState({AppStateType::Activate, AppStateCode::None});
  });
  return true;
}

bool SimPermissions::request(const std::string& permission) {
  if (!supported_) return false;
  requested_.push_back(permission);
  auto it = answers_.find(permission);
  // A permission the profile does not mention is granted.
  const auto answer = it == answers_.end() ? PermissionAnswer::Grant : it->second;
  return openDialog(answer, [this, permission](PermissionStatus status) {
    if (listener_) listener_({permission, status});
  });
}

bool SimPermissions::requestStorage() {
  // With answers {Deny, Grant}, requests 0, 1 and 2 use indexes 0, 1 and 1.
  const size_t i = std::min(static_cast<size_t>(storageRequests_), storageAnswers_.size() - 1);
  ++storageRequests_;
  return openDialog(storageAnswers_[i], [this](PermissionStatus status) {
    if (status == PermissionStatus::Authorised) storageGranted_ = true;
    if (storageListener_) storageListener_(status);
  });
}

SimRestartService::SimRestartService(EventLoop& loop, const DeviceProfile& profile, SimAppExtension& app)
    : tasks_(loop),
      app_(app),
      available_(profile.restartServiceAvailable),
      canRestartNow_(profile.canRestartNow),
      fails_(profile.restartFails) {}

void SimRestartService::restart() {
  if (!available_) return;
  ++restarts_;
  if (fails_) {
    app_.injectError(kErrorRestartFailed);
    return;
  }
  // Deferred so that the hook does not run inside the caller's restart().
  tasks_.after(0, [this] {
    if (hook_) hook_();
  });
}

}  // namespace krw
