
#include "platform/codec/Md5.h"
#include "platform/fs/FileSystem.h"
#include "platform/fs/PathText.h"
#include "platform/net/Loader.h"
#include "platform/net/RequestFailure.h"
#include "players/Players.h"
#include "playlist/Playlist.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"
#include "store/DownloadAcceptance.h"
#include "store/FileDownload.h"
#include "store/SafePath.h"
#include "store/Store.h"

namespace krw {

namespace {
constexpr const char* kDefaultCategory = "cache";
constexpr double kRetrySeconds = 5;
constexpr int kRetriesPerSeries = 2;
}  // namespace

// The template is kept as data: its bytes are stored as received and never run here. Its
// download state is the status record of its address; a series of at most three attempts runs
// at a time, and a template counts as ready only while its file is really in the cache.
void Players::loader_cache(const std::string& subxml_name, const std::string& cat, const std::string& cachename,
                           const std::string& resource_path) {
  app_.shell.myTrace(kTraceInfo, "loader_cache", subxml_name, cat, cachename, resource_path);
  const TemplateFile file{subxml_name, cat.empty() ? kDefaultCategory : cat,
                          cachename.empty() ? md5Hex(resource_path) : cachename, resource_path};
  // The playlist's names make the file's path: refused before anything is fetched for them.
  if (!isSafeRelativePath(file.cat) || !isSafeSegment(file.cachename)) {
    app_.shell.myTrace(kTraceError, "loader_cache: unsafe cat or cachename", file.cat, file.cachename);
    return;
  }
  auto& cache = app_.store.cacheFiles;
  auto& record = cache.Global_cacheResources_Status[resource_path];
  const std::string location = cache.resourceExistsInCache(file.cat, file.cachename);
  // A file removed since it was saved is fetched again rather than served as an empty path.
  if (record.cached && location.empty()) record = CacheStatusRecord{};
  if (!record.caching) {
    record.caching = true;
    if (!location.empty()) {
      record.cached = true;
      templateReady(subxml_name, location);
    } else if (!resource_path.empty()) {
      downloadTemplate(file);
    }
  } else if (record.cached) {
    templateReady(subxml_name, location);
  }
}

// The body comes into a file beside the cache file, never into memory, and no longer than a
// template can be.
void Players::downloadTemplate(const TemplateFile& file) {
  const auto path = app_.store.cacheFiles.cacheFilePath(file.cat, file.cachename);
  const auto target = path ? app_.store.files.resolve(*path) : std::nullopt;
  if (!target) {
    app_.store.cacheFiles.Global_cacheResources_Status[file.resource_path].caching = false;
    return;
  }
  LoaderOptions options;
  options.name = file.cachename;
  options.noCache = true;
  options.maxBodyBytes = app_.settings.maxPackageBytes;
  FileSystem::makeDirs(parentPath(*target));
  auto loader = Loader::video(app_.platform.http, file.resource_path, partialPathFor(*target), options);
  loader->onProgress = [this, file](Loader& going) {
    if (downloadFits(app_.platform.fs, going.filePath(), going)) return;
    app_.shell.myTrace(kTraceError, "loader_cache: no room for", file.cat, file.cachename);
    going.unload();
    templateAttemptFailed(file);
  };
  loader->onComplete = [this, file](Loader& done) { templateDownloaded(file, done); };
  loader->onError = [this, file](Loader& failed) {
    app_.shell.myTrace(kTraceError, "loader_cache: template download failed", file.cat + "/" + file.cachename,
                       failedRequestText(failed.response()));
    templateAttemptFailed(file);
  };
  templateLoaders_[file.resource_path] = loader;
  loader->load();
}

void Players::templateDownloaded(const TemplateFile& file, const Loader& loader) {
  auto& cache = app_.store.cacheFiles;
  const auto received = static_cast<std::uint64_t>(std::max<int64_t>(0, loader.bytesLoaded()));
  const auto announced = static_cast<std::uint32_t>(std::clamp<int64_t>(loader.bytesTotal(), 0, UINT32_MAX));
  // An answer that leaves no usable file is a failed attempt, not a ready template.
  const std::string location = pode_saveResourceToCache(received, announced, loader.httpStatus())
                                   ? cache.moveFileToCache(file.cat, file.cachename, loader.filePath())
                                   : "";
  if (location.empty()) {
    app_.shell.myTrace(kTraceInfo, "loader_cache: answer not kept",
                       failedRequestText(file.resource_path, "status " + std::to_string(loader.httpStatus()) + ", " +
                                                                 std::to_string(loader.bytesLoaded()) + " bytes"));
    templateAttemptFailed(file);
    return;
  }
  cache.Global_cacheResources_Status[file.resource_path].cached = true;
  templateLoaders_.erase(file.resource_path);
  templateReady(file.subxml_name, location);
}

void Players::templateAttemptFailed(const TemplateFile& file) {
  auto& record = app_.store.cacheFiles.Global_cacheResources_Status[file.resource_path];
  if (record.count_fails < kRetriesPerSeries) {
    ++record.count_fails;
    app_.platform.timers.delayedCall(kRetrySeconds, [this, address = file.resource_path] {
      const auto it = templateLoaders_.find(address);
      if (it == templateLoaders_.end()) return;
      it->second->unload();  // an answer that was not kept leaves the loader completed
      it->second->load();
    });
    return;
  }
  record.caching = false;
  record.count_fails = 0;
  if (const auto it = templateLoaders_.find(file.resource_path); it != templateLoaders_.end()) {
    it->second->unload();  // and with it a body that was not kept
    templateLoaders_.erase(it);
  }
}

void Players::templateReady(const std::string& subxml_name, const std::string& location) {
  if (SubPlaylistState* state = app_.playlist.subPlaylistState(subxml_name)) {
    state->loadercarregado = true;
    state->loaderpath = location;
  }
}

}  // namespace krw
