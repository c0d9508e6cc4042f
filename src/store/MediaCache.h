#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/loop/LoopTasks.h"
#include "store/CacheStatus.h"

namespace krw {

class Loader;
class LoaderQueue;
class PlayerApp;

// The verdict on one finished media download.
enum class DownloadVerdict { Accepted, WrongDigest, Rejected };

// With the integrity check on and a digest given, the download must have that MD5 (hex, in
// either letter case; `digest` gives the download's, and runs only then); then the status and
// size rule of every stored download applies.
DownloadVerdict judgeDownload(uint64_t received, std::optional<int64_t> announced, int status,
                              const std::string& md5ToCheck, bool integrityCheck,
                              const std::function<std::string()>& digest);

// Brings every picture, GIF and video that a playlist names into "cache/" + category + "/" +
// cache name: one caching pass per resource at a time, downloading through the queue of the
// item's kind, accepting a download only when its status, size and (when asked) MD5 are right,
// and giving a pass up after its third failure, which moves that resource to its next host.
// A download already queued completes and is written even while the player is closing.
class MediaCache {
 public:
  // What the caching walk hands over when it gives no size of the file.
  static constexpr uint64_t kDefaultEstimate = 20000;

  explicit MediaCache(PlayerApp& app);
  MediaCache(const MediaCache&) = delete;
  MediaCache& operator=(const MediaCache&) = delete;

  void photo_video_cache(const std::string& cat, const std::string& cachename, const std::string& resource_path,
                         const std::string& resource_alt_path = "", const std::string& subxml_name = "",
                         const std::string& subxml_item_name = "", const std::string& loader_queue = "",
                         bool forcarCache = false, uint64_t estimatedBytes = kDefaultEstimate,
                         const std::string& md5_to_check = "");

  // One tick of the wait for a resource whose pass another hand-over started.
  void on_photo_video_cache_interval_wait_cache_complete(const std::string& waitKey, const std::string& resource,
                                                         const std::string& subxml, const std::string& item);

 private:
  struct Pass;

  CacheStatusRecord& record(const std::string& resource);
  LoaderQueue& queueOf(const Pass& pass);
  void countLoaded(const Pass& pass, double bytes);

  void startDownload(const std::shared_ptr<Pass>& pass, CacheStatusRecord& rec);
  void onProgress(Pass& pass, const Loader& loader);
  void onComplete(const std::shared_ptr<Pass>& pass, Loader& loader);
  void onFailure(const std::shared_ptr<Pass>& pass, Loader& loader);
  void retryNow(const Pass& pass, CacheStatusRecord& rec);
  void giveUp(const Pass& pass, CacheStatusRecord& rec, int64_t lastAttemptBytes);
  void noRoom(const Pass& pass, CacheStatusRecord& rec, const Loader& loader);
  void dropPass(const Pass& pass, CacheStatusRecord& rec, int64_t lastAttemptBytes);
  void endPass(const Pass& pass, CacheStatusRecord& rec);
  void reportHosts(const Pass& pass, const Loader& loader, bool ok);
  void requestRecache(const Pass& pass, CacheStatusRecord& rec);

  void write(const std::shared_ptr<Pass>& pass, const std::shared_ptr<Loader>& loader);
  void on_photo_video_cache_close(const Pass& pass);
  void on_photo_video_cache_error(const Pass& pass);
  void writeFailed(const Pass& pass);

  void markCached(const std::string& resource, const std::string& subxml, const std::string& item);
  void refreshAccess(const std::string& cat, const std::string& name);
  void startWaitPoll(const std::string& resource, const std::string& subxml, const std::string& item);

  PlayerApp& app_;
  // The placing of finished downloads, a round of the loop later: none runs once the cache has gone.
  LoopTasks tasks_;
};

}  // namespace krw
