#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/loop/LoopTasks.h"
#include "platform/media/MediaPlayerView.h"
#include "platform/scripted/ScriptedMediaFiles.h"

namespace krw {

// What the player asked of the scripted media player and its views, in order:
// "create", "load <url>", "play", "pause", "seek <s>", "volume <v>", "resize <x>,<y>,<w>,<h> on|off",
// "destroy", "thumbnail <path> <w>x<h> <s>".
using ScriptedCallLog = std::vector<std::string>;

class ScriptedMediaPlayerView;

// The scripted native media player (sim and headless). Files behave as ScriptedMediaFiles scripts them; events come
// on the loop in virtual time: Loading at once, Loaded and Ready after the load time, Playing, Progress
// every second, Complete at the end of the file.
class ScriptedMediaPlayer : public MediaPlayer {
 public:
  ScriptedMediaPlayer(EventLoop& loop, const ScriptedMediaFiles& files, bool supported = true);

  bool supported() const override { return supported_; }
  std::unique_ptr<MediaPlayerView> createView(const MediaPlayerViewSettings& settings) override;
  void thumbnail(const std::string& path, int width, int height, double atSeconds,
                 std::function<void(const ArgbImage&)> done, std::function<void()> failed) override;

  void setCanCreateViews(bool can) { canCreate_ = can; }  // false: as while in the background
  const ScriptedCallLog& calls() const { return shared_->calls; }
  int viewsCreated() const { return viewsCreated_; }
  ScriptedMediaPlayerView* liveView() const;  // the newest view that is neither destroyed nor deleted

  struct Shared {
    ScriptedCallLog calls;
    std::vector<ScriptedMediaPlayerView*> live;
  };

 private:
  LoopTasks tasks_;
  const ScriptedMediaFiles& files_;
  bool supported_;
  bool canCreate_ = true;
  int viewsCreated_ = 0;
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

class ScriptedMediaPlayerView : public MediaPlayerView {
 public:
  ScriptedMediaPlayerView(EventLoop& loop, const ScriptedMediaFiles& files, const MediaPlayerViewSettings& settings,
                          std::shared_ptr<ScriptedMediaPlayer::Shared> shared);
  ~ScriptedMediaPlayerView() override;

  void setListener(std::function<void(const MediaPlayerEvent&)> listener) override { listener_ = std::move(listener); }
  void load(const std::string& fileUrl) override;
  void play() override;
  void pause() override;
  void seek(double seconds) override;
  void setVolume(double volume) override;
  void resize(const Viewport& viewport, bool on) override;
  void destroy() override;
  bool destroyed() const override { return destroyed_; }
  double duration() const override { return head_.duration(); }
  double position() const override { return head_.position(tasks_.nowSeconds()); }

  const MediaPlayerViewSettings& settings() const { return settings_; }
  const Viewport& viewport() const { return settings_.viewport; }
  bool viewportOn() const { return viewportOn_; }
  double volume() const { return volume_; }
  bool playing() const { return head_.running(); }

 private:
  enum class State { Empty, Loading, Loaded, Playing, Paused, Ended, Failed };
  void log(const std::string& call) { shared_->calls.push_back(call); }
  void emit(MediaPlayerEvent event);  // delivered unless the view is destroyed first
  void loaded();
  void start();
  void stopTimers() { ++epoch_; }
  void scheduleWhilePlaying();
  void scheduleProgress();
  void end(State state, MediaPlayerEvent e);  // the file ended or failed while playing

  LoopTasks tasks_;
  const ScriptedMediaFiles& files_;
  MediaPlayerViewSettings settings_;
  std::shared_ptr<ScriptedMediaPlayer::Shared> shared_;
  std::function<void(const MediaPlayerEvent&)> listener_;
  ScriptedMediaScript script_;
  ScriptedPlayhead head_;
  State state_ = State::Empty;
  int epoch_ = 0;  // scheduled steps (load end, file end, progress) of an older state do nothing
  double volume_ = 1;
  bool viewportOn_ = true;
  bool destroyed_ = false;
};

}  // namespace krw
