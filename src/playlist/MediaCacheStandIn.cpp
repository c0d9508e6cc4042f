// Stands in for the media cache until it lands: the hand-off then becomes one call of its
// photo_video_cache with the same values. Until then: one download per resource at a time,
// through the queue of the item's kind ("main" for any other), kept when its status, size and
// (with the integrity check on and a digest given) MD5 are right.
#include <algorithm>
#include <cctype>

#include "platform/codec/Md5.h"
#include "platform/net/Loader.h"
#include "platform/net/LoaderQueue.h"
#include "playlist/MediaHandOff.h"
#include "shell/PlayerApp.h"
#include "store/DownloadAcceptance.h"

namespace krw {

namespace {

bool sameDigest(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

void noteCarregado(PlayerApp& app, const MediaHandOff& file) {
  if (file.subxml_name.empty() || file.subxml_item_name.empty()) return;
  if (SubPlaylistState* state = app.playlist.subPlaylistState(file.subxml_name))
    state->itens_resources[file.subxml_item_name].carregados.insert(file.resource);
}

void downloaded(PlayerApp& app, const MediaHandOff& file, const std::string& cat, const std::string& name,
                const Loader& loader) {
  auto& cache = app.store.cacheFiles;
  const bool digestOk =
      app.store.Global_FileIntegrityChecker == 0 || file.md5.empty() || sameDigest(md5Hex(loader.content()), file.md5);
  const auto announced =
      static_cast<std::uint32_t>(std::clamp<int64_t>(loader.announcedSize().value_or(0), 0, UINT32_MAX));
  const bool accepted = digestOk && pode_saveResourceToCache(loader.content().size(), announced, loader.httpStatus());
  const std::string location = accepted ? cache.saveResourceToCache(cat, name, loader.content()) : "";
  auto& record = cache.Global_cacheResources_Status[file.resource];
  record.caching = false;
  record.cached = !location.empty();
  if (record.cached) noteCarregado(app, file);
}

}  // namespace

void handOverToMediaCache(PlayerApp& app, const MediaHandOff& file) {
  if (app.shell.Global_appIraFechar || !app.upkeep.Global_isOnline) return;
  auto& cache = app.store.cacheFiles;
  auto& record = cache.Global_cacheResources_Status[file.resource];
  if (!file.subxml_name.empty() && !file.subxml_item_name.empty()) {
    if (SubPlaylistState* state = app.playlist.subPlaylistState(file.subxml_name))
      state->itens_resources[file.subxml_item_name].total.insert(file.resource);
  }
  if (record.caching || record.cached) return;
  const std::string cat = file.cat.empty() ? "global" : file.cat;
  const std::string name = file.cachename.empty() ? md5Hex(file.resource) : file.cachename;
  if (cache.is_resource_cached(cat, name, file.resource)) {
    noteCarregado(app, file);
    return;
  }
  auto& queues = app.shell.Download_Queue;
  const std::string queueKey = queues.count(file.loader_queue) ? file.loader_queue : "main";
  LoaderQueue* queue = queues[queueKey].get();
  if (!queue) return;
  LoaderOptions options;
  options.name = name;
  options.alternateUrl = file.resource_alt.empty() ? "" : app.shell.resourceUrls.getURL(file.resource_alt);
  options.estimatedBytes = file.estimatedBytes;
  auto loader = Loader::data(app.platform.http, app.shell.resourceUrls.getURL(file.resource), options);
  record.caching = true;
  // The queue owns the loader, so its handlers only point at the queue.
  loader->onComplete = [&app, file, cat, name, queue](Loader& done) {
    downloaded(app, file, cat, name, done);
    queue->remove(done);
  };
  loader->onError = [&app, file, queue](Loader& failed) {
    app.store.cacheFiles.Global_cacheResources_Status[file.resource].caching = false;
    queue->remove(failed);
  };
  queue->append(loader);
}

}  // namespace krw
