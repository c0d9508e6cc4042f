// The launcher and the crash handler with real processes: a /bin/sh script plays the player.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "ProgramRun.h"
#include "TempDir.h"
#include "WaitUntil.h"
#include "platform/fs/StorageLock.h"
#include "platform/fs/VersionsFolder.h"
#include "platform/linux/AlarmFile.h"
#include "platform/linux/LauncherProtocol.h"
#include "platform/linux/LinuxCrashReports.h"
#include "platform/linux/LinuxFiles.h"

extern char** environ;

namespace krw {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string launcherBinary() {
  if (const char* bin = std::getenv("KRW_LAUNCHER_BIN")) return bin;
  return (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "kerrowan-launcher").string();
}

int64_t wallNowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Each run of the fake player appends "<reason> <KRW_LAUNCHER> <wall ms>" to "launches" and
// follows the line of "plan" with its run number: "sleep", "exit N", either after "alarm",
// which first sets relaunch alarm 1 one second ahead in the alarms file, as the player does,
// and then "cancel", which 1.5 s later cancels every alarm, as the player's restart does.
const char* const kFakePlayer = R"(#!/bin/sh
dir=$(dirname "$0")
store=$2
now=$(date +%s%3N)
echo "$KRW_LAUNCH_REASON $KRW_LAUNCHER $now" >> "$dir/launches"
n=$(wc -l < "$dir/launches")
set -- $(sed -n "${n}p" "$dir/plan")
if [ "$1" = alarm ]; then
  mkdir -p "$store/launcher"
  printf '{"alarms":[{"id":1,"wallMs":%s,"data":"relaunch"}]}' $((now + 1000)) > "$store/launcher/alarms.json"
  shift
fi
if [ "$1" = cancel ]; then
  sleep 1.5
  printf '{"alarms":[]}' > "$store/launcher/alarms.json"
  shift
fi
case "$1" in
  sleep) echo $$ > "$dir/pid"; exec sleep 30 ;;
  exit) exit "$2" ;;
esac
exit 99
)";

struct Launch {
  std::string reason;
  std::string underLauncher;
  int64_t wallMs = 0;
};

// A launcher supervising the fake player in a fresh folder.
struct LauncherRig {
  TempDir dir;
  pid_t launcher = -1;
  std::optional<int> status;  // the launcher's exit status once it has ended

  LauncherRig() {
    dir.write("player.sh", kFakePlayer);
    fs::permissions(dir / "player.sh", fs::perms::owner_all);
  }
  ~LauncherRig() {
    if (launcher > 0 && !status) {
      kill(launcher, SIGKILL);
      waitpid(launcher, nullptr, 0);
    }
    if (auto pid = playerPid()) kill(*pid, SIGKILL);
  }

  std::string storage() const { return dir / "store"; }

  void start(const std::string& plan, bool boot = false, const std::string& player = "",
             const std::vector<std::string>& launcherArgs = {}) {
    dir.write("plan", plan);
    std::vector<std::string> args{launcherBinary(), "--player", player.empty() ? dir / "player.sh" : player};
    if (boot) args.push_back("--boot");
    args.insert(args.end(), launcherArgs.begin(), launcherArgs.end());
    for (const char* a : {"--", "--storage"}) args.emplace_back(a);
    args.push_back(storage());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    const std::string log = dir / "launcher.log";
    posix_spawn_file_actions_addopen(&files, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_EQ(posix_spawn(&launcher, argv[0], &files, nullptr, argv.data(), environ), 0) << argv[0];
    posix_spawn_file_actions_destroy(&files);
  }

  std::vector<Launch> launches() const {
    std::vector<Launch> out;
    std::istringstream in(readTextFile(dir / "launches").value_or(""));
    Launch l;
    while (in >> l.reason >> l.underLauncher >> l.wallMs) out.push_back(l);
    return out;
  }
  std::optional<pid_t> playerPid() const {
    const auto text = readTextFile(dir / "pid");
    if (!text || text->empty()) return std::nullopt;
    return static_cast<pid_t>(std::stol(*text));
  }
  bool waitLaunches(size_t n) {
    return waitUntil([&] { return launches().size() >= n; }, 5s);
  }
  bool waitExit() {
    return waitUntil(
        [&] {
          int s = 0;
          if (waitpid(launcher, &s, WNOHANG) != launcher) return false;
          status = WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s);
          return true;
        },
        5s);
  }
  std::string log() const { return readTextFile(dir / "launcher.log").value_or(""); }
};

