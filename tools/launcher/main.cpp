// kerrowan-launcher: supervises the player so that restarts and relaunch alarms work on Linux.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Supervisor.h"
#include "platform/linux/LauncherProtocol.h"

namespace {

const char* const kUsage =
    "usage: kerrowan-launcher [--player PATH] [--boot] [--trial-seconds N] [--relaunch-seconds N]\n"
    "                         -- [player arguments]\n"
    "  Starts the player (default: kerrowan next to this program), starts it again at once when it\n"
    "  asks for a restart, and relaunches it when one of its relaunch alarms falls due while it is\n"
    "  not running. --boot: started by the session at log-in.\n"
    "  A player that crashes while it has no relaunch alarm (in its first seconds, or between\n"
    "  cancelling its alarms and a restart) is started again N seconds (default 100) after its\n"
    "  start or that cancelling.\n"
    "  A player started as ROOT/current/bin/kerrowan is an installed one: a version it has just\n"
    "  installed that ends twice within its first N seconds (default 180) is replaced by the one\n"
    "  before it.\n";

// Empty when the link cannot be read; parse then has no default player and asks for --player.
std::string ownExecutable() {
  std::error_code ec;
  const auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? "" : path.string();
}

// The player's own --storage, else the default it would use itself.
std::string storageOf(const std::vector<std::string>& args) {
  // The bound leaves out a "--storage" that is the last argument, as no value follows it; the
  // default applies then. If the option is given twice, the first one counts.
  for (size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == "--storage") return args[i + 1];
  return krw::defaultStorageBase(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
}

// False, with the reason in why, for an option it does not know or one without its value.
bool parse(int argc, char** argv, krw::SupervisorOptions& o, std::string& why) {
  // Reads the launcher's options up to "--", takes the rest as the player's arguments, and only
  // then fills in what depends on them: the default player and the storage folder.
  int i = 1;
  for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    const std::string option = argv[i];
    // atoll turns the seconds into a number and the options hold milliseconds, so "--trial-seconds
    // 180" is stored as 180000.
    const bool hasValue = i + 1 < argc;
    if (option == "--boot")
      o.boot = true;
    else if (option == "--player" && hasValue)
      o.player = argv[++i];
    else if (option == "--trial-seconds" && hasValue)
      o.trialMs = std::atoll(argv[++i]) * 1000;
    else if (option == "--relaunch-seconds" && hasValue)
      o.interimRelaunchMs = std::atoll(argv[++i]) * 1000;
    else {
      // A known option gets here only when it is the last argument, which is why it is reported as
      // lacking its value.
      const bool needsValue = option == "--player" || option == "--trial-seconds" || option == "--relaunch-seconds";
      why = needsValue ? option + " needs a value" : "unknown option " + option;
      return false;
    }
  }
  // Skips the "--" itself. Without one, i already equals argc and the loop adds nothing.
  for (++i; i < argc; ++i) o.args.emplace_back(argv[i]);
  o.self = ownExecutable();
  // Done after the options, so that a given --player wins over the program next to this one.
  if (o.player.empty() && !o.self.empty())
    o.player = (std::filesystem::path(o.self).parent_path() / "kerrowan").string();
  o.storageBase = storageOf(o.args);
  if (o.player.empty())
    why = "no player: give --player PATH";
  else if (o.storageBase.empty())
    why = "no storage folder: give the player --storage DIR or set HOME";
  // The reason doubles as the result, so the caller must pass why in empty.
  return why.empty();
}

}  // namespace

int main(int argc, char** argv) {
  // Signals are taken synchronously (sigwaitinfo), so they are blocked before anything else.
  sigset_t watched, original;
  sigemptyset(&watched);
  for (int sig : {SIGCHLD, SIGTERM, SIGINT, SIGHUP}) sigaddset(&watched, sig);
  // The mask from before is kept in original, which the supervisor hands to each player it starts.
  sigprocmask(SIG_BLOCK, &watched, &original);
  signal(SIGCHLD, SIG_DFL);  // an inherited "ignore" would reap the player behind our back

  krw::SupervisorOptions options;
  // Help counts only as the sole argument; beside others, parse rejects it as an unknown option.
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  std::string why;
  if (!parse(argc, argv, options, why)) {
    std::fprintf(stderr, "kerrowan-launcher: %s\n%s", why.c_str(), kUsage);
    return 2;
  }
  return krw::Supervisor(options, original, watched).run();
}
