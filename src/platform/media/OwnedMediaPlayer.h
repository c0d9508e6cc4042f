#pragma once
#include <memory>
#include <string>
#include <utility>

#include "platform/loop/CallbackScope.h"
#include "platform/media/MediaPlayerView.h"

namespace krw {

// One owner's use of the shared native media player: a thumbnail still being made when the owner
// goes never reaches it. The views it creates are its own, and their events end with them.
class OwnedMediaPlayer final : public MediaPlayer {
 public:
  explicit OwnedMediaPlayer(MediaPlayer& player) : player_(player) {}

  bool supported() const override { return player_.supported(); }
  std::unique_ptr<MediaPlayerView> createView(const MediaPlayerViewSettings& settings) override {
    return player_.createView(settings);
  }
  void thumbnail(const std::string& path, int width, int height, double atSeconds,
                 std::function<void(const ArgbImage&)> done, std::function<void()> failed) override {
    player_.thumbnail(path, width, height, atSeconds, scope_.wrap(std::move(done)), scope_.wrap(std::move(failed)));
  }

 private:
  MediaPlayer& player_;
  CallbackScope scope_;
};

}  // namespace krw
