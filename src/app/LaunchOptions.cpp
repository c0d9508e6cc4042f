/*
 * Reads the command line into one options record, in a single pass from left to right. A table
 * gives each option that takes a value its check, its target and the words for its error message,
 * and the first bad argument ends the parse with nothing returned. The storage folder is settled
 * last, since the environment matters only when no option named one, and it leaves here as an
 * absolute path.
 */
#include "app/LaunchOptions.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>

#include "shell/TraceSink.h"
#include "shell/UrlText.h"

namespace krw {

// The parser does not read this text, so an option added to the table below has to be described
// here as well.
const char* const kLaunchUsage =
    "usage: kerrowan [--storage DIR] [--server HOST:PORT] [--backend sim|headless|gtk]\n"
    "                [--language CODE] [--device-profile FILE] [--telemetry-code CODE]\n"
    "                [--trace error|debug|info] [--help]\n"
    "Plays the playlist of the content server this screen is paired with, full screen.\n"
    "  --storage DIR          where the player keeps its configuration, cached playlists and media\n"
    "                         (default: $XDG_DATA_HOME/kerrowan, else ~/.local/share/kerrowan)\n"
    "  --server HOST:PORT     one content server for every request (default: the built-in hosts\n"
    "                         of each service)\n"
    "  --backend KIND         gtk: a full-screen window (default); headless: real network and\n"
    "                         files without a screen; sim: simulated time and network\n"
    "  --language CODE        the device language the player sees, such as en or pt-BR\n"
    "                         (default: the system's)\n"
    "  --device-profile FILE  a JSON device record and Android facts to play that device\n"
    "  --telemetry-code CODE  the content the telemetry switch file must hold (default: the\n"
    "                         built-in code)\n"
    "  --trace LEVEL          what reaches standard error: error (default: errors and warnings\n"
    "                         only), debug (and the debug lines) or info (every trace line)\n"
    "  --help                 this text\n"
    "Exit status: 0 after a normal end, 1 when the player cannot start (an unusable storage\n"
    "folder or one another player is using, a bad device profile, no display), 2 for bad options.\n";

namespace {

std::string defaultStorage(const std::map<std::string, std::string>& env) {
  const auto get = [&env](const char* name) {
    const auto it = env.find(name);
    return it == env.end() ? std::string() : it->second;
  };
  // A relative XDG_DATA_HOME is ignored, as the XDG rules ask: "/data" gives "/data/kerrowan",
  // while "data" falls through to HOME.
  if (const auto xdg = get("XDG_DATA_HOME"); !xdg.empty() && xdg.front() == '/') return xdg + "/kerrowan";
  if (const auto home = get("HOME"); !home.empty()) return home + "/.local/share/kerrowan";
  // Empty means that no default exists, which the parser turns into an error.
  return "";
}

// Checks the form only, not whether such a language exists: 1 to 16 characters, a letter first,
// then letters, digits, '-' or '_'. "pt-BR" passes and "1en" does not. The casts to unsigned char
// matter because the ctype functions are undefined for negative values.
bool isLanguageCode(const std::string& code) {
  return !code.empty() && code.size() <= 16 && std::isalpha(static_cast<unsigned char>(code.front())) &&
         std::all_of(code.begin(), code.end(), [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '_'; });
}

bool isServer(const std::string& text) {
  // The port is what follows the last colon, and it is required: a bare host name has no colon and
  // is refused before substr is reached.
  const auto colon = text.rfind(':');
  return colon != std::string::npos && isHostPortText(text) && isPortText(text.substr(colon + 1));
}

std::optional<int> traceLevelNamed(const std::string& name) {
  if (name == "error") return kTraceError;
  if (name == "debug") return kTraceDebug;
  if (name == "info") return kTraceInfo;
  return std::nullopt;
}

std::optional<BackendKind> backendNamed(const std::string& name) {
  if (name == "sim") return BackendKind::Sim;
  if (name == "headless") return BackendKind::Headless;
  if (name == "gtk") return BackendKind::Gtk;
  return std::nullopt;
}

}  // namespace

std::optional<LaunchOptions> parseLaunchOptions(const std::vector<std::string>& args,
                                                const std::map<std::string, std::string>& env, std::string* error) {
  LaunchOptions o;
  // Kept whole before parsing, because the start-on-boot entry needs the arguments as they were
  // typed.
  o.args = args;
  // Each option with a value: its check, the message for a bad value, and where it goes.
  using Setter = std::function<bool(const std::string&)>;
  // A setter stores the value only once its check has passed; the comma expression then yields
  // true. The setters hold references to the record above, so the table must not outlive this
  // call. An option given twice keeps its last value.
  const std::map<std::string, std::pair<Setter, const char*>> valued{
      {"--storage", {[&](const std::string& v) { return !v.empty() && (o.storage = v, true); }, "a folder"}},
      {"--server", {[&](const std::string& v) { return isServer(v) && (o.server = v, true); }, "HOST:PORT"}},
      {"--backend",
       {[&](const std::string& v) {
          const auto kind = backendNamed(v);
          // This tests whether a kind was found, not its value, so Sim, whose value is 0, is
          // accepted too.
          return kind && (o.backend = *kind, true);
        },
        "sim, headless or gtk"}},
      {"--language",
       {[&](const std::string& v) { return isLanguageCode(v) && (o.language = v, true); },
        "a language code such as en or pt-BR"}},
      {"--device-profile", {[&](const std::string& v) { return !v.empty() && (o.deviceProfile = v, true); }, "a file"}},
      {"--telemetry-code", {[&](const std::string& v) { return !v.empty() && (o.telemetryCode = v, true); }, "a text"}},
      {"--trace",
       {[&](const std::string& v) {
          const auto level = traceLevelNamed(v);
          return level && (o.traceLevel = *level, true);
        },
        "error, debug or info"}},
  };
  const auto fail = [error](const std::string& why) {
    if (error) *error = why;
    return std::optional<LaunchOptions>();
  };
  // The loop moves one step for a plain flag and two for an option with a value, by the extra
  // increment at its end.
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& name = args[i];
    if (name == "--help" || name == "-h") {
      // Reading goes on after the help flag, so a bad option later in the line still gives an
      // error and not the help text.
      o.help = true;
      continue;
    }
    const auto option = valued.find(name);
    if (option == valued.end()) return fail("unknown option " + name);
    const auto& [set, wanted] = option->second;
    // The bounds test comes first, so an option at the end of the line fails without reading past
    // the list. "--trace loud" gives "--trace needs error, debug or info".
    if (i + 1 >= args.size() || !set(args[i + 1])) return fail(name + " needs " + wanted);
    ++i;
  }
  if (o.storage.empty()) o.storage = defaultStorage(env);
  if (o.storage.empty()) return fail("no storage folder: give --storage DIR or set HOME");
  // Every file operation takes absolute paths only; a relative folder is taken from where we start.
  std::error_code ec;
  // Started from /home/a, "../data/./x" becomes "/home/data/x". The dots are resolved in the text
  // alone, without following links on the disk.
  o.storage = std::filesystem::absolute(o.storage, ec).lexically_normal().string();
  if (ec) return fail("cannot resolve the storage folder " + o.storage);
  return o;
}

}  // namespace krw