std::vector<std::string> reasons(const std::vector<Launch>& launches) {
  std::vector<std::string> out;
  for (const auto& l : launches) out.push_back(l.reason);
  return out;
}

// Like the player, the launcher names what it did not understand before its usage.
TEST(Launcher, BadOptionsEndWithStatusTwoAndSayWhich) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--bogus"}, "unknown option --bogus"},
      {{"--boot", "-x", "--", "--storage", "/tmp"}, "unknown option -x"},
      {{"--player"}, "--player needs a value"},
      {{"--trial-seconds"}, "--trial-seconds needs a value"},
  };
  for (const auto& [args, why] : cases) {
    std::vector<std::string> argv = {launcherBinary()};
    argv.insert(argv.end(), args.begin(), args.end());
    const ProgramRun run = runProgram(argv);
    EXPECT_EQ(run.exitStatus, 2) << why;
    EXPECT_EQ(run.err.rfind("kerrowan-launcher: " + why + "\nusage: kerrowan-launcher", 0), 0u) << run.err;
  }
}

TEST(Launcher, RestartsOnRequestAndEndsWithThePlayerWhenNoAlarmIsLeft) {
  struct Case {
    const char* plan;
    bool boot;
    std::vector<std::string> wantReasons;
    int wantStatus;
  };
  const Case cases[] = {
      {"exit 0\n", false, {"user"}, 0},
      {"exit 3\n", false, {"user"}, 3},
      {"exit 75\nexit 75\nexit 0\n", false, {"user", "restart", "restart"}, 0},
      {"exit 0\n", true, {"boot"}, 0},
  };
  for (const auto& c : cases) {
    LauncherRig rig;
    rig.start(c.plan, c.boot);
    ASSERT_TRUE(rig.waitExit()) << c.plan << rig.log();
    EXPECT_EQ(reasons(rig.launches()), c.wantReasons) << c.plan;
    EXPECT_EQ(rig.status, c.wantStatus) << c.plan << rig.log();
    for (const auto& l : rig.launches()) EXPECT_EQ(l.underLauncher, "1");
  }
}

TEST(Launcher, RelaunchesAPlayerKilledWithSigkillAtItsNextAlarm) {
  LauncherRig rig;
  rig.start("alarm sleep\nexit 0\n");
  ASSERT_TRUE(waitUntil([&] { return rig.playerPid().has_value(); }, 5s)) << rig.log();
  ASSERT_EQ(kill(*rig.playerPid(), SIGKILL), 0);
  ASSERT_TRUE(rig.waitLaunches(2)) << rig.log();
  const auto launches = rig.launches();
  EXPECT_EQ(launches[1].reason, "alarm");
  EXPECT_GE(launches[1].wallMs, launches[0].wallMs + 1000) << "not before the alarm falls due";
  EXPECT_TRUE(AlarmFile(alarmsFilePath(rig.storage())).load().empty()) << "the alarm that fired is gone";
  ASSERT_TRUE(rig.waitExit()) << rig.log();
  EXPECT_EQ(rig.status, 0);
  EXPECT_EQ(rig.launches().size(), 2u);
}

// A crash while the player has no relaunch alarm (before its run has set the first one, or after
// it has cancelled them all ahead of a restart) is relaunched by the launcher's own, the given
// time after the start or the cancelling. An exit the player chose is not.
TEST(Launcher, ACrashWithoutARelaunchAlarmIsRelaunchedByTheLaunchersOwn) {
  const struct {
    const char* plan;
    int64_t armedAfterStartMs;  // when the launcher's own relaunch was armed, from the first start
  } cases[] = {
      {"sleep\nexit 0\n", 0},
      {"alarm cancel sleep\nexit 0\n", 1500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plan);
    LauncherRig rig;
    rig.start(c.plan, false, "", {"--relaunch-seconds", "2"});
    ASSERT_TRUE(waitUntil([&] { return rig.playerPid().has_value(); }, 5s)) << rig.log();
    ASSERT_EQ(kill(*rig.playerPid(), SIGKILL), 0);
    ASSERT_TRUE(rig.waitLaunches(2)) << rig.log();
    const auto launches = rig.launches();
    EXPECT_EQ(launches[1].reason, "alarm");
    // The fake player notes its start a little after the launcher started it.
    EXPECT_GE(launches[1].wallMs, launches[0].wallMs + c.armedAfterStartMs + 1800) << rig.log();
    EXPECT_LT(launches[1].wallMs, launches[0].wallMs + c.armedAfterStartMs + 4500) << rig.log();
    ASSERT_TRUE(rig.waitExit()) << rig.log();
    EXPECT_EQ(rig.status, 0);
  }
  LauncherRig chosen;
  chosen.start("alarm cancel exit 0\nexit 0\n", false, "", {"--relaunch-seconds", "1"});
  ASSERT_TRUE(chosen.waitExit()) << chosen.log();
  EXPECT_EQ(chosen.launches().size(), 1u) << "an exit after cancelling the alarms stays an exit";
}

