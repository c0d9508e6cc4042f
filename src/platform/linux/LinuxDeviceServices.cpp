/*
 * Answers permission requests from the device profile and turns a restart into an exit of the run.
 * A permission answer and a successful restart go through LoopTasks with no delay, so the listener
 * or exit hook runs after the requesting call has returned. Listeners are looked up when the task
 * runs, so one set just after the request still hears the answer.
 */
#include "platform/linux/LinuxDeviceServices.h"

#include <algorithm>

#include "platform/linux/LauncherProtocol.h"

namespace krw {

LinuxPermissions::LinuxPermissions(EventLoop& loop, const DeviceProfile& profile)
    : tasks_(loop), profile_(profile), storageGranted_(profile.storageGranted) {}

bool LinuxPermissions::answer(PermissionAnswer answer, std::function<void(PermissionStatus)> deliver) {
  if (answer == PermissionAnswer::RequestFails) return false;
  if (answer == PermissionAnswer::NeverAnswer) return true;
  const auto status = answer == PermissionAnswer::Grant ? PermissionStatus::Authorised : PermissionStatus::Denied;
  tasks_.after(0, [status, deliver = std::move(deliver)] { deliver(status); });
  return true;
}

bool LinuxPermissions::request(const std::string& permission) {
  if (!profile_.permissionsSupported) return false;
  auto it = profile_.permissionAnswers.find(permission);
  return answer(it == profile_.permissionAnswers.end() ? PermissionAnswer::Grant : it->second,
                [this, permission](PermissionStatus status) {
                  if (listener_) listener_({permission, status});
                });
}

bool LinuxPermissions::requestStorage() {
  const auto& answers = profile_.storageAnswers;
  // Answers are used in order and the last one repeats: with two answers, requests 0, 1 and 2 take
  // indexes 0, 1 and 1. The empty list is handled first because size() - 1 would wrap around.
  const auto next = answers.empty() ? PermissionAnswer::Grant : answers[std::min(storageRequests_, answers.size() - 1)];
  ++storageRequests_;
  return answer(next, [this](PermissionStatus status) {
    // Set before the listener runs, so a listener that asks storageGranted() sees the new value. A
    // later denial does not clear it.
    if (status == PermissionStatus::Authorised) storageGranted_ = true;
    if (storageListener_) storageListener_(status);
  });
}

LinuxRestartService::LinuxRestartService(EventLoop& loop, const DeviceProfile& profile, bool underLauncher,
                                         LinuxAppExtension& app)
    : tasks_(loop),
      app_(app),
      available_(underLauncher && profile.restartServiceAvailable),
      canRestartNow_(profile.canRestartNow),
      fails_(profile.restartFails) {}

void LinuxRestartService::restart() {
  if (!available_) return;
  // Without a hook nothing could end the run, so that case reports the same error as a profile
  // that makes restarts fail.
  if (fails_ || !exitHook_) {
    app_.postError(kErrorRestartFailed);
    return;
  }
  tasks_.after(0, [this] { exitHook_(kRestartExitCode); });
}

}  // namespace krw
