#pragma once
#include <string>

#include "store/ActivityHeartbeat.h"
#include "store/CacheAccess.h"
#include "store/CacheFiles.h"
#include "store/CachedPlaylists.h"
#include "store/FileHelpers.h"
#include "store/LocalStoreLayout.h"
#include "store/PlayerConfig.h"
#include "store/StoreContext.h"

namespace krw {

// The parts of the local content store, wired to each other: the files below the storage root,
// the cache records and access table, the cached playlists, the configuration and the heartbeat.
class LocalStore {
 public:
  LocalStore(StoreContext context, StorageDirectories directories);
  LocalStore(const LocalStore&) = delete;
  LocalStore& operator=(const LocalStore&) = delete;

  StoreContext ctx;
  const StorageDirectories storageDirectories;
  LocalStoreLayout storageLayout;
  StoreFiles files{ctx};
  CacheAccess cacheAccess{ctx, files, [this](const std::string& key) { cacheFiles.deleteResourceInCache(key); }};
  CacheFiles cacheFiles{ctx, files, cacheAccess};
  CachedPlaylists cachedPlaylists{ctx, files};
  PlayerConfig config{ctx, files, cachedPlaylists};
  ActivityHeartbeat activity{ctx, files, config.Global_Config_Carregado};

  // Once per run, before any file is touched: the root for this device and edition.
  void chooseStorageRoot(bool androidTenOrLater, bool corporateEdition);
  void startActivityHeartbeat() { activity.start(); }
  std::string applicationDirectoryNativePath() const { return storageDirectories.applicationStorage; }
};

}  // namespace krw
