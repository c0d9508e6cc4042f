#pragma once
#include <string>
#include <vector>

namespace krw {

// Start on boot as an XDG autostart entry: the desktop session runs its command at log-in.

// $XDG_CONFIG_HOME/autostart/kerrowan.desktop, ~/.config/autostart/... without it (a relative
// XDG_CONFIG_HOME is ignored, as the XDG rules say); "" when neither is known.
std::string autostartEntryPath(const char* xdgConfigHome, const char* home);
// The text of the entry that runs command (program and arguments, each kept whole).
std::string autostartEntryText(const std::vector<std::string>& command);
bool installAutostartEntry(const std::string& path, const std::vector<std::string>& command);
bool removeAutostartEntry(const std::string& path);

}  // namespace krw