TEST(Launcher, WaitsForAnAlarmLeftBehindByANormalExit) {
  LauncherRig rig;
  rig.start("alarm exit 0\nexit 0\n");
  ASSERT_TRUE(rig.waitLaunches(2)) << rig.log();
  const auto launches = rig.launches();
  EXPECT_EQ(reasons(launches), (std::vector<std::string>{"user", "alarm"}));
  EXPECT_GE(launches[1].wallMs, launches[0].wallMs + 1000) << "not before the alarm falls due";
  ASSERT_TRUE(rig.waitExit()) << rig.log();
  EXPECT_EQ(rig.status, 0);
}

TEST(Launcher, SigtermStopsThePlayerAndTheLauncher) {
  LauncherRig rig;
  rig.start("sleep\n");
  ASSERT_TRUE(waitUntil([&] { return rig.playerPid().has_value(); }, 5s)) << rig.log();
  const pid_t player = *rig.playerPid();
  ASSERT_EQ(kill(rig.launcher, SIGTERM), 0);
  ASSERT_TRUE(rig.waitExit()) << rig.log();
  EXPECT_EQ(rig.status, 0);
  EXPECT_NE(kill(player, 0), 0) << "the player is gone too";
  EXPECT_EQ(rig.launches().size(), 1u);
}

// An installed player: versions/NAME/bin/kerrowan of each version is a fake player that appends
// the version that ran to "launches" and follows its line of "plan": "sleep", "exit N", "crash"
// (a SIGSEGV), or "install", which after two seconds of playing installs 1.0.1 as the updater
// does (trial record, then current switched) and asks for a restart. Any of them after
// "started", which first reports the run started as the player does when its first item plays.
const char* const kVersionedPlayer = R"sh(#!/bin/sh
root=$(dirname "$(dirname "$(dirname "$0")")")
store=$2
version=$(basename "$(dirname "$(dirname "$(readlink -f "$0")")")")
echo "$version" >> "$root/launches"
n=$(wc -l < "$root/launches")
set -- $(sed -n "${n}p" "$root/plan")
if [ "$1" = started ]; then
  mkdir -p "$store/launcher"
  echo $$ > "$store/launcher/started"
  shift
fi
case "$1" in
  sleep) echo $$ > "$root/pid"; exec sleep 30 ;;
  exit) exit "$2" ;;
  crash) ulimit -c 0; kill -SEGV $$ ;;
  install)
    sleep 2
    printf 'previous 1.0.0\nnext 1.0.1\nfailures 0\n' > "$root/trial"
    ln -sfn versions/1.0.1 "$root/.next" && mv -T "$root/.next" "$root/current"
    exit 75 ;;
esac
exit 99
)sh";

struct VersionsRig : LauncherRig {
  VersionsRig() {
    for (const char* version : {"1.0.0", "1.0.1"}) {
      const std::string player = std::string("versions/") + version + "/bin/kerrowan";
      dir.write(player, kVersionedPlayer);
      fs::permissions(dir / player, fs::perms::owner_all);
    }
  }
  VersionsFolder versions() const { return *VersionsFolder::ofStartPath(dir / "current/bin/kerrowan"); }
  // 1.0.1 was just installed over 1.0.0.
  void startTrial(const std::string& plan, const std::vector<std::string>& launcherArgs = {}) {
    ASSERT_TRUE(versions().switchCurrent("1.0.1"));
    ASSERT_TRUE(versions().saveTrial({"1.0.0", "1.0.1", 0}));
    start(plan, false, dir / "current/bin/kerrowan", launcherArgs);
  }
  std::vector<std::string> ran() const {
    std::vector<std::string> out;
    std::istringstream in(readTextFile(dir / "launches").value_or(""));
    for (std::string v; in >> v;) out.push_back(v);
    return out;
  }
  bool waitRuns(size_t n) {
    return waitUntil([&] { return ran().size() >= n; }, 10s);
  }
};

