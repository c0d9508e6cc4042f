#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/loop/LoopTasks.h"
#include "platform/media/RuntimeVideo.h"
#include "platform/scripted/ScriptedMediaFiles.h"

namespace krw {

class ScriptedVideoStream;

// The runtime's video decoder in the sim backend. Files behave as ScriptedMediaFiles scripts them.
// It counts the streams that are open (created, not yet disposed) and those that hold a loaded
// file, so tests can check that only one holds the decoder.
class ScriptedRuntimeVideo : public RuntimeVideo {
 public:
  ScriptedRuntimeVideo(EventLoop& loop, const ScriptedMediaFiles& files) : loop_(loop), files_(files) {}

  std::unique_ptr<VideoStream> createStream(const std::string& fileUrl, const VideoStreamOptions& options) override;

  int streamsCreated() const { return shared_->created; }
  int loadedStreams() const { return shared_->loaded; }
  int peakLoadedStreams() const { return shared_->peakLoaded; }
  int peakOpenStreams() const { return shared_->peakOpen; }
  ScriptedVideoStream* liveStream(const std::string& fileUrl) const;  // the newest undisposed stream of that file

  struct Shared {
    int created = 0;
    int loaded = 0;
    int peakLoaded = 0;
    int peakOpen = 0;
    std::vector<ScriptedVideoStream*> live;
  };

 private:
  EventLoop& loop_;
  const ScriptedMediaFiles& files_;
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

// Loads after the script's load time, then stands paused at 0 s; plays in virtual time and pauses at its end.
class ScriptedVideoStream : public VideoStream {
 public:
  ScriptedVideoStream(EventLoop& loop, std::string fileUrl, const ScriptedMediaScript& script,
                      const VideoStreamOptions& options, std::shared_ptr<ScriptedRuntimeVideo::Shared> shared);
  ~ScriptedVideoStream() override;

  void setListener(std::function<void(const VideoStreamEvent&)> listener) override { listener_ = std::move(listener); }
  void load() override;
  void seek(double seconds) override;
  void pause() override;
  void resume() override;
  void clearPicture() override;
  void setVolume(double volume) override;
  void dispose() override;
  bool disposed() const override { return disposed_; }

  double duration() const override { return head_.duration(); }
  double frameRate() const override { return frameRate_; }
  double position() const override { return head_.position(tasks_.nowSeconds()); }
  bool paused() const override { return !playing_; }

  const std::string& fileUrl() const { return fileUrl_; }
  double volume() const { return volume_; }
  bool pictureCleared() const { return pictureCleared_; }
  int loads() const { return loads_; }
  int pauses() const { return pauses_; }
  int seeks() const { return seeks_; }

 private:
  void emit(VideoStreamEvent event);
  void loaded();
  void scheduleWhilePlaying();
  void holdDecoder(bool hold);
  void halt();

  LoopTasks tasks_;
  std::string fileUrl_;
  ScriptedMediaScript script_;
  std::shared_ptr<ScriptedRuntimeVideo::Shared> shared_;
  std::function<void(const VideoStreamEvent&)> listener_;
  ScriptedPlayhead head_;
  double frameRate_ = 0;
  double volume_;
  int epoch_ = 0;  // scheduled steps of an older state do nothing
  int loads_ = 0;
  int pauses_ = 0;
  int seeks_ = 0;
  bool playing_ = false;       // a file that never plays is not paused, yet stands still
  bool holdsDecoder_ = false;  // loaded
  bool pictureCleared_ = false;
  bool disposed_ = false;
};

}  // namespace krw
