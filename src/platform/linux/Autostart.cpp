/*
 * Builds the desktop entry that starts a command at login, and writes or removes it at a path the
 * caller passes in. That path comes from autostartEntryPath, whose empty result makes both
 * installing and removing return false.
 */
#include "platform/linux/Autostart.h"

#include "platform/linux/LinuxFiles.h"

namespace krw {
namespace {

// One argument of the Exec key: quoted, with the characters the desktop-entry rules reserve
// inside quotes escaped, "%" doubled (field codes), then the escapes of a string value.
std::string execArgument(const std::string& arg) {
  std::string quoted = "\"";
  for (char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  // This pass has to come second, because it must also double the backslashes added above: "$"
  // becomes "\$" and then "\\$", and one backslash ends up as four.
  std::string value;
  for (char c : quoted) {
    if (c == '\\')
      value += "\\\\";
    else if (c == '\n')
      value += "\\n";
    else if (c == '\t')
      value += "\\t";
    else if (c == '\r')
      value += "\\r";
    else
      value += c;
  }
  return value;
}

}  // namespace

std::string autostartEntryPath(const char* xdgConfigHome, const char* home) {
  std::string config;
  // A relative XDG_CONFIG_HOME is ignored as if it were unset, and the home folder is used
  // instead.
  if (xdgConfigHome && xdgConfigHome[0] == '/')
    config = xdgConfigHome;
  else if (home && home[0])
    config = std::string(home) + "/.config";
  else
    return "";
  return config + "/autostart/kerrowan.desktop";
}

std::string autostartEntryText(const std::vector<std::string>& command) {
  std::string exec;
  // Every argument is quoted, even a plain one, so a space within an argument does not split it.
  for (const auto& arg : command) exec += (exec.empty() ? "" : " ") + execArgument(arg);
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Kerrowan player\n"
         "Exec=" +
         exec +
         "\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

bool installAutostartEntry(const std::string& path, const std::vector<std::string>& command) {
  return !path.empty() && !command.empty() && writeFileAtomic(path, autostartEntryText(command));
}

bool removeAutostartEntry(const std::string& path) { return !path.empty() && removeFile(path); }

}  // namespace krw
