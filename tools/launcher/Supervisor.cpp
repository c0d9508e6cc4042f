/*
 * Runs the player as a child process and decides after each end whether, when and why to start it
 * again. run() is the loop: spawn starts the player, waitPlayer blocks until it ends, and then the
 * stop flag, the storage lock, the version trial, the restart exit code and the alarms are
 * consulted in that order. The alarms file is read afresh each time, since the player changes it
 * while it runs. Signals are fetched with sigtimedwait instead of handlers, which requires that
 * the watched ones are blocked before run() is called.
 */
#include "Supervisor.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "ExecArguments.h"
#include "platform/fs/StorageLock.h"
#include "platform/linux/LauncherProtocol.h"
#include "platform/linux/LinuxCrashReports.h"
#include "platform/linux/LinuxFiles.h"

extern char** environ;

namespace krw {
namespace {

constexpr int kStopGraceSeconds = 5;
constexpr int64_t kAlarmRecheckMs = 1000;
constexpr int kTrialFailures = 2;  // early ends of a new version before it is given up

const char* reasonName(LaunchReason reason) {
  switch (reason) {
    case LaunchReason::Boot: return "boot";
    case LaunchReason::Alarm: return "alarm";
    case LaunchReason::Restart: return "restart";
    case LaunchReason::User: break;
  }
  return "user";
}

int64_t wallNowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

int64_t steadyNowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Splits milliseconds into whole seconds and nanoseconds: 1500 becomes 1 s and 500000000 ns.
timespec span(int64_t ms) { return {static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L}; }

bool isStopSignal(int sig) { return sig == SIGTERM || sig == SIGINT || sig == SIGHUP; }

// This process's environment with the launcher's variables set to the given values.
std::vector<std::string> playerEnvironment(const std::vector<std::pair<std::string, std::string>>& set) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    // The "=" is part of the comparison, so a variable whose name merely begins with one of ours
    // is kept. Dropping the old entry avoids a name appearing twice in the list.
    const bool replaced = std::any_of(set.begin(), set.end(), [&](const auto& kv) {
      return entry.compare(0, kv.first.size() + 1, kv.first + "=") == 0;
    });
    if (!replaced) env.push_back(entry);
  }
  for (const auto& [name, value] : set) env.push_back(name + "=" + value);
  return env;
}

// Follows the shell's convention for a death by signal: SIGKILL, number 9, gives 137.
int exitStatusOf(int waitStatus) {
  if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
  if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
  return 1;
}

}  // namespace

Supervisor::Supervisor(SupervisorOptions options, const sigset_t& original, const sigset_t& watched)
    : options_(std::move(options)),
      alarms_(alarmsFilePath(options_.storageBase)),
      interim_(options_.interimRelaunchMs),
      versions_(VersionsFolder::ofStartPath(options_.player)),
      original_(original),
      watched_(watched) {}

int Supervisor::run() {
  LaunchReason reason = options_.boot ? LaunchReason::Boot : LaunchReason::User;
  for (;;) {
    // The length of a run is taken from the steady clock, so setting the wall clock during the run
    // cannot make it look longer or shorter to the trial. Alarms are wall-clock times and use
    // wallNowMs.
    const int64_t started = steadyNowMs();
    // Read before the start, because current may name another version by the time the run ends;
    // judgeTrial needs the one that actually ran.
    const std::string version = versions_ ? versions_->currentName() : "";
    interim_.started(wallNowMs(), alarms_.load());
    const pid_t pid = spawn(reason);
    // A player that could not be started is treated as one that exited with 127, so it too counts
    // as a failure of a version on trial.
    const int status = pid > 0 ? waitPlayer(pid) : W_EXITCODE(127, 0);
    // Must come before the trial is judged: a run ended by our own stop says nothing about the new
    // version.
    if (stopping_) return 0;
    if (storageInUse(status)) return exitStatusOf(status);
    if (judgeTrial(version, status, steadyNowMs() - started, reportedStarted(pid))) {
      reason = LaunchReason::Restart;
      continue;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == kRestartExitCode) {
      std::fprintf(stderr, "kerrowan-launcher: the player asked for a restart\n");
      reason = LaunchReason::Restart;
      continue;
    }
    std::fprintf(stderr, "kerrowan-launcher: the player ended (status %d)\n", exitStatusOf(status));
    // Only a death by signal can use the launcher's own relaunch. After an ordinary exit the
    // argument is empty and the alarms alone decide.
    const auto interimDue = WIFSIGNALED(status) ? interim_.dueAfterCrash(wallNowMs()) : std::nullopt;
    if (!waitForDueAlarm(interimDue)) return stopping_ ? 0 : exitStatusOf(status);
    reason = LaunchReason::Alarm;
  }
}

