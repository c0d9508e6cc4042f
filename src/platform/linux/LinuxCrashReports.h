#pragma once
#include <deque>
#include <optional>
#include <string>

#include "platform/device/CrashReports.h"

namespace krw {

// Crash records of fatal signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT). The handler writes
// the record to a file and lets the signal end the process as it would have; the next start
// reads that file as its pending report. An uncaught exception that the process survives is
// recorded the same way, one file each beside it (record path + ".exception-NNNNNN"), so none is
// lost; the next start hands over the crash first, then the exceptions in order. A record file:
//   timestampMs <decimal>
//   name <signal name>
//   reason <signal description>
//   <empty line>
//   <report text: signal, code, address, time and backtrace>
class LinuxCrashReports : public CrashReports {
 public:
  LinuxCrashReports(std::string recordPath, bool supported, std::string version);

  bool supported() const override { return supported_; }
  std::string version() const override { return version_; }
  std::optional<CrashReport> pendingReport() const override;
  void purgePending() override;
  // Process-wide: the last installation decides where a crash is recorded.
  void installHandler() override;
  void recordUncaught(const std::string& text) override;

 private:
  struct Pending {
    std::string path;
    CrashReport report;
  };
  std::string path_;
  bool supported_;
  std::string version_;
  std::deque<Pending> pending_;
};

// Adds a report for the next start beside the record path, after those already pending, as a
// process other than the player can (the launcher, reporting a version it gave up on).
bool recordPendingReport(const std::string& recordPath, const CrashReport& report);

// The record file's text as a report; nothing when it is not one.
std::optional<CrashReport> parseCrashRecord(const std::string& text);

}  // namespace krw
