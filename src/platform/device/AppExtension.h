#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace krw {

// Why the platform started this run.
enum class LaunchReason {
  User,     // started by hand
  Boot,     // started by the system at boot
  Alarm,    // started by one of the player's system alarms
  Restart,  // relaunched by the restart service or the application-state service
};

// The system launched the player by itself (at boot or by an alarm).
inline bool launchedBySystem(LaunchReason r) { return r == LaunchReason::Boot || r == LaunchReason::Alarm; }

// The device record of the application extension. Absent (std::nullopt) outside Android-like devices;
// an absent record fails every Android version test.
struct DeviceRecord {
  std::string osVersion;  // dotted text as the system gives it: "14", "8.1.0"
  int sdkLevel = 0;
  std::string manufacturer;
  std::string model;
  std::string brand;
  std::string product;
};

struct DisplayMetrics {
  int widthPx = 0;  // 0: unknown, the caller falls back to the stage size
  int heightPx = 0;
  double density = 1;
  double dpiX = 0;
  double dpiY = 0;
};

enum class AppStateType { Activate, Deactivate, Foreground, Background };
// LOCK and HOME travel only as the code of a BACKGROUND or DEACTIVATE event.
enum class AppStateCode { None, Lock, Home };

struct AppStateEvent {
  AppStateType type = AppStateType::Activate;
  AppStateCode code = AppStateCode::None;
};

struct TimeZoneFacts {
  std::string id;  // "" when the system gives none
  bool autoTime = false;
  bool autoZone = false;
};

// One system alarm. It launches the application when it falls due and the player is not running.
struct AlarmRequest {
  int id = 0;
  int64_t wallMs = 0;  // when, in milliseconds since the Unix epoch
  std::string data;    // handed back by the alarm event
  bool exact = false;
  bool allowWhileIdle = false;
};

struct AlarmEvent {
  int id = 0;
  std::string data;
};

struct NetworkInterfaceInfo {
  std::string name;             // display name
  std::string hardwareAddress;  // "" when the interface has none
  bool active = false;
};

struct SystemFacts {
  std::string osDescription;    // the runtime's operating-system text
  std::string cpuArchitecture;  // "x86", "ARM", ...
  bool supports64Bit = false;
  std::string userName;  // "" on Android
};

// Error texts of the application extension that the player tells apart by their content.
// Every backend reports these cases with these texts.
inline constexpr const char* kErrorNoOverlaySettingsScreen =
    "android.content.ActivityNotFoundException: No Activity found to handle Intent "
    "{ act=android.settings.action.MANAGE_OVERLAY_PERMISSION }";
inline constexpr const char* kErrorRestartFailed =
    "java.lang.NullPointerException: Attempt to invoke virtual method "
    "'android.content.Context android.content.Context.getApplicationContext()' on a null object reference";

// The application native extension: launch reason, device facts, display, application state,
// the auto-start permission, start on boot, time zone, system alarms and error events.
// Events arrive as tasks on the event loop, never inside the call that caused them.
// A listener set to nullptr is removed.
class AppExtension {
 public:
  virtual ~AppExtension() = default;

  virtual LaunchReason launchReason() const = 0;
  virtual std::optional<DeviceRecord> deviceRecord() const = 0;
  virtual SystemFacts systemFacts() const = 0;
  virtual DisplayMetrics displayMetrics() const = 0;
  virtual std::string language() const = 0;                         // device language code: "en", "pt-BR"
  virtual std::vector<std::string> preferredLanguages() const = 0;  // ordered, may be empty

  virtual void setImmersiveMode(bool on, bool layoutInCutouts) = 0;
  virtual void setKeepAwake(bool on) = 0;  // off: the system's normal idle mode, the screen may sleep

  virtual void setStateListener(std::function<void(const AppStateEvent&)> listener) = 0;
  virtual void setErrorListener(std::function<void(const std::string& text)> listener) = 0;

  // The permission to draw over other apps, which lets the player start by itself.
  virtual bool hasAutoStartPermission() const = 0;
  // Opens the system screen where the user grants it. The user's answer shows as the player
  // coming back to the front (FOREGROUND, ACTIVATE); re-read hasAutoStartPermission() then.
  // Without such a screen an error event with kErrorNoOverlaySettingsScreen follows.
  // false: the request could not be made at all, and no event follows.
  virtual bool requestAutoStartPermission() = 0;
  virtual void setStartOnBoot(bool on) = 0;

  virtual TimeZoneFacts timeZone() const = 0;

  virtual bool alarmsAvailable() const = 0;
  virtual bool exactAlarmsAllowed() const = 0;
  virtual void setAlarmListener(std::function<void(const AlarmEvent&)> listener) = 0;
  virtual void registerForAlarms() = 0;                  // alarm events reach the listener from now on
  virtual void setAlarm(const AlarmRequest& alarm) = 0;  // replaces an alarm with the same id
  virtual void cancelAlarm(int id) = 0;
  virtual void cancelAllAlarms() = 0;

  virtual bool networkInfoSupported() const = 0;
  virtual std::vector<NetworkInterfaceInfo> networkInterfaces() const = 0;
  virtual void setNetworkChangeListener(std::function<void()> listener) = 0;

  // This run is up: its first item plays. Whoever judges a newly installed version (the Linux
  // launcher) holds only a crash, or an end before this report, against it. false when the
  // report could not be made.
  virtual bool reportStarted() = 0;
};

}  // namespace krw
