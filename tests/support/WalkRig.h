#pragma once
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "GifWriter.h"
#include "SyncRig.h"
#include "engine/Engine.h"

namespace krw::test {

// Where the in-process content server serves its content folder.
inline constexpr const char* kFilesUrl = "http://content.example/files/";

// A small picture of one colour that every image decoder reads; a file the players cannot read
// would be removed from the cache and fetched again.
inline std::string picture(uint32_t colour) { return makeGif(4, 4, {{std::vector<uint32_t>(16, colour), 10}}); }

// A main-playlist item of a media kind whose file lies in the content folder as `<hash>.jpg`.
inline std::string mediaItem(const std::string& hash, const std::string& type = "imagem",
                             const std::string& more = "") {
  return "<type>" + type + "</type><hash>" + hash + "</hash><resource>" + kFilesUrl + hash +
         ".jpg</resource><cachename>" + hash + ".jpg</cachename><folder>media</folder><length>10</length>" + more;
}

// A main-playlist item that names a sub-playlist of the content folder.
inline std::string subItem(const std::string& hash, const std::string& file, const std::string& more = "") {
  return "<type>subxml</type><hash>" + hash + "</hash><subxml>" + kFilesUrl + file + "</subxml><cachename>" + hash +
         ".xml</cachename><numitems>1</numitems>" + more;
}

// A sub-playlist document; `ttl` absent when not given.
inline std::string subPlaylistXml(const std::string& hash, std::optional<std::string> ttl,
                                  const std::vector<std::string>& items) {
  std::string xml = "<subxml><hash>" + hash + "</hash>";
  if (ttl) xml += "<ttl>" + *ttl + "</ttl>";
  xml += "<items>";
  for (const auto& item : items) xml += "<item>" + item + "</item>";
  return xml + "</items></subxml>";
}

// A paired screen whose main playlist names media and sub-playlists of the content folder, for
// the caching walk, the poll and the sub-playlists. Playback is simulated by setting the
// timeline flag: the walk and the parse then spread their hand-offs.
class WalkRig : public SyncRig {
 public:
  explicit WalkRig(const std::string& playlist, DeviceProfile profile = {}) : SyncRig(playlist, std::move(profile)) {}

  // A file of the content folder, served below kFilesUrl.
  void serve(const std::string& name, const std::string& bytes) const {
    std::ofstream(content.path() + "/" + name, std::ios::binary) << bytes;
  }
  void startPlayback() const { app->engine.Global_TimelineIniciada = true; }

  // Requests for the content folder's file of that name, in order of arrival.
  std::vector<SimHttpTransport::Sent> fetchesOf(const std::string& name) {
    std::vector<SimHttpTransport::Sent> out;
    for (const auto& sent : http().sent())
      if (sent.request.url == kFilesUrl + name) out.push_back(sent);
    return out;
  }
  // Main-playlist requests sent after the moment, in virtual microseconds.
  std::vector<double> pollTimesAfter(int64_t fromUs) {
    std::vector<double> out;
    for (const auto& sent : mainPlaylistRequests())
      if (sent.atUs > fromUs) out.push_back(sent.atUs / 1e6);
    return out;
  }
  int64_t nowUs() const { return static_cast<int64_t>(world->now() * 1e6); }
  // Runs until so many seconds after the moment given.
  void runUntilAfter(double from, double seconds) { runFor(from + seconds - world->now()); }
  bool cached(const std::string& relative) const { return std::filesystem::exists(root() + "/cache/" + relative); }
};

}  // namespace krw::test
