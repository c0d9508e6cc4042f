/*
 * Checks how the store behaves inside a running player: where it puts its root, how it cleans up
 * and closes that root at start, and how it obeys flags owned by the shell and the upkeep part.
 * Each test builds a simulated world, puts a player on it and runs past the first frame before
 * looking. The last test covers the playlist's re-parse request instead, which needs no simulated
 * time.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "SimWorld.h"
#include "playlist/Playlist.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"
#include "store/Store.h"
#include "upkeep/Upkeep.h"

namespace krw {
namespace {

namespace fs = std::filesystem;
using test::SimWorld;

constexpr double kFirstFrame = 0.1;

// No version means that the device record itself is removed, which differs from a record that
// holds an empty version.
DeviceProfile deviceOn(std::optional<std::string> osVersion) {
  DeviceProfile p;
  if (osVersion) {
    p.device->osVersion = *osVersion;
  } else {
    p.device.reset();
  }
  return p;
}

TEST(StoreScenario, TheStorageRootFollowsTheAndroidVersion) {
  // The change comes at version 10. "9" and "10" would sort the wrong way round as text, so the
  // pair also checks that versions compare as numbers. An unknown device gets the shared folder.
  const std::pair<std::optional<std::string>, const char*> cases[] = {
      {"9", "shared/AndroiAppKerrowan"},
      {"4.4.2", "shared/AndroiAppKerrowan"},
      {std::nullopt, "shared/AndroiAppKerrowan"},
      {"10", "private"},
      {"10.0", "private"},
      {"11", "private"},
      {"14", "private"},
  };
  for (const auto& [version, root] : cases) {
    SCOPED_TRACE(version.value_or("no device record"));
    SimWorld world(deviceOn(version));
    PlayerApp app(world.platform());
    world.runFor(kFirstFrame);
    EXPECT_EQ(app.store.files.root(), fs::weakly_canonical(fs::path(world.storageBase()) / root));
    EXPECT_EQ(app.store.applicationDirectoryNativePath(), world.storageBase() + "/private");
  }
}

// A write that a previous run could not finish is gone after the next start, and the first
// write of the run closes the root to everyone but its owner.
TEST(StoreScenario, TheStartRemovesUnfinishedWritesAndTheRootIsForItsOwner) {
  SimWorld world;
  const fs::path root = fs::path(world.storageBase()) / "private";
  fs::create_directories(root / "cache/video");
  // Opened to everyone first, so that the tightening checked at the end is visible.
  fs::permissions(root, fs::perms::all);
  const fs::path leftover = root / "cache/video/.v.mp4.Ab12Cd.krw-part";
  std::ofstream(leftover) << "half a video";
  PlayerApp app(world.platform());
  world.runFor(kFirstFrame);
  EXPECT_FALSE(fs::exists(leftover));
  ASSERT_TRUE(app.shell.Global_temPermissoes);
  ASSERT_TRUE(app.store.files.salvarArquivo("autorestart", "1", false));
  // The mask keeps just the nine permission bits; the result has to be 0700.
  EXPECT_EQ(fs::status(root).permissions() & fs::perms::all, fs::perms::owner_all);
}

// The store obeys the player's own flags: the closing flag, the online flag and the idle queue.
TEST(StoreScenario, TheStoreReadsThePlayersFlags) {
  SimWorld world;
  PlayerApp app(world.platform());
  world.runFor(kFirstFrame);
  // The refusal lasts only as long as the flag: the same write succeeds once it is cleared.
  app.shell.Global_appIraFechar = true;
  EXPECT_FALSE(app.store.files.salvarArquivo("breakpoint", "u::1::2", false));
  app.shell.Global_appIraFechar = false;
  EXPECT_TRUE(app.store.files.salvarArquivo("breakpoint", "u::1::2", false));

  auto& queue = app.upkeep.Global_FuncoesASeremChamadasEmIDLE;
  // Emptied so that the size below counts only what the offline pass puts back.
  queue.clear();
  app.upkeep.Global_isOnline = false;
  app.store.cacheAccess.limparCacheAccess();
  world.runFor(61);
  EXPECT_EQ(queue.size(), 1u) << "an offline pass comes back after 60 s";
}

TEST(StoreScenario, ReparseRequestOfASubPlaylist) {
  SimWorld world;
  PlayerApp app(world.platform());
  auto& configs = app.playlist.Global_SubXMLConfigs;
  configs["s1"];
  // The order 1, 0, 2 makes the flag change at each step, so mode 2 has to set it and cannot
  // inherit it from mode 1.
  const std::pair<int, bool> modes[] = {{1, true}, {0, false}, {2, true}};
  for (const auto& [mode, flag] : modes) {
    app.playlist._set_refazer_cache_subxml("s1", mode);
    EXPECT_EQ(configs["s1"].refazer_cache, flag) << "mode " << mode;
  }
  app.playlist._set_refazer_cache_subxml("", 1);
  app.playlist._set_refazer_cache_subxml("unknown", 1);
  EXPECT_EQ(configs.size(), 1u) << "nothing is created";
}

}  // namespace
}  // namespace krw
