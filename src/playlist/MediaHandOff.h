#pragma once
#include <cstdint>
#include <string>

namespace krw {

class PlayerApp;

// One media file as the playlist hands it to the media cache: where it goes in the cache, where
// it comes from, what names it in a sub-playlist, the download queue, and what to expect.
struct MediaHandOff {
  std::string cat;
  std::string cachename;
  std::string resource;
  std::string resource_alt;
  std::string subxml_name;
  std::string subxml_item_name;
  std::string loader_queue;
  int64_t estimatedBytes = 20000;
  std::string md5;
};

// The media cache decides what is missing and downloads it; a hand-off never forces a download.
void handOverToMediaCache(PlayerApp& app, const MediaHandOff& file);

}  // namespace krw
