/*
 * Keeps crash records on disk and hands them over one at a time in a later run. A fatal signal is
 * written by a handler that uses only static buffers, to a single record path; uncaught exceptions
 * go to numbered files beside it. Both share one text form: three header lines, a blank line, then
 * the report body, which parseCrashRecord reads back. The constructor loads what earlier runs
 * left, and the caller alternates pendingReport and purgePending until the queue is empty.
 */
#include "platform/linux/LinuxCrashReports.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <vector>

#include "platform/linux/LinuxFiles.h"

namespace krw {
namespace {

// Appended to the record path, as in pending.txt.exception-000001. The writer and both folder
// scans build on it, so the names they use stay in agreement.
constexpr const char* kExceptionSuffix = ".exception-";

struct FatalSignal {
  int number;
  const char* name;
  const char* reason;
};

// Both the handler's lookup and its installation go through this table, so a signal added here is
// caught and named at once.
constexpr FatalSignal kFatalSignals[] = {
    {SIGSEGV, "SIGSEGV", "Segmentation fault"},
    {SIGBUS, "SIGBUS", "Bus error"},
    {SIGFPE, "SIGFPE", "Floating-point exception"},
    {SIGILL, "SIGILL", "Illegal instruction"},
    {SIGABRT, "SIGABRT", "Aborted"},
};

// Everything the handler touches is prepared at installation: it may only make system calls.
char gRecordPath[PATH_MAX];
// The record is written here and then renamed, so a record cut short never appears under the path
// the next run reads.
char gTempPath[PATH_MAX];
alignas(16) char gAltStack[64 * 1024];

// Async-signal-safe text output into a fixed buffer.
struct SignalText {
  char buffer[512];
  size_t used = 0;
  // Text that does not fit in the buffer is dropped rather than written past its end.
  void add(const char* text) {
    while (*text && used < sizeof(buffer)) buffer[used++] = *text++;
  }
  void addNumber(unsigned long long value, unsigned base = 10) {
    char digits[32];
    int n = 0;
    // Digits come out lowest first and are then copied backwards: 305 is stored as 5, 0, 3 and
    // written as 305. The loop runs at least once, so 0 gives one digit. The digit table limits
    // the base to 16.
    do {
      digits[n++] = "0123456789abcdef"[value % base];
      value /= base;
    } while (value && n < 32);
    while (n > 0 && used < sizeof(buffer)) buffer[used++] = digits[--n];
  }
  void flush(int fd) {
    size_t done = 0;
    while (done < used) {
      // A write may take only part of the text, so the loop goes on from where it stopped; an
      // error gives up the rest.
      const ssize_t n = ::write(fd, buffer + done, used - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    used = 0;
  }
};

const FatalSignal* fatalSignal(int number) {
  for (const auto& s : kFatalSignals)
    if (s.number == number) return &s;
  return nullptr;
}

// The first three lines and the blank line after the reason must match what parseCrashRecord
// expects, in that order.
void writeRecord(int fd, const FatalSignal& sig, const siginfo_t* info) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // Seconds and nanoseconds become milliseconds: 12 s and 345678901 ns give 12345.
  const unsigned long long ms =
      static_cast<unsigned long long>(now.tv_sec) * 1000ULL + static_cast<unsigned long long>(now.tv_nsec / 1000000);
  SignalText out;
  out.add("timestampMs ");
  out.addNumber(ms);
  out.add("\nname ");
  out.add(sig.name);
  out.add("\nreason ");
  out.add(sig.reason);
  out.add("\n\nsignal ");
  out.addNumber(static_cast<unsigned>(sig.number));
  out.add(" (");
  out.add(sig.name);
  out.add("), code ");
  out.addNumber(static_cast<unsigned>(info ? info->si_code : 0));
  out.add(", address 0x");
  out.addNumber(reinterpret_cast<uintptr_t>(info ? info->si_addr : nullptr), 16);
  out.add("\ntime ");
  out.addNumber(ms);
  out.add(" ms since the epoch\nbacktrace:\n");
  // The backtrace goes straight to the descriptor, so the buffered text must be out first to stand
  // above it.
  out.flush(fd);
  void* frames[64];
  const int depth = backtrace(frames, 64);
  backtrace_symbols_fd(frames, depth, fd);
}

void onFatalSignal(int number, siginfo_t* info, void*) {
  if (const FatalSignal* sig = fatalSignal(number)) {
    const int fd = ::open(gTempPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
      writeRecord(fd, *sig, info);
      ::close(fd);
      ::rename(gTempPath, gRecordPath);
    }
  }
  // SA_RESETHAND put the default action back: raise it, so the process ends as it would have.
  ::raise(number);
}

bool copyPath(char* out, const std::string& path) {
  // The extra one is the terminating zero. A path that does not fit is refused, not cut.
  if (path.size() + 1 > PATH_MAX) return false;
  std::memcpy(out, path.c_str(), path.size() + 1);
  return true;
}

// Consumes one line even when it does not match, so fields can only be read in their written
// order.
bool readField(std::istringstream& in, const char* key, std::string& value) {
  std::string line;
  if (!std::getline(in, line)) return false;
  const std::string prefix = std::string(key) + " ";
  if (line.rfind(prefix, 0) != 0) return false;
  value = line.substr(prefix.size());
  return true;
}

}  // namespace

// Returns nothing unless the header is complete and the stamp is wholly a number: "12345" passes,
// "12345x" does not. Everything after the blank line becomes the body unchanged, further blank
// lines included.
std::optional<CrashReport> parseCrashRecord(const std::string& text) {
  std::istringstream in(text);
  std::string stamp, blank;
  CrashReport report;
  if (!readField(in, "timestampMs", stamp) || !readField(in, "name", report.name) ||
      !readField(in, "reason", report.reason) || !std::getline(in, blank) || !blank.empty())
    return std::nullopt;
  char* end = nullptr;
  report.timestampMs = std::strtoll(stamp.c_str(), &end, 10);
  if (stamp.empty() || *end != '\0') return std::nullopt;
  std::ostringstream rest;
  rest << in.rdbuf();
  report.report = rest.str();
  return report;
}

LinuxCrashReports::LinuxCrashReports(std::string recordPath, bool supported, std::string version)
    : path_(std::move(recordPath)), supported_(supported), version_(std::move(version)) {
  std::vector<std::string> paths{path_};
  const std::filesystem::path folder = std::filesystem::path(path_).parent_path();
  const std::string prefix = std::filesystem::path(path_).filename().string() + kExceptionSuffix;
  std::vector<std::string> exceptions;
  std::error_code ec;
  // A missing folder sets the error code and the loop does not run, leaving only the main record
  // path to try.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind(prefix, 0) != 0) continue;
    if (name.ends_with(".tmp")) {  // a write that never finished
      removeFile(it->path().string());
      continue;
    }
    exceptions.push_back(it->path().string());
  }
  // Directory order is unspecified; the zero-padded numbers make name order the order of writing.
  // The signal record stays ahead of them all.
  std::sort(exceptions.begin(), exceptions.end());
  paths.insert(paths.end(), exceptions.begin(), exceptions.end());
  for (const auto& path : paths) {
    const auto text = readTextFile(path);
    if (const auto report = text ? parseCrashRecord(*text) : std::nullopt) {
      pending_.push_back({path, *report});
    } else if (text) {
      removeFile(path);  // not a record: nothing to hand over
    }
  }
}

// Only looks at the front record: the same one comes back until purgePending removes it.
std::optional<CrashReport> LinuxCrashReports::pendingReport() const {
  if (!supported_ || pending_.empty()) return std::nullopt;
  return pending_.front().report;
}

// Deletes the file along with the queue entry, so the report does not return in the next run. With
// nothing queued, the main record path is still cleared.
void LinuxCrashReports::purgePending() {
  if (pending_.empty()) {
    removeFile(path_);
    return;
  }
  removeFile(pending_.front().path);
  pending_.pop_front();
}

void LinuxCrashReports::recordUncaught(const std::string& text) {
  if (!supported_) return;
  const int64_t now =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  // The reason is the first line only, since a line break in it would spoil the header; text
  // without a break is used whole. The new record is not queued here: the next construction finds
  // it.
  recordPendingReport(path_, {now, "UncaughtException", text.substr(0, text.find('\n')), text + "\n"});
}

bool recordPendingReport(const std::string& recordPath, const CrashReport& report) {
  const std::filesystem::path folder = std::filesystem::path(recordPath).parent_path();
  const std::string prefix = std::filesystem::path(recordPath).filename().string() + kExceptionSuffix;
  int next = 1;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // One above the highest number present: with 000002 and 000007 in the folder the next is
    // 000008, and with none it is 000001. Gaps are not refilled, which keeps the order.
    if (name.rfind(prefix, 0) == 0) next = std::max(next, std::atoi(name.c_str() + prefix.size()) + 1);
  }
  char number[16];
  std::snprintf(number, sizeof number, "%06d", next);
  const std::string record = "timestampMs " + std::to_string(report.timestampMs) + "\nname " + report.name +
                             "\nreason " + report.reason + "\n\n" + report.report;
  return writeFileAtomic(recordPath + kExceptionSuffix + number, record);
}

void LinuxCrashReports::installHandler() {
  if (!supported_) return;
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), ec);
  // Both paths must fit before any signal is redirected; otherwise the default actions stay.
  if (!copyPath(gRecordPath, path_) || !copyPath(gTempPath, path_ + ".tmp")) return;
  // The first backtrace() loads its unwinder, which allocates: do it now, not in the handler.
  void* frame[1];
  backtrace(frame, 1);
  // A stack overflow leaves no stack to run the handler on.
  stack_t stack{};
  stack.ss_sp = gAltStack;
  stack.ss_size = sizeof(gAltStack);
  // The alternate stack applies to the calling thread only, and SA_ONSTACK below is what makes the
  // handler use it.
  sigaltstack(&stack, nullptr);
  struct sigaction action {};
  action.sa_sigaction = onFatalSignal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (const auto& s : kFatalSignals) sigaction(s.number, &action, nullptr);
}

}  // namespace krw