pid_t Supervisor::spawn(LaunchReason reason) {
  std::vector<std::string> argv{options_.player};
  argv.insert(argv.end(), options_.args.begin(), options_.args.end());
  std::vector<std::string> env = playerEnvironment(
      {{kEnvUnderLauncher, "1"}, {kEnvLaunchReason, reasonName(reason)}, {kEnvLauncherPath, options_.self}});
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : {SIGCHLD, SIGTERM, SIGINT, SIGHUP}) sigaddset(&defaults, sig);
  // The child would otherwise inherit the launcher's blocked signals, and the SIGTERM of
  // stopPlayer would stay pending in it. It gets the mask from before the blocking, and default
  // actions for these four signals.
  posix_spawnattr_setsigmask(&attr, &original_);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  // These point into argv and env, so neither vector may change before posix_spawn has returned.
  auto args = execPointers(argv);
  auto envp = execPointers(env);
  const int error = posix_spawn(&pid, options_.player.c_str(), nullptr, &attr, args.data(), envp.data());
  posix_spawnattr_destroy(&attr);
  if (error != 0) {
    std::fprintf(stderr, "kerrowan-launcher: cannot start %s: %s\n", options_.player.c_str(), std::strerror(error));
    return -1;
  }
  std::fprintf(stderr, "kerrowan-launcher: started the player (pid %d, reason %s)\n", static_cast<int>(pid),
               reasonName(reason));
  return pid;
}

// Looks at the player's alarms every second while it runs, and once more when it has ended.
int Supervisor::waitPlayer(pid_t pid) {
  int status = 0;
  const timespec tick = span(kAlarmRecheckMs);
  for (;;) {
    // SIGCHLD is blocked, so it stays pending if the player ends before this wait begins, and the
    // end is not missed.
    const int sig = sigtimedwait(&watched_, nullptr, &tick);
    if (sig < 0) {  // the tick, or EINTR
      interim_.observed(wallNowMs(), alarms_.load());
      continue;
    }
    if (isStopSignal(sig)) {
      stopPlayer(pid, status);
      return status;
    }
    // SIGCHLD alone does not prove that the player ended: it may come from another child. WNOHANG
    // lets the loop go on in that case.
    if (waitpid(pid, &status, WNOHANG) == pid) {
      interim_.observed(wallNowMs(), alarms_.load());
      return status;
    }
  }
}

// SIGTERM first; SIGKILL when the player does not end within the grace time.
void Supervisor::stopPlayer(pid_t pid, int& status) {
  stopping_ = true;
  kill(pid, SIGTERM);
  const int64_t deadline = wallNowMs() + kStopGraceSeconds * 1000;
  // Only SIGCHLD is waited for here, so a second stop signal stays pending and does not cut the
  // grace time short.
  sigset_t child;
  sigemptyset(&child);
  sigaddset(&child, SIGCHLD);
  while (waitpid(pid, &status, WNOHANG) != pid) {
    const int64_t left = deadline - wallNowMs();
    if (left <= 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return;
    }
    // Waits at most 100 ms at a time, so waitpid is asked again soon even when no SIGCHLD comes.
    const timespec wait = span(std::min<int64_t>(left, 100));
    sigtimedwait(&child, nullptr, &wait);
  }
}

// Returns true only for a counted failure, whether it led to a rollback or not; run() then starts
// the player again without looking at the alarms. False leaves the end to the usual handling. For
// example, a crash after 10 s of a 180 s trial counts, while a crash after 200 s ends the trial
// and goes on to the alarms.
bool Supervisor::judgeTrial(const std::string& version, int status, int64_t ranMs, bool started) {
  auto trial = versions_ ? versions_->trial() : std::nullopt;
  if (!trial) return false;
  // The run that installed the new version ends too: the trial starts with the next one.
  if (version != trial->next && versions_->currentName() == trial->next) return false;
  // An end the started player chose (a key, the screensaver, a restart) is no failure; a crash is.
  const bool chosenEnd = started && !WIFSIGNALED(status);
  if (versions_->currentName() != trial->next || ranMs >= options_.trialMs || chosenEnd) {
    std::fprintf(stderr, "kerrowan-launcher: version %s is kept\n", versions_->currentName().c_str());
    versions_->endTrial();
    return false;
  }
  // Reached only by a run that had not reported itself started. The trial stays open with its
  // count unchanged, and run() handles the restart.
  if (WIFEXITED(status) && WEXITSTATUS(status) == kRestartExitCode) return false;  // asked for, no failure
  ++trial->failures;
  std::fprintf(stderr, "kerrowan-launcher: the new version %s ended early (status %d), %d of %d\n", trial->next.c_str(),
               exitStatusOf(status), trial->failures, kTrialFailures);
  // The first failure is saved and the same version is tried again; the second, 2 of 2, goes back.
  if (trial->failures < kTrialFailures) {
    versions_->saveTrial(*trial);
  } else {
    rollBack(*trial);
  }
  return true;
}

