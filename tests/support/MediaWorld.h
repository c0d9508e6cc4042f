#pragma once
#include <string>
#include <vector>

#include "UpkeepWorld.h"
#include "store/CacheStatus.h"
#include "store/Store.h"

namespace krw::test {

// The booted player on the sim backend, online, with the content server serving a content
// folder of the test's files at "http://content.test/files/...". Only the test's own work
// reaches the network: the start-up hand-off does not run.
class MediaWorld {
 public:
  explicit MediaWorld(PlayerSettings settings = {});

  // Puts a file into the content folder and gives the URL the server serves it under.
  std::string serve(const std::string& relative, const std::string& bytes);
  static std::string urlOf(const std::string& relative) { return std::string("http://content.test/files/") + relative; }

  PlayerApp& app() { return *w.app; }
  SimHttpTransport& http() { return w.world.backend->http; }
  CacheStatusRecord& record(const std::string& resource) {
    return w.app->store.cacheFiles.Global_cacheResources_Status[resource];
  }
  // Requests the player sent to URLs that contain the text.
  size_t requestsTo(const std::string& urlPart) const { return w.sentTo(urlPart).size(); }
  void runFor(double seconds) { w.runFor(seconds); }
  // The files below a folder of the storage root, relative to it.
  std::vector<std::string> filesBelow(const std::string& folder) const;

  UpkeepWorld w;
  std::string contentDir;
};

// Bytes that differ from file to file: n bytes seeded by the text.
std::string bytesOf(const std::string& seed, size_t n);

}  // namespace krw::test
