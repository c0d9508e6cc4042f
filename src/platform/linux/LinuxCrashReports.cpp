#include "platform/linux/LinuxCrashReports.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <sstream>

#include "platform/linux/LinuxFiles.h"

namespace krw {
namespace {

struct FatalSignal {
  int number;
  const char* name;
  const char* reason;
};

constexpr FatalSignal kFatalSignals[] = {
    {SIGSEGV, "SIGSEGV", "Segmentation fault"},      {SIGBUS, "SIGBUS", "Bus error"},
    {SIGFPE, "SIGFPE", "Floating-point exception"}, {SIGILL, "SIGILL", "Illegal instruction"},
    {SIGABRT, "SIGABRT", "Aborted"},
};

// Everything the handler touches is prepared at installation: it may only make system calls.
char gRecordPath[PATH_MAX];
char gTempPath[PATH_MAX];
alignas(16) char gAltStack[64 * 1024];

// Async-signal-safe text output into a fixed buffer.
struct SignalText {
  char buffer[512];
  size_t used = 0;
  void add(const char* text) {
    while (*text && used < sizeof(buffer)) buffer[used++] = *text++;
  }
  void addNumber(unsigned long long value, unsigned base = 10) {
    char digits[32];
    int n = 0;
    do {
      digits[n++] = "0123456789abcdef"[value % base];
      value /= base;
    } while (value && n < 32);
    while (n > 0 && used < sizeof(buffer)) buffer[used++] = digits[--n];
  }
  void flush(int fd) {
    size_t done = 0;
    while (done < used) {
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

void writeRecord(int fd, const FatalSignal& sig, const siginfo_t* info) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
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
  if (path.size() + 1 > PATH_MAX) return false;
  std::memcpy(out, path.c_str(), path.size() + 1);
  return true;
}

bool readField(std::istringstream& in, const char* key, std::string& value) {
  std::string line;
  if (!std::getline(in, line)) return false;
  const std::string prefix = std::string(key) + " ";
  if (line.rfind(prefix, 0) != 0) return false;
  value = line.substr(prefix.size());
  return true;
}

}  // namespace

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
  if (const auto text = readTextFile(path_)) pending_ = parseCrashRecord(*text);
}

void LinuxCrashReports::purgePending() {
  removeFile(path_);
  pending_.reset();
}

void LinuxCrashReports::installHandler() {
  if (!supported_) return;
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), ec);
  if (!copyPath(gRecordPath, path_) || !copyPath(gTempPath, path_ + ".tmp")) return;
  // The first backtrace() loads its unwinder, which allocates: do it now, not in the handler.
  void* frame[1];
  backtrace(frame, 1);
  // A stack overflow leaves no stack to run the handler on.
  stack_t stack{};
  stack.ss_sp = gAltStack;
  stack.ss_size = sizeof(gAltStack);
  sigaltstack(&stack, nullptr);
  struct sigaction action{};
  action.sa_sigaction = onFatalSignal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (const auto& s : kFatalSignals) sigaction(s.number, &action, nullptr);
}

}  // namespace krw
