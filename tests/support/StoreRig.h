#pragma once
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "LoopRig.h"
#include "TempDir.h"
#include "platform/loop/Timers.h"
#include "store/ActivityHeartbeat.h"
#include "store/CacheAccess.h"
#include "store/CacheFiles.h"
#include "store/CachedPlaylists.h"
#include "store/FileHelpers.h"
#include "store/PlayerConfig.h"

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

  StoreContext ctx{clock, timers};
  StoreFiles files{ctx};
  CacheAccess access{ctx, files, [this](const std::string& key) { cacheFiles.deleteResourceInCache(key); }};
  CacheFiles cacheFiles{ctx, files, access};
  CachedPlaylists cachedPlaylists{ctx, files};
  PlayerConfig config{ctx, files, cachedPlaylists};
  ActivityHeartbeat activity{ctx, files, config.Global_Config_Carregado};

  StoreRig();

  std::filesystem::path root() const { return std::filesystem::path(dir.path()) / "root"; }
  // Runs the first queued idle task, as an idle run would.
  bool runIdleTask();

  // Files below the root, for arranging and checking a test.
  void put(const std::string& path, const std::string& text) const;
  std::string text(const std::string& path) const;
  bool exists(const std::string& path) const;
};

}  // namespace krw
