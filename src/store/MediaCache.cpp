#include "store/MediaCache.h"

#include <algorithm>

#include "engine/Engine.h"
#include "platform/codec/Md5.h"
#include "platform/codec/Random.h"
#include "platform/fs/FileSystem.h"
#include "platform/fs/PathText.h"
#include "platform/net/Loader.h"
#include "platform/net/LoaderQueue.h"
#include "platform/net/RequestFailure.h"
#include "players/Players.h"
#include "playlist/Playlist.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"
#include "store/DownloadAcceptance.h"
#include "store/FileDownload.h"
#include "store/Store.h"
#include "upkeep/Upkeep.h"

namespace krw {

namespace {
constexpr int kLastRetry = 2;  // count_fails at which the next failure ends the pass
constexpr double kTransferRetrySeconds = 30;
constexpr double kWaitPollSeconds = 10;
constexpr int kWaitPollTicks = 10;
constexpr int kMaxRecacheRequests = 2;
// A large video on a slow link takes long; a transfer that stops moving is what fails.
constexpr double kDownloadTimeoutSeconds = 6 * 3600;
constexpr double kDownloadStallSeconds = 120;
}  // namespace

DownloadVerdict judgeDownload(uint64_t received, std::optional<int64_t> announced, int status,
                              const std::string& md5ToCheck, bool integrityCheck,
                              const std::function<std::string()>& digest) {
  if (integrityCheck && !md5ToCheck.empty() && !sameDigest(digest(), md5ToCheck)) return DownloadVerdict::WrongDigest;
  const auto announcedBytes = static_cast<uint64_t>(std::max<int64_t>(0, announced.value_or(0)));
  return pode_saveResourceToCache(received, announcedBytes, status) ? DownloadVerdict::Accepted
                                                                    : DownloadVerdict::Rejected;
}

// What the handlers of one pass's download need to know about it.
struct MediaCache::Pass {
  std::string cat, name, resource, resourceAlt, subxml, item, md5;
  std::string requestedQueue, url, altUrl, queueKey, path;
  std::string target, partial;  // native paths of the cache file and of the download on its way
  uint64_t estimate = 0;
  int64_t attemptBytes = 0;  // of the current attempt, already in the queue's bytesLoaded
  bool roomChecked = false;  // of the current attempt

