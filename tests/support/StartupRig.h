#pragma once
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "SimWorld.h"
#include "app/PackageFolder.h"
#include "platform/display/TextNode.h"
#include "shell/ComposedMessages.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"
#include "store/Store.h"

namespace krw::test {

// The folder of the application package's own files, found as the player finds it when it runs
// from a build folder.
inline std::string repositoryRoot() { return configuredPackageFolder().string(); }

// The start-up display frame: bootScript and start_the_engines run at the first frame, 1/12 s in.
inline constexpr double kFirstFrame = 1.0 / 12;
// Observed times come from steps of this size.
inline constexpr double kStep = 0.01;

// One player run from launch under SimWorld, watched in small steps of virtual time: every text
// of the status line and every loading percentage with the moment it appeared, and the moments
// the gate settled, _init_ began, its delayed work ran and the walker was first called.
class StartupRig {
 public:
  using Files = std::vector<std::pair<std::string, std::string>>;

  explicit StartupRig(DeviceProfile profile = {}, Files files = {}, std::optional<int64_t> wallStartMs = {})
      : world(std::move(profile)) {
    if (wallStartMs) world.backend->clock.setWallMs(*wallStartMs);
    const bool shared = !androidTenOrLater(world.backend->options.profile);
    root = world.storageBase() + (shared ? "/shared/AndroiAppKerrowan" : "/private");
    for (const auto& [name, text] : files) write(name, text);
    PlayerSettings settings;
    settings.packageBase = repositoryRoot();
    app = std::make_unique<PlayerApp>(world.platform(), settings);
    app->quit = [this] { quitAt = world.now(); };
  }

  // Runs, noting what changed after every step.
  void runFor(double seconds) {
    const long steps = std::max(1L, std::lround(seconds / kStep));
    for (long i = 0; i < steps; ++i) {
      world.runFor(seconds / static_cast<double>(steps));
      observe();
    }
  }
  bool runUntil(const std::function<bool()>& condition, double limitSeconds) {
    for (long i = std::lround(limitSeconds / kStep); i > 0 && !condition(); --i) runFor(kStep);
    return condition();
  }

  void write(const std::string& name, const std::string& text) {
    const auto path = std::filesystem::path(root) / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  std::optional<std::string> read(const std::string& name) const {
    std::ifstream in(std::filesystem::path(root) / name, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::string text(const std::string& key) const { return app->shell.Global_Locale.get_Locale_String(key); }
  ComposedMessages composed() const { return ComposedMessages{app->shell.Global_Locale}; }

  std::shared_ptr<ContainerNode> layer(const std::string& key) { return app->shell.Global_Containers[key]; }
  std::shared_ptr<TextNode> statusLine() {
    const auto front = layer("10");
    return front ? std::dynamic_pointer_cast<TextNode>(front->childByName("myTextBox")) : nullptr;
  }

  // Seconds since the start-up frame.
  double sinceStart(double at) const { return at - kFirstFrame; }

  SimWorld world;
  std::string root;
  std::unique_ptr<PlayerApp> app;

  struct Seen {
    double at;
    std::string text;
  };
  std::vector<Seen> texts;                       // each new text of the status line
  std::vector<std::pair<double, int>> percents;  // each new loading percentage
  std::optional<double> settledAt, initAt, initWorkAt, walkerAt, quitAt;

 private:
  static bool androidTenOrLater(const DeviceProfile& profile) {
    if (!profile.device) return false;
    return std::atoi(profile.device->osVersion.c_str()) >= 10;
  }

  void observe() {
    const double now = world.now();
    const auto& shell = app->shell;
    if (const auto node = statusLine(); node && (texts.empty() || texts.back().text != node->text()))
      texts.push_back({now, node->text()});
    if (shell.Global_LoadingProgress > 0 &&
        (percents.empty() || percents.back().second != shell.Global_LoadingProgress))
      percents.emplace_back(now, shell.Global_LoadingProgress);
    if (!settledAt && shell.Global_temPermissoes) settledAt = now;
    if (!initAt && shell.Global_alreadyCalled.at("_init_")) initAt = now;
    if (!initWorkAt && shell.Global_EncryptionKey) initWorkAt = now;
    if (!walkerAt && app->store.Global_TempoBaixandoConteudos > 0) walkerAt = now;
  }
};

}  // namespace krw::test
