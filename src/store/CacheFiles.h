#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "store/CacheAccess.h"
#include "store/CacheStatus.h"
#include "store/FileHelpers.h"
#include "store/StoreContext.h"

namespace krw {

// The cached media files "cache/" + category + "/" + cache name and the in-memory records of
// their resources. Category and cache name come from playlists: a category is a safe relative
// path (asset paths have several segments), a cache name one safe segment; anything else is
// refused, traced and treated as not cached.
class CacheFiles {
 public:
  CacheFiles(StoreContext& ctx, StoreFiles& files, CacheAccess& access) : ctx_(ctx), files_(files), access_(access) {}

  CacheStatusTable Global_cacheResources_Status;
  CachePathTable Global_cacheResources_LocalOnlineRef;

  // "cache/" + category + "/" + name when both are acceptable; "cache/" + name for an empty category.
  std::optional<std::string> cacheFilePath(const std::string& category, const std::string& name) const;

  // "file:///" + the native path of a usable cached file, or "". A hit counts as a use.
  std::string resourceExistsInCache(const std::string& category, const std::string& name);
  bool set_cacheResources_LocalOnlineRef(const std::string& resource, const std::string& cat,
                                         const std::string& name = "");
  std::optional<std::string> get_cacheResources_LocalOnlineRef_byLocal(const std::string& categoryOrPath = "",
                                                                       const std::string& name = "") const;
  std::string saveResourceToCache(const std::string& cat, const std::string& name, std::string_view bytes,
                                  bool force = false);
  // The same for a body that came into a file (an absolute path): that file becomes the cache
  // file when this is absent or empty, and goes in every other case.
  std::string moveFileToCache(const std::string& cat, const std::string& name, const std::string& from);
  void deleteResourceInCache(const std::string& categoria_ou_caminho, const std::string& nome = "",
                             const std::string& online_resource_path = "");
  void webview_cache(const std::string& resource);
  bool is_resource_cached(const std::string& cat, const std::string& name, const std::string& resource,
                          bool diskCheck = true);
  // is_resource_cached with its disk check, answering with the file's location ("" when not
  // cached), so that a caller who needs both asks the disk once.
  std::string cachedLocation(const std::string& cat, const std::string& name, const std::string& resource);

 private:
  std::optional<std::string> locationOf(const std::string& path);
  // The native path of "cache/" + category + "/" + name, checked once below the cache folder and
  // the root.
  std::optional<std::string> nativeCachePath(const std::string& category, const std::string& name) const;

  StoreContext& ctx_;
  StoreFiles& files_;
  CacheAccess& access_;
};

}  // namespace krw
