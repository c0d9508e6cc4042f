#include <malloc.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "app/Backend.h"
#include "app/LaunchOptions.h"
#include "app/PackageFolder.h"
#include "app/StorageCheck.h"
#include "platform/fs/VersionsFolder.h"
#include "platform/linux/LauncherProtocol.h"
#include "shell/PlayerApp.h"

extern char** environ;

namespace {

std::map<std::string, std::string> environment() {
  std::map<std::string, std::string> env;
  for (char** e = environ; e && *e; ++e) {
    const std::string entry(*e);
    const auto eq = entry.find('=');
    if (eq != std::string::npos) env.emplace(entry.substr(0, eq), entry.substr(eq + 1));
  }
  return env;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace krw;
  // Pictures come and go in buffers of megabytes. With a fixed threshold each one is mapped on
  // its own and goes back to the system when freed; glibc would otherwise raise the threshold at
  // the first such free and keep later pictures on a heap that seldom shrinks.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  std::string error;
  const auto options = parseLaunchOptions(std::vector<std::string>(argv + 1, argv + argc), environment(), &error);
  if (!options) {
    std::cerr << "kerrowan: " << error << "\n" << kLaunchUsage;
    return 2;
  }
  if (options->help) {
    std::cout << kLaunchUsage;
    return 0;
  }
  StorageLock storageLock;  // held until the player has ended
  if (const std::string problem = storageProblem(options->storage, storageLock); !problem.empty()) {
    std::cerr << "kerrowan: the storage folder cannot be used: " << problem << "\n";
    return kCannotStartExitCode;
  }
  std::error_code noExecutable;
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", noExecutable);
  const std::string packageBase = packageFolderFor(executable);
  auto backend = makeBackend(*options, packageBase, &error);
  if (!backend) {
    std::cerr << "kerrowan: " << error << "\n";
    return kCannotStartExitCode;
  }
  PlayerSettings settings;
  settings.server = options->server;
  settings.packageBase = packageBase;
  settings.applicationFolder = applicationFolderOf(executable.string());
#ifdef KRW_DESKTOP_EDITION
  settings.desktopEdition = true;
#endif
  if (options->telemetryCode) settings.telemetrySwitchCode = *options->telemetryCode;
  settings.consoleTraceLevel = options->traceLevel;
  PlayerApp app(backend->platform(), settings);
  app.quit = [&backend] { backend->quit(); };
  return backend->run();
}
