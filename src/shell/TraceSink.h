#pragma once
#include <functional>
#include <string>

#include "shell/TraceText.h"

namespace krw {

// Trace levels of myTrace.
enum TraceLevel : int { kTraceError = 1, kTraceDebug = 2, kTraceInfo = 3 };

// myTrace as the parts below the shell see it. The values are turned into text only once the
// level is known to be written, so a line that goes nowhere costs one test.
struct TraceSink {
  std::function<bool(int level)> wanted = [](int) { return false; };
  std::function<void(int level, const std::string& values)> write = [](int, const std::string&) {};

  template <class... V>
  void operator()(int level, const V&... values) const {
    if (wanted(level)) write(level, traceValues(values...));
  }
};

}  // namespace krw
