#pragma once
#include <functional>
#include <string>
#include <vector>

namespace krw {

// Trace levels of myTrace.
enum TraceLevel : int { kTraceError = 1, kTraceDebug = 2, kTraceInfo = 3 };

// What the host groups, resource locators and messages read from the rest of the player.
// The shell object fills it with getters onto the application's fields; every getter has a
// harmless default so that a partly filled context never calls an empty function.
struct ShellContext {
  std::function<int()> connectViaSSL = [] { return 0; };        // Global_connectViaSSL
  std::function<bool()> isTimeUpdated = [] { return false; };   // the clock is plausible
  std::function<bool()> isOnline = [] { return false; };        // Global_isOnline
  std::function<std::string()> deviceLanguage = [] { return std::string(); };
  std::function<std::vector<std::string>()> preferredLanguages = [] { return std::vector<std::string>(); };
  std::function<void(int level, const std::string& line)> trace = [](int, const std::string&) {};  // myTrace
  std::function<void(const std::string& line)> debugOut = [](const std::string&) {};  // runtime debug console
};

}  // namespace krw
