#pragma once
#include <memory>
#include <string>
#include <unordered_map>

namespace krw {

class Loader;

// The download and cache state of one media resource, for the whole run.
// States: new (neither flag), pass under way (caching, not cached), cached (cached).
struct CacheStatusRecord {
  bool caching = false;
  bool cached = false;
  int count_fails = 0;
  int setted_refazer_cache_times = 0;
  std::string loader_queue;        // "main", "video", "imagem" or "gif"; "" before the first download
  std::shared_ptr<Loader> loader;  // the download object, kept after its download until the sweep
  bool loader_disposed = false;    // the sweep released it

  bool passUnderWay() const { return caching && !cached; }
};

// `Global_cacheResources_Status`: resource text to its record.
using CacheStatusTable = std::unordered_map<std::string, CacheStatusRecord>;
// `Global_cacheResources_LocalOnlineRef`: cache path ("cache/...") to the resource that last used it.
using CachePathTable = std::unordered_map<std::string, std::string>;

}  // namespace krw
