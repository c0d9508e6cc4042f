#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/device/AppExtension.h"
#include "platform/device/DeviceProfile.h"

namespace krw {

// Where the device services of this machine keep and find things, and what the launcher told
// this run. linuxDeviceSetup() reads it from the process; tests fill it in themselves.
struct LinuxDeviceSetup {
  std::string storageBase;                // the player's storage folder: alarms and crash records below it
  std::vector<std::string> startCommand;  // what the start-on-boot entry runs
  std::string autostartPath;              // the XDG autostart entry; "" when there is no place for one
  std::string systemRoot = "/";           // where /etc, /run and /sys are read
  std::optional<std::string> tz;          // the TZ variable
  bool underLauncher = false;             // started by kerrowan-launcher
  LaunchReason launchReason = LaunchReason::User;
  double networkPollSeconds = 5;
  std::string audioSink;     // where video sound goes: a GStreamer element description, "" for the default
  bool silentSound = false;  // no sound output here, so audioSink is a silent one
};

// From this process's environment. playerArgs are this run's arguments (without the program);
// the start-on-boot entry runs the launcher (KRW_LAUNCHER_PATH, else kerrowan-launcher next to
// this program) in boot mode with this program and these arguments.
LinuxDeviceSetup linuxDeviceSetup(const std::string& storageBase, const std::vector<std::string>& playerArgs);

// "user", "boot", "alarm", "restart"; anything else (or nothing) is a start by hand.
LaunchReason launchReasonNamed(const char* name);

// The defaults of a device profile on this machine: the default profile with the manufacturer
// and model of the machine, its kernel, processor and user, the launch reason of the setup and
// this build's package facts. A profile file is read over it (parseDeviceProfile's base).
DeviceProfile machineDeviceProfile(const LinuxDeviceSetup& setup);

}  // namespace krw