  std::string key() const { return cat + "/" + name; }
  bool inSubPlaylist() const { return !subxml.empty() && !item.empty(); }
};

MediaCache::MediaCache(PlayerApp& app) : app_(app), tasks_(app.platform.loop) {}

CacheStatusRecord& MediaCache::record(const std::string& resource) {
  return app_.store.cacheFiles.Global_cacheResources_Status[resource];
}

// A pass only reaches a queue once startDownload found it built; queues are never removed.
LoaderQueue& MediaCache::queueOf(const Pass& pass) { return *app_.shell.downloadQueue(pass.queueKey); }

void MediaCache::countLoaded(const Pass& pass, double bytes) {
  auto& counters = app_.shell.downloadProgress(pass.queueKey);
  if (counters.bytesTotal != 0) counters.bytesLoaded += bytes;
}

void MediaCache::photo_video_cache(const std::string& cat, const std::string& cachename,
                                   const std::string& resource_path, const std::string& resource_alt_path,
                                   const std::string& subxml_name, const std::string& subxml_item_name,
                                   const std::string& loader_queue, bool forcarCache, uint64_t estimatedBytes,
                                   const std::string& md5_to_check) {
  if (app_.shell.closing() || !app_.upkeep.Global_isOnline) return;
  const std::string url = app_.shell.resourceUrl(resource_path);
  if (url.empty()) return;
  CacheStatusRecord& rec = record(resource_path);
  if (forcarCache) {
    rec.caching = rec.cached = false;
    rec.count_fails = rec.setted_refazer_cache_times = 0;
  }
  auto pass = std::make_shared<Pass>();
  pass->cat = cat.empty() ? "global" : cat;
  pass->name = cachename.empty() ? md5Hex(resource_path) : cachename;
  pass->resource = resource_path;
  pass->resourceAlt = resource_alt_path;
  pass->subxml = subxml_name;
  pass->item = subxml_item_name;
  pass->md5 = md5_to_check;
  if (pass->inSubPlaylist()) {
    auto state = app_.playlist.Global_SubXMLConfigs.find(subxml_name);
    if (state != app_.playlist.Global_SubXMLConfigs.end())
      state->second.itens_resources[subxml_item_name].total.insert(resource_path);
  }
  // A name from the playlist that would lead elsewhere is never downloaded.
  const auto path = app_.store.cacheFiles.cacheFilePath(pass->cat, pass->name);
  const auto target = path ? app_.store.files.resolve(*path) : std::nullopt;
  if (!target) return;
  app_.store.cacheFiles.set_cacheResources_LocalOnlineRef(resource_path, pass->cat, pass->name);
  pass->requestedQueue = loader_queue;
  pass->url = url;
  pass->path = *path;
  pass->target = *target;
  pass->estimate = estimatedBytes;

  if (rec.passUnderWay()) {
    if (pass->inSubPlaylist()) startWaitPoll(resource_path, subxml_name, subxml_item_name);
    return;
  }
  // Cached or not, the resource counts as cached for this item only with its file under this
  // item's category and name: a list that renames the file, or a second item naming the same
  // resource under its own name, gets its file too.
  rec.caching = true;
  rec.cached = !app_.store.cacheFiles.resourceExistsInCache(pass->cat, pass->name).empty();
  if (!rec.cached) {
    startDownload(pass, rec);
    return;
  }
  markCached(resource_path, subxml_name, subxml_item_name);
  refreshAccess(pass->cat, pass->name);
}

void MediaCache::startDownload(const std::shared_ptr<Pass>& pass, CacheStatusRecord& rec) {
  auto& shell = app_.shell;
  pass->altUrl = pass->resourceAlt.empty() ? "" : shell.resourceUrl(pass->resourceAlt);
  pass->queueKey = shell.downloadQueue(pass->requestedQueue) ? pass->requestedQueue : "main";
  if (!shell.downloadQueue(pass->queueKey)) {
    rec.caching = false;  // before the start-up built the queues: the next walk hands it over again
    return;
  }
  rec.loader_queue = pass->queueKey;
  pass->attemptBytes = 0;

  LoaderOptions options;
  options.name = pass->name;
  options.alternateUrl = pass->altUrl;
  options.estimatedBytes = static_cast<int64_t>(std::min<uint64_t>(pass->estimate, INT64_MAX));
  options.timeoutSeconds = kDownloadTimeoutSeconds;
  options.stallSeconds = kDownloadStallSeconds;
  options.digestBody = !pass->md5.empty();
  // The download goes into a temporary file beside the cache file, which it becomes only once
  // accepted; a large video never sits in memory.
  pass->partial = partialPathFor(pass->target);
  FileSystem::makeDirs(parentPath(pass->target));
  auto loader = Loader::video(app_.platform.http, pass->url, pass->partial, options);
  loader->onProgress = [this, pass](Loader& l) { onProgress(*pass, l); };
  loader->onComplete = [this, pass](Loader& l) { onComplete(pass, l); };
  loader->onError = [this, pass](Loader& l) { onFailure(pass, l); };
  rec.loader = loader;
  queueOf(*pass).append(loader);
  shell.downloadProgress(pass->queueKey).bytesTotal += static_cast<double>(pass->estimate);
}

void MediaCache::onProgress(Pass& pass, const Loader& loader) {
  app_.shell.downloadProgress(pass.queueKey).bytesLoaded +=
      static_cast<double>(loader.bytesLoaded() - pass.attemptBytes);
  pass.attemptBytes = loader.bytesLoaded();
  if (!pass.roomChecked && loader.announcedSize()) {
    pass.roomChecked = true;
    CacheStatusRecord& rec = record(pass.resource);
    if (rec.loader.get() == &loader && !downloadFits(app_.platform.fs, pass.target, loader)) noRoom(pass, rec, loader);
  }
}

// A file that cannot fit is not fetched again and again: its pass ends without counting a
// failure or moving a host, and the next caching walk tries again.
void MediaCache::noRoom(const Pass& pass, CacheStatusRecord& rec, const Loader& loader) {
  app_.shell.myTrace(kTraceError, "photo_video_cache: no room for", pass.key(), loader.announcedSize().value_or(0),
                     "bytes announced", loader.bytesLoaded(), "received");
  dropPass(pass, rec, pass.attemptBytes);
}

void MediaCache::onComplete(const std::shared_ptr<Pass>& pass, Loader& loader) {
  CacheStatusRecord& rec = record(pass->resource);
  if (rec.loader.get() != &loader) return;
  onProgress(*pass, loader);  // the bytes after the last progress report
  auto& store = app_.store;
  const auto digest = [&loader] { return loader.bodyMd5(); };
  const auto verdict = judgeDownload(static_cast<uint64_t>(loader.bytesLoaded()), loader.announcedSize(),
                                     loader.httpStatus(), pass->md5, store.Global_FileIntegrityChecker != 0, digest);
  if (verdict == DownloadVerdict::WrongDigest) store.Global_FileIntegrityChecker_Invalidated.insert(pass->key());
  if (verdict != DownloadVerdict::Accepted) {
    const std::string why = verdict == DownloadVerdict::WrongDigest
                                ? "not the MD5 of the playlist"
                                : "status " + std::to_string(loader.httpStatus()) + ", " +
                                      std::to_string(loader.bytesLoaded()) + " of " +
                                      std::to_string(loader.bytesTotal()) + " bytes";
    app_.shell.myTrace(kTraceError, "photo_video_cache: download rejected", pass->key(),
                       failedRequestText(loader.currentUrl(), why));
    if (rec.count_fails >= kLastRetry) {
      giveUp(*pass, rec, loader.bytesLoaded());
      return;
    }
    countLoaded(*pass, -static_cast<double>(pass->attemptBytes));
    pass->attemptBytes = 0;
    pass->roomChecked = false;
    retryNow(*pass, rec);
    ++rec.count_fails;
    return;
  }
  store.Global_FileIntegrityChecker_Invalidated.erase(pass->key());
  store.Global_FileIntegrityChecker_Validated.insert(pass->key());
  if (store.files.fileSize(pass->path).value_or(0) == 0) {
    write(pass, rec.loader);
    pass->attemptBytes = 0;
  } else {
    rec.caching = false;
    rec.count_fails = 0;
    endPass(*pass, rec);
  }
  reportHosts(*pass, loader, true);
}

void MediaCache::onFailure(const std::shared_ptr<Pass>& pass, Loader& loader) {
  CacheStatusRecord& rec = record(pass->resource);
  if (rec.loader.get() != &loader) return;
  pass->roomChecked = false;
  if (!downloadFits(app_.platform.fs, pass->target, loader)) {  // the write ran out of space: no transfer failure
    noRoom(*pass, rec, loader);
    return;
  }
  app_.shell.myTrace(kTraceError, "photo_video_cache: transfer failed", pass->key(),
                     failedRequestText(loader.response()));
  if (rec.count_fails >= kLastRetry) {
    giveUp(*pass, rec, pass->attemptBytes);
    return;
  }
  countLoaded(*pass, -static_cast<double>(pass->attemptBytes));
  pass->attemptBytes = 0;
  ++rec.count_fails;
  std::weak_ptr<Loader> weak = rec.loader;
  app_.platform.timers.delayedCall(kTransferRetrySeconds, [this, pass, weak] {
    auto again = weak.lock();
    if (!again || record(pass->resource).loader != again) return;  // the pass ended meanwhile
    LoaderQueue& queue = queueOf(*pass);
    queue.moveToFront(again);
    queue.resume(*again);  // this entry only: another's retry keeps its own time
  });
}

// The same download again, at once and ahead of the rest of its queue.
void MediaCache::retryNow(const Pass& pass, CacheStatusRecord& rec) {
  LoaderQueue& queue = queueOf(pass);
  queue.moveToFront(rec.loader);
  rec.loader->unload();
  queue.resume(*rec.loader);
}

void MediaCache::giveUp(const Pass& pass, CacheStatusRecord& rec, int64_t lastAttemptBytes) {
  reportHosts(pass, *rec.loader, false);
  dropPass(pass, rec, lastAttemptBytes);
}

// The pass ends without a file: its download and what it received go, and its bytes leave the
// queue's counters.
void MediaCache::dropPass(const Pass& pass, CacheStatusRecord& rec, int64_t lastAttemptBytes) {
  rec.caching = false;
  rec.count_fails = 0;
  const std::shared_ptr<Loader> loader = rec.loader;
  queueOf(pass).remove(*loader);
  loader->unload();  // and with it what was received
  auto& counters = app_.shell.downloadProgress(pass.queueKey);
  if (counters.bytesTotal != 0) {
    counters.bytesLoaded -= static_cast<double>(lastAttemptBytes);
    counters.bytesTotal -= static_cast<double>(pass.estimate);
  }
  rec.loader.reset();
  requestRecache(pass, rec);
}

// The download leaves its queue and what it received, unless it became the cache file, goes.
void MediaCache::endPass(const Pass& pass, CacheStatusRecord& rec) {
  if (!rec.loader) return;
  queueOf(pass).remove(*rec.loader);
  rec.loader->unload();
  rec.loader.reset();
}

void MediaCache::reportHosts(const Pass& pass, const Loader& loader, bool ok) {
  auto& shell = app_.shell;
  shell.resourceAnswered(pass.resource, ok);
  if (!pass.resourceAlt.empty() && !pass.altUrl.empty() && loader.currentUrl() == pass.altUrl) {
    shell.resourceAnswered(pass.resourceAlt, ok);
  }
}

void MediaCache::requestRecache(const Pass& pass, CacheStatusRecord& rec) {
  if (rec.setted_refazer_cache_times >= kMaxRecacheRequests) return;
  app_.playlist._set_refazer_cache_subxml(pass.subxml, 1);
  if (app_.engine.Global_Timeline_Iniciou) ++rec.setted_refazer_cache_times;
}

// The download is checked already: its temporary file becomes the cache file whole.
void MediaCache::write(const std::shared_ptr<Pass>& pass, const std::shared_ptr<Loader>& loader) {
  tasks_.post([this, pass, weak = std::weak_ptr<Loader>(loader)] {
    const auto held = weak.lock();
    if (!held || record(pass->resource).loader != held) return;
    // Not synced: a cache file that a power cut leaves empty or damaged is downloaded again
    // (found empty, or counted by playback errors), and syncing every file would stall every
    // transfer of the player's one thread.
    const FsStatus placed = FileSystem::rename(pass->partial, pass->target);
    if (placed) {
      on_photo_video_cache_close(*pass);
      return;
    }
    FileSystem::remove(pass->partial);
    app_.shell.myTrace(kTraceError, "photo_video_cache: the file cannot be stored:", placed.error);
    on_photo_video_cache_error(*pass);
  });
}

void MediaCache::on_photo_video_cache_close(const Pass& pass) {
  auto& store = app_.store;
  if (store.files.fileSize(pass.path) == std::optional<std::uintmax_t>(0)) {
    store.cacheFiles.deleteResourceInCache(pass.cat, pass.name);
  }
  if (!store.files.existeArquivo(pass.path)) {
    writeFailed(pass);
    return;
  }
  CacheStatusRecord& rec = record(pass.resource);
  rec.cached = true;
  rec.caching = false;
  // A large picture's screen-sized copy is made now, so that even its first showing is quick.
  app_.players.pictures.prepare(pass.target, app_.upkeep.get_screen_width(), app_.upkeep.get_screen_height());
  endPass(pass, rec);
  markCached(pass.resource, pass.subxml, pass.item);
  refreshAccess(pass.cat, pass.name);
}

void MediaCache::on_photo_video_cache_error(const Pass& pass) {
  if (app_.store.files.existeArquivo(pass.path)) app_.store.cacheFiles.deleteResourceInCache(pass.cat, pass.name);
  writeFailed(pass);
}

// A failed write moves no host and changes no byte counter.
void MediaCache::writeFailed(const Pass& pass) {
  CacheStatusRecord& rec = record(pass.resource);
  if (rec.count_fails < kLastRetry) {
    retryNow(pass, rec);
    ++rec.count_fails;
    return;
  }
  rec.caching = false;
  rec.count_fails = 0;
  endPass(pass, rec);
  requestRecache(pass, rec);
}

void MediaCache::markCached(const std::string& resource, const std::string& subxml, const std::string& item) {
  if (subxml.empty() || item.empty()) return;
  auto state = app_.playlist.Global_SubXMLConfigs.find(subxml);
  if (state != app_.playlist.Global_SubXMLConfigs.end())
    state->second.itens_resources[item].carregados.insert(resource);
}

void MediaCache::refreshAccess(const std::string& cat, const std::string& name) {
  app_.store.cacheAccess.refresh(cat + "/" + name);
}

void MediaCache::startWaitPoll(const std::string& resource, const std::string& subxml, const std::string& item) {
  auto& polls = app_.store.Global_UniqIntervals;
  std::string key;
  do {
    key = std::to_string(app_.platform.clock.wallMs()) + "." + std::to_string(app_.platform.random.intInRange(0, 999));
  } while (polls.count(key));
  const auto tick = [this, key, resource, subxml, item] {
    on_photo_video_cache_interval_wait_cache_complete(key, resource, subxml, item);
  };
  polls[key] = app_.platform.timers.repeatCall(kWaitPollSeconds, tick, kWaitPollTicks);
}

void MediaCache::on_photo_video_cache_interval_wait_cache_complete(const std::string& waitKey,
                                                                   const std::string& resource,
                                                                   const std::string& subxml, const std::string& item) {
  Delay& poll = app_.store.Global_UniqIntervals[waitKey];
  if (record(resource).cached) {
    markCached(resource, subxml, item);
    killAndClear(poll);
    return;
  }
  if (!isLive(poll)) poll.reset();  // its last tick
}

}  // namespace krw
