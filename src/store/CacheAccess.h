#pragma once
#include <functional>
#include <optional>
#include <string>

#include <pugixml.hpp>

#include "store/AccessTable.h"
#include "store/FileHelpers.h"
#include "store/StoreContext.h"

namespace krw {

// The cache access table: when each file below "cache/" was last used and how often its playback
// failed. Loaded from "access.xml" before playback, saved back in small batches from the idle
// queue, and walked by an idle-time expiry pass that deletes what has gone unused for about three
// days while the player is online.
class CacheAccess {
 public:
  using DeleteCacheFile = std::function<void(const std::string& key)>;  // deleteResourceInCache(key)

  CacheAccess(StoreContext& ctx, StoreFiles& files, DeleteCacheFile deleteCacheFile)
      : ctx_(ctx), files_(files), deleteCacheFile_(std::move(deleteCacheFile)) {}

  AccessTable Global_AcessControl;
  bool Global_salvarCacheAccess_emAndamento = false;
  std::string Global_salvarCacheAccess_xml;

  // A use of the file: it counts as recently used for one more day.
  void refresh(const std::string& key);

  void parserCacheAccess();
  std::optional<pugi::xml_document> carregarCacheAccess();
  void _check_count_access();
  void _rescan_cache_files();
  void limparCacheAccess();
  void salvarCacheAccess();
  void salvarCacheAccess_ASYNC(size_t startIndex, int amountPerRunNormal, int amountPerRunIDLE,
                               double timeBeforeNextRun);
  void salvarCacheAccess_COMMIT();
  int get_itemErrorsCount(const std::string& key) const;
  int add_itemErrorsCount(const std::string& key);

 private:
  void loadEntries(const pugi::xml_node& root);
  void restoreFromBackupLater(const pugi::xml_document& backup);

  StoreContext& ctx_;
  StoreFiles& files_;
  DeleteCacheFile deleteCacheFile_;
};

}  // namespace krw
