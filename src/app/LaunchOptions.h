#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace krw {

enum class BackendKind { Sim, Headless, Gtk };

// How the player executable was started.
struct LaunchOptions {
  std::string storage;                // the folder below which the storage root is chosen
  std::optional<std::string> server;  // "HOST:PORT": every host group points at it
  BackendKind backend = BackendKind::Gtk;
  std::optional<std::string> language;       // the device language the player sees
  std::optional<std::string> deviceProfile;  // file with the device record and Android facts
  std::optional<std::string> telemetryCode;  // content of the telemetry switch file
  int traceLevel = 1;                        // trace lines up to this level go to standard error
  bool help = false;
  std::vector<std::string> args;  // as given, for the start-on-boot entry
};

// Reads the arguments after the program name; env gives XDG_DATA_HOME and HOME for the default
// storage folder. Nothing and a message in *error for an unknown option or a bad value.
std::optional<LaunchOptions> parseLaunchOptions(const std::vector<std::string>& args,
                                                const std::map<std::string, std::string>& env, std::string* error);

extern const char* const kLaunchUsage;

}  // namespace krw
