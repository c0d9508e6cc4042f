#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/device/AppExtension.h"
#include "platform/device/CrashReports.h"

namespace krw {

// How the user (or the system) answers a permission request.
enum class PermissionAnswer {
  Grant,
  Deny,
  NeverAnswer,   // the dialog stays open
  RequestFails,  // the request cannot be made
};

// How the system screen of the auto-start permission ends.
enum class AutoStartAnswer {
  Grant,
  Deny,
  NeverAnswer,       // the user stays in the screen
  NoSettingsScreen,  // the system has no such screen: an error event follows
  RequestFails,      // the screen cannot be opened and nothing follows
};

// The device the player runs on, as the Android-facing services see it. Read from a small
// JSON file (--device-profile FILE); every key is optional and keeps the default below,
// a current Android version on a generic device with every permission and service present.
struct DeviceProfile {
  std::optional<DeviceRecord> device = DeviceRecord{"14", 34, "Generic", "Generic Android TV", "generic", "generic_tv"};
  LaunchReason launchReason = LaunchReason::User;
  DisplayMetrics display{1920, 1080, 1, 160, 160};
  std::string language = "en";
  std::vector<std::string> preferredLanguages{"en-US"};
  TimeZoneFacts timeZone{"UTC", true, true};
  SystemFacts system{"Linux", "x86", true, ""};
  bool networkInfoSupported = true;
  std::vector<NetworkInterfaceInfo> network{{"eth0", "02:00:00:00:00:01", true}};

  bool alarmsAvailable = true;
  bool exactAlarmsAllowed = true;

  bool permissionsSupported = true;
  std::map<std::string, PermissionAnswer> permissionAnswers;  // a permission not listed is granted
  bool storageGranted = true;
  std::vector<PermissionAnswer> storageAnswers{PermissionAnswer::Grant};  // one per request; the last repeats
  bool autoStartGranted = true;
  AutoStartAnswer autoStartAnswer = AutoStartAnswer::Grant;

  bool appStateServiceSupported = true;
  bool restartServiceAvailable = true;
  bool canRestartNow = true;
  bool restartFails = false;

  bool crashReportsSupported = true;
  std::string crashReportsVersion = "1.0";
  std::optional<CrashReport> pendingCrash;

  bool nativeMediaPlayerSupported = true;

  std::string applicationVersion = "1.0.0";
  std::string applicationId = "com.kerrowan.player";
  std::string runtimeVersion = "1.0";
  bool packageInfoSupported = true;
  std::string installerPackageName;
};

// nullopt and a message in *error when the text is not a valid profile; nothing is half-applied.
// Keys left out keep the values of base (a real backend passes the facts of its machine).
std::optional<DeviceProfile> parseDeviceProfile(const std::string& json, std::string* error = nullptr,
                                                const DeviceProfile& base = {});
std::optional<DeviceProfile> loadDeviceProfile(const std::string& path, std::string* error = nullptr,
                                               const DeviceProfile& base = {});

}  // namespace krw
