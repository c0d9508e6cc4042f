#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace krw {

// A crash of an earlier run, recorded by the handler for the next start.
struct CrashReport {
  int64_t timestampMs = 0;  // milliseconds since the Unix epoch
  std::string name;
  std::string reason;
  std::string report;
};

class CrashReports {
 public:
  virtual ~CrashReports() = default;
  virtual bool supported() const = 0;
  virtual std::string version() const = 0;
  // The oldest pending report; purgePending() drops it, so the next one comes forward.
  virtual std::optional<CrashReport> pendingReport() const = 0;
  virtual void purgePending() = 0;
  // From now on an uncaught crash of this process is recorded as a pending report of the next start.
  virtual void installHandler() = 0;
  // The service's own handler for an uncaught exception that the process survives: the exception
  // is recorded as a pending report of the next start too, after the ones already pending.
  virtual void recordUncaught(const std::string& text) = 0;
};

}  // namespace krw
