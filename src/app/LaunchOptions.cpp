#include "app/LaunchOptions.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>

#include "shell/UrlText.h"

namespace krw {

const char* const kLaunchUsage =
    "usage: kerrowan [--storage DIR] [--server HOST:PORT] [--backend sim|headless|gtk]\n"
    "                [--language CODE] [--device-profile FILE] [--telemetry-code CODE]\n";

namespace {

std::string defaultStorage(const std::map<std::string, std::string>& env) {
  const auto get = [&env](const char* name) {
    const auto it = env.find(name);
    return it == env.end() ? std::string() : it->second;
  };
  if (const auto xdg = get("XDG_DATA_HOME"); !xdg.empty() && xdg.front() == '/') return xdg + "/kerrowan";
  if (const auto home = get("HOME"); !home.empty()) return home + "/.local/share/kerrowan";
  return "";
}

bool isLanguageCode(const std::string& code) {
  return !code.empty() && code.size() <= 16 && std::isalpha(static_cast<unsigned char>(code.front())) &&
         std::all_of(code.begin(), code.end(), [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '_'; });
}

bool isServer(const std::string& text) {
  const auto colon = text.rfind(':');
  return colon != std::string::npos && isHostPortText(text) && isPortText(text.substr(colon + 1));
}

std::optional<BackendKind> backendNamed(const std::string& name) {
  if (name == "sim") return BackendKind::Sim;
  if (name == "headless") return BackendKind::Headless;
  if (name == "gtk") return BackendKind::Gtk;
  return std::nullopt;
}

}  // namespace

std::optional<LaunchOptions> parseLaunchOptions(const std::vector<std::string>& args,
                                                const std::map<std::string, std::string>& env,
                                                std::string* error) {
  LaunchOptions o;
  o.args = args;
  // Each option with a value: its check, the message for a bad value, and where it goes.
  using Setter = std::function<bool(const std::string&)>;
  const std::map<std::string, std::pair<Setter, const char*>> valued{
      {"--storage", {[&](const std::string& v) { return !v.empty() && (o.storage = v, true); }, "a folder"}},
      {"--server", {[&](const std::string& v) { return isServer(v) && (o.server = v, true); }, "HOST:PORT"}},
      {"--backend",
       {[&](const std::string& v) {
          const auto kind = backendNamed(v);
          return kind && (o.backend = *kind, true);
        },
        "sim, headless or gtk"}},
      {"--language", {[&](const std::string& v) { return isLanguageCode(v) && (o.language = v, true); }, "a language code such as en or pt-BR"}},
      {"--device-profile", {[&](const std::string& v) { return !v.empty() && (o.deviceProfile = v, true); }, "a file"}},
      {"--telemetry-code", {[&](const std::string& v) { return !v.empty() && (o.telemetryCode = v, true); }, "a text"}},
  };
  const auto fail = [error](const std::string& why) {
    if (error) *error = why;
    return std::optional<LaunchOptions>();
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& name = args[i];
    if (name == "--help" || name == "-h") {
      o.help = true;
      continue;
    }
    const auto option = valued.find(name);
    if (option == valued.end()) return fail("unknown option " + name);
    const auto& [set, wanted] = option->second;
    if (i + 1 >= args.size() || !set(args[i + 1])) return fail(name + " needs " + wanted);
    ++i;
  }
  if (o.storage.empty()) o.storage = defaultStorage(env);
  if (o.storage.empty()) return fail("no storage folder: give --storage DIR or set HOME");
  // Every file operation takes absolute paths only; a relative folder is taken from where we start.
  std::error_code ec;
  o.storage = std::filesystem::absolute(o.storage, ec).lexically_normal().string();
  if (ec) return fail("cannot resolve the storage folder " + o.storage);
  return o;
}

}  // namespace krw
