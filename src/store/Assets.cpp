/*
 * Downloads the assets listed in the main playlist into the cache. carregarAssets starts one
 * loader per asset, whose callbacks end in completed or failed. The status record, keyed by URL
 * and shared with CacheFiles, owns the loader and carries the retry count. Its caching flag blocks
 * a second download of the same URL.
 */
#include "store/Assets.h"

#include "platform/codec/Md5.h"
#include "platform/net/Loader.h"
#include "playlist/Playlist.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"
#include "store/DownloadAcceptance.h"
#include "store/Store.h"
#include "upkeep/Upkeep.h"

namespace krw {

namespace {
constexpr int kLastRetry = 2;
constexpr double kRetrySeconds = 30;

std::string childText(const pugi::xml_node& node, const char* name) { return node.child(name).text().as_string(); }
}  // namespace

void Assets::carregarAssets() {
  if (app_.shell.closing() || !app_.upkeep.Global_isOnline) return;
  const auto list = app_.playlist.Global_XMLPrincipal.document_element().child("config").child("assets");
  int started = 0;
  for (const auto& element : list.children("asset")) {
    Asset asset;
    asset.resource = childText(element, "resource");
    asset.url = app_.shell.resourceUrl(asset.resource);
    if (asset.url.empty()) continue;
    CacheStatusRecord& rec = app_.store.cacheFiles.Global_cacheResources_Status[asset.url];
    // The flag stays set after a success, so later calls pass over the asset until something
    // clears it.
    if (rec.caching) continue;
    asset.name = childText(element, "cachename");
    // Without a cache name, the hash of the URL gives a stable file name.
    if (asset.name.empty()) asset.name = md5Hex(asset.url);
    asset.path = childText(element, "path");
    if (!app_.store.cacheFiles.cacheFilePath(asset.path, asset.name)) continue;  // would be stored elsewhere
    rec.caching = true;

    LoaderOptions options;
    options.name = "asset" + std::to_string(started++);
    auto loader = Loader::data(app_.platform.http, asset.url, options);
    // The callbacks hold their own copy of the asset, because the loop variable is gone when they
    // run.
    loader->onComplete = [this, asset](Loader& l) { completed(asset, l); };
    loader->onError = [this, asset](Loader&) { failed(asset); };
    rec.loader = loader;
    loader->load();
  }
}

void Assets::completed(const Asset& asset, const Loader& loader) {
  // A missing or negative announced size becomes 0 before the unsigned cast.
  const auto announced = static_cast<uint64_t>(std::max<int64_t>(0, loader.announcedSize().value_or(0)));
  if (!pode_saveResourceToCache(loader.content().size(), announced, loader.httpStatus())) {
    failed(asset);
    return;
  }
  // An empty location means the save failed, which takes the same retry path as a failed download.
  if (app_.store.cacheFiles.saveResourceToCache(asset.path, asset.name, loader.content(), true).empty()) {
    failed(asset);
    return;
  }
  CacheStatusRecord& rec = app_.store.cacheFiles.Global_cacheResources_Status[asset.url];
  rec.cached = true;
  rec.loader.reset();
  app_.shell.resourceAnswered(asset.resource, true);
}

void Assets::failed(const Asset& asset) {
  CacheStatusRecord& rec = app_.store.cacheFiles.Global_cacheResources_Status[asset.url];
  // Failures one and two find count_fails at 0 and 1 and retry; the third finds 2 and gives up.
  if (rec.count_fails < kLastRetry) {
    ++rec.count_fails;
    // The weak pointer leaves ownership with the record: if the loader was released during the
    // wait, the timer does nothing.
    app_.platform.timers.delayedCall(kRetrySeconds, [weak = std::weak_ptr<Loader>(rec.loader)] {
      if (auto loader = weak.lock()) {
        loader->unload();
        loader->load();
      }
    });
    return;
  }
  // Clearing both fields lets the next carregarAssets begin again with a full set of attempts.
  rec.caching = false;
  rec.count_fails = 0;
  rec.loader.reset();
  app_.shell.resourceAnswered(asset.resource, false);
}

}  // namespace krw
