#pragma once
#include <functional>
#include <string>
#include <vector>

#include "shell/TraceSink.h"

namespace krw {

// What the host groups, resource locators and messages read from the rest of the player.
// The shell object fills it with getters onto the application's fields; every getter has a
// harmless default so that a partly filled context never calls an empty function.
struct ShellContext {
  std::function<int()> connectViaSSL = [] { return 0; };       // Global_connectViaSSL
  std::function<bool()> isTimeUpdated = [] { return false; };  // the clock is plausible
  std::function<bool()> isOnline = [] { return false; };       // Global_isOnline
  std::function<std::string()> deviceLanguage = [] { return std::string(); };
  std::function<std::vector<std::string>()> preferredLanguages = [] { return std::vector<std::string>(); };
  TraceSink trace = {};                                                               // myTrace
  std::function<void(const std::string& line)> debugOut = [](const std::string&) {};  // runtime debug console
  // A text that must never reach a trace line or a log (a locator's password).
  std::function<void(const std::string& secret)> keepSecret = [](const std::string&) {};
};

}  // namespace krw
