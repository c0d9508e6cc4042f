#pragma once
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "LoopRig.h"
#include "TempDir.h"
#include "platform/loop/Timers.h"
#include "store/LocalStore.h"

namespace krw {

// The store's parts on virtual time over a storage root in a temporary folder, with the flags
// the rest of the player would hold, the idle queue as a plain list and every trace line kept.
struct StoreRig : LoopRig {
  FrameClock frames{loop, 5};
  Timers timers{loop, frames};
  TempDir dir;

  bool closing = false;
  bool permissions = true;
  bool online = true;
  bool engineIdle = false;
  std::deque<Task> idleQueue;
  std::vector<std::string> traceLines;

  LocalStore store{StoreContext{clock, timers}, storageDirectoriesBelow(dir.path())};
  StoreContext& ctx = store.ctx;
  StoreFiles& files = store.files;
  CacheAccess& access = store.cacheAccess;
  CacheFiles& cacheFiles = store.cacheFiles;
  CachedPlaylists& cachedPlaylists = store.cachedPlaylists;
  PlayerConfig& config = store.config;
  ActivityHeartbeat& activity = store.activity;

  StoreRig();

  // The root of a device from Android 10 on.
  std::filesystem::path root() const { return std::filesystem::path(dir.path()) / "private"; }
  // Runs the first queued idle task, as an idle run would.
  bool runIdleTask();

  // Files below the root, for arranging and checking a test.
  void put(const std::string& path, const std::string& text) const;
  std::string text(const std::string& path) const;
  bool exists(const std::string& path) const;
};

}  // namespace krw