TEST(LauncherVersions, ANewVersionThatEndsTwiceAtOnceIsRolledBackAndReported) {
  const struct {
    const char* plan;
    bool installedByTheRun;  // else installed before the launcher started
    std::vector<std::string> ran;
  } cases[] = {
      {"install\nexit 3\nexit 0\nsleep\n", true, {"1.0.0", "1.0.1", "1.0.1", "1.0.0"}},
      // A crash counts as much as an exit.
      {"exit 139\nexit 1\nsleep\n", false, {"1.0.1", "1.0.1", "1.0.0"}},
      // A crash counts after the started report too; an exit before it, whatever its status.
      {"started crash\nstarted crash\nsleep\n", false, {"1.0.1", "1.0.1", "1.0.0"}},
      {"exit 0\nexit 0\nsleep\n", false, {"1.0.1", "1.0.1", "1.0.0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plan);
    VersionsRig rig;
    if (c.installedByTheRun) {
      ASSERT_TRUE(rig.versions().switchCurrent("1.0.0"));
      rig.start(c.plan, false, rig.dir / "current/bin/kerrowan", {"--trial-seconds", "1"});
    } else {
      rig.startTrial(c.plan);
    }
    ASSERT_TRUE(rig.waitRuns(c.ran.size())) << rig.log();
    ASSERT_TRUE(waitUntil([&] { return rig.playerPid().has_value(); }, 5s)) << rig.log();
    EXPECT_EQ(rig.ran(), c.ran);
    EXPECT_EQ(rig.versions().currentName(), "1.0.0");
    EXPECT_FALSE(rig.versions().trial());
    const auto report = LinuxCrashReports(crashRecordPath(rig.storage()), true, "1.0").pendingReport();
    ASSERT_TRUE(report) << "the next start reports the roll-back";
    EXPECT_EQ(report->name, "UpdateRolledBack");
    EXPECT_NE(report->reason.find("version 1.0.1 failed to start twice; back to version 1.0.0"), std::string::npos)
        << report->reason;
  }
}

TEST(LauncherVersions, ANewVersionIsKeptAfterOneEarlyEndOrARestartItAsksFor) {
  const struct {
    const char* plan;
    std::vector<std::string> ran;
  } cases[] = {
      {"exit 3\nsleep\n", {"1.0.1", "1.0.1"}},
      {"exit 75\nexit 75\nsleep\n", {"1.0.1", "1.0.1", "1.0.1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plan);
    VersionsRig rig;
    rig.startTrial(c.plan, {"--trial-seconds", "1"});
    ASSERT_TRUE(rig.waitRuns(c.ran.size())) << rig.log();
    ASSERT_TRUE(waitUntil([&] { return rig.playerPid().has_value(); }, 5s)) << rig.log();
    std::this_thread::sleep_for(1200ms);  // past its first second: the next end keeps it
    kill(*rig.playerPid(), SIGKILL);
    ASSERT_TRUE(waitUntil([&] { return rig.log().find("version 1.0.1 is kept") != std::string::npos; }, 5s))
        << rig.log();
    kill(rig.launcher, SIGTERM);  // else it would start the crashed player again, having no alarm of it
    ASSERT_TRUE(rig.waitExit()) << rig.log();
    EXPECT_EQ(rig.ran(), c.ran);
    EXPECT_EQ(rig.versions().currentName(), "1.0.1");
    EXPECT_FALSE(rig.versions().trial()) << "it stood its first second";
    EXPECT_FALSE(LinuxCrashReports(crashRecordPath(rig.storage()), true, "1.0").pendingReport());
  }
}

// An exit the new version chose once it had reported itself started (a key, the screensaver, a
// restart) ends its trial: the version is kept and the exit is handled as it is outside a trial.
TEST(LauncherVersions, AnEndTheStartedNewVersionChoseKeepsIt) {
  const struct {
    const char* plan;
    std::vector<std::string> ran;
    bool launcherEnds;  // else the last run sleeps
  } cases[] = {
      {"started exit 0\n", {"1.0.1"}, true},
      {"started exit 75\nsleep\n", {"1.0.1", "1.0.1"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plan);
    VersionsRig rig;
    rig.startTrial(c.plan);
    if (c.launcherEnds) {
      ASSERT_TRUE(rig.waitExit()) << rig.log();
      EXPECT_EQ(rig.status, 0);
    } else {
      ASSERT_TRUE(waitUntil([&] { return rig.playerPid().has_value(); }, 10s)) << rig.log();
    }
    EXPECT_EQ(rig.ran(), c.ran);
    EXPECT_EQ(rig.versions().currentName(), "1.0.1");
    EXPECT_FALSE(rig.versions().trial()) << rig.log();
    EXPECT_FALSE(LinuxCrashReports(crashRecordPath(rig.storage()), true, "1.0").pendingReport());
  }
}

// A second player on a storage folder in use ends at once; its launcher stops with it, neither
// holding that end against a version on trial nor taking the alarm the folder's own launcher
// relaunches from.
TEST(LauncherVersions, APlayerWhoseFolderIsInUseStopsItsLauncherAndCountsForNothing) {
  VersionsRig rig;
  fs::create_directories(rig.storage());
  StorageLock other;  // this test process plays the player that has the folder
  ASSERT_EQ(other.take(rig.storage()), "");
  const AlarmFile alarms(alarmsFilePath(rig.storage()));
  ASSERT_TRUE(alarms.save({{1, wallNowMs() - 1000, "relaunch"}}));
  rig.startTrial("exit 1\nexit 1\nexit 1\n");
  ASSERT_TRUE(rig.waitExit()) << rig.log();
  EXPECT_EQ(rig.status, 1);
  EXPECT_EQ(rig.ran(), std::vector<std::string>{"1.0.1"});
  EXPECT_EQ(alarms.load().size(), 1u) << "the alarm stays for the folder's own launcher";
  const auto trial = rig.versions().trial();
  ASSERT_TRUE(trial);
  EXPECT_EQ(trial->failures, 0);
  EXPECT_EQ(rig.versions().currentName(), "1.0.1");
  EXPECT_NE(rig.log().find("in use by another player"), std::string::npos) << rig.log();
}

// Crashes a child that installed the handler, then reads the record as the next start does.
std::optional<CrashReport> crashAndRestart(const std::string& storage, const std::function<void()>& crash,
                                           int wantSignal) {
  const std::string path = crashRecordPath(storage);
  const pid_t child = fork();
  if (child == 0) {
    LinuxCrashReports(path, true, "1.0").installHandler();
    crash();
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == wantSignal) << "the signal still ends the process";
  return LinuxCrashReports(path, true, "1.0").pendingReport();
}

TEST(CrashHandler, AFatalSignalLeavesARecordForTheNextStart) {
  struct Case {
    int signal;
    const char* name;
    const char* reason;
    std::function<void()> crash;
  };
  const Case cases[] = {
      {SIGSEGV, "SIGSEGV", "Segmentation fault",
       [] {
         volatile uintptr_t address = 8;
         *reinterpret_cast<volatile int*>(address) = 1;
       }},
      {SIGABRT, "SIGABRT", "Aborted", [] { std::abort(); }},
      {SIGBUS, "SIGBUS", "Bus error", [] { std::raise(SIGBUS); }},
  };
  for (const auto& c : cases) {
    TempDir storage;
    const int64_t before = wallNowMs();
    const auto report = crashAndRestart(storage.path(), c.crash, c.signal);
    ASSERT_TRUE(report) << c.name;
    EXPECT_EQ(report->name, c.name);
    EXPECT_EQ(report->reason, c.reason);
    EXPECT_GE(report->timestampMs, before);
    EXPECT_LE(report->timestampMs, wallNowMs());
    EXPECT_NE(report->report.find("backtrace:\n"), std::string::npos) << report->report;
    EXPECT_NE(report->report.find(std::string("(") + c.name + ")"), std::string::npos) << report->report;
  }
}

TEST(CrashHandler, TheRecordOfAFaultNamesItsAddressAndIsGoneOncePurged) {
  TempDir storage;
  const auto report = crashAndRestart(
      storage.path(),
      [] {
        volatile uintptr_t address = 24;
        *reinterpret_cast<volatile int*>(address) = 1;
      },
      SIGSEGV);
  ASSERT_TRUE(report);
  EXPECT_NE(report->report.find("address 0x18"), std::string::npos) << report->report;
  LinuxCrashReports next(crashRecordPath(storage.path()), true, "1.0");
  next.purgePending();
  EXPECT_FALSE(LinuxCrashReports(crashRecordPath(storage.path()), true, "1.0").pendingReport());
}

}  // namespace
}  // namespace krw