// The mark holds a process id, so one left by an earlier run does not match this one. Testing pid
// > 0 keeps a failed spawn, -1, from matching whatever the file holds.
bool Supervisor::reportedStarted(pid_t pid) const {
  const auto mark = readTextFile(startedMarkPath(options_.storageBase));
  return pid > 0 && mark && std::atoll(mark->c_str()) == pid;
}

// Another player keeps the storage folder: its own launcher relaunches it, so this one stops
// without touching the alarms they share.
bool Supervisor::storageInUse(int status) const {
  // The exit code is not enough by itself: the lock must also be held by someone else at this
  // moment, or the end is handled like any other.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != kCannotStartExitCode) return false;
  if (!StorageLock::heldElsewhere(options_.storageBase)) return false;
  std::fprintf(stderr, "kerrowan-launcher: the storage folder %s is in use by another player; stopping\n",
               options_.storageBase.c_str());
  return true;
}

// The trial is closed only after current has been switched. If the switch fails, the trial stays
// open and no report is left.
void Supervisor::rollBack(const VersionsFolder::Trial& trial) {
  const FsStatus back = versions_->switchCurrent(trial.previous);
  if (!back) {
    std::fprintf(stderr, "kerrowan-launcher: cannot go back to version %s: %s\n", trial.previous.c_str(),
                 back.error.c_str());
    return;
  }
  versions_->endTrial();
  const std::string what = "version " + trial.next + " failed to start twice; back to version " + trial.previous;
  std::fprintf(stderr, "kerrowan-launcher: %s\n", what.c_str());
  recordPendingReport(crashRecordPath(options_.storageBase), {wallNowMs(), "UpdateRolledBack", what, what + "\n"});
}

bool Supervisor::takeDueAlarms() {
  auto list = alarms_.load();
  const int64_t now = wallNowMs();
  // Moves the alarms still to come to the front, so the due ones form the tail that is erased. At
  // 1000, alarms for 900 and 1000 are taken out together and cause a single start, while one for
  // 1500 stays.
  const auto due = std::partition(list.begin(), list.end(), [now](const auto& a) { return a.wallMs > now; });
  if (due == list.end()) return false;
  std::fprintf(stderr, "kerrowan-launcher: relaunch alarm %d fell due\n", due->id);
  list.erase(due, list.end());
  // Taken out before the start, so a player that cannot start does not loop on the same alarm.
  alarms_.save(list);
  return true;
}

// Alarms in the file go before the launcher's own relaunch: when both are due, the alarm is taken
// out and logged as the cause. The file is read again on each pass, so alarms changed during the
// wait count.
bool Supervisor::waitForDueAlarm(std::optional<int64_t> interimDueMs) {
  for (;;) {
    if (takeDueAlarms()) return true;
    if (interimDueMs && *interimDueMs <= wallNowMs()) {
      std::fprintf(stderr, "kerrowan-launcher: the player crashed before it had a relaunch alarm: relaunching it\n");
      return true;
    }
    const auto list = alarms_.load();
    if (list.empty() && !interimDueMs) return false;
    // The largest value stands for "no relaunch of our own"; the list then holds at least one
    // alarm, which lowers it. An alarm 5 s away gives a wait of 1000 ms, one 300 ms away a wait of
    // 300 ms. The lower bound of 1 keeps a time just passed from giving a negative wait.
    int64_t next = interimDueMs.value_or(std::numeric_limits<int64_t>::max());
    for (const auto& alarm : list) next = std::min(next, alarm.wallMs);
    // Re-read at least every second: the wall clock may be set while we wait.
    const timespec wait = span(std::clamp<int64_t>(next - wallNowMs(), 1, kAlarmRecheckMs));
    const int sig = sigtimedwait(&watched_, nullptr, &wait);
    if (sig > 0 && isStopSignal(sig)) {
      stopping_ = true;
      return false;
    }
    if (sig == SIGCHLD) waitpid(-1, nullptr, WNOHANG);  // a leftover child of ours: reap it
  }
}

}  // namespace krw
