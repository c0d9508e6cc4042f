/*
 * Imitates a native media player by script, without decoding anything. load() fetches the file's
 * script, and timers on the loop then take the view through loaded(), start() and end(), while the
 * position is computed from loop time. Calls on a view that is not destroyed are logged in a
 * record shared with the player, even when the state makes them do nothing. Pending timers are not
 * taken back: stopTimers() raises epoch_, and a timer that captured an older value returns at
 * once. Events are posted through emit(), so the listener does not run inside the call that caused
 * them.
 */
#include "platform/scripted/ScriptedMediaPlayer.h"

#include <algorithm>

namespace krw {
namespace {

MediaPlayerEvent event(MediaPlayerEventType type) {
  MediaPlayerEvent e;
  e.type = type;
  return e;
}

MediaPlayerEvent errorEvent(const ScriptedMediaScript& script) {
  MediaPlayerEvent e = event(MediaPlayerEventType::Error);
  e.errorCode = script.errorCode;
  e.errorDescription = script.errorText;
  return e;
}

}  // namespace

ScriptedMediaPlayer::ScriptedMediaPlayer(EventLoop& loop, const ScriptedMediaFiles& files, bool supported)
    : tasks_(loop), files_(files), supported_(supported) {}

std::unique_ptr<MediaPlayerView> ScriptedMediaPlayer::createView(const MediaPlayerViewSettings& settings) {
  // A refused view is neither counted nor logged.
  if (!supported_ || !canCreate_) return nullptr;
  ++viewsCreated_;
  shared_->calls.push_back("create");
  // The view shares ownership of the log and live list, so it may outlive the player; files_ is
  // only a reference and must outlive both.
  return std::make_unique<ScriptedMediaPlayerView>(tasks_.loop(), files_, settings, shared_);
}

ScriptedMediaPlayerView* ScriptedMediaPlayer::liveView() const {
  // Searched from the newest. A destroyed view stays in the list until it is deleted, hence the
  // test.
  for (auto it = shared_->live.rbegin(); it != shared_->live.rend(); ++it)
    if (!(*it)->destroyed()) return *it;
  return nullptr;
}

void ScriptedMediaPlayer::thumbnail(const std::string& path, int width, int height, double atSeconds,
                                    std::function<void(const ArgbImage&)> done, std::function<void()> failed) {
  shared_->calls.push_back("thumbnail " + path + " " + std::to_string(width) + "x" + std::to_string(height) + " " +
                           scriptedNumber(atSeconds));
  // The outcome is settled now, so a script changed before the answer comes has no effect on it.
  const bool fails = !supported_ || files_.lookup(path).thumbnailFails || width <= 0 || height <= 0;
  tasks_.after(0.1, [fails, width, height, done = std::move(done), failed = std::move(failed)] {
    if (fails) {
      if (failed) failed();
    } else if (done) {
      done(ArgbImage::filled(width, height, 0xFF336699));
    }
  });
}

ScriptedMediaPlayerView::ScriptedMediaPlayerView(EventLoop& loop, const ScriptedMediaFiles& files,
                                                 const MediaPlayerViewSettings& settings,
                                                 std::shared_ptr<ScriptedMediaPlayer::Shared> shared)
    : tasks_(loop), files_(files), settings_(settings), shared_(std::move(shared)) {
  shared_->live.push_back(this);
}

ScriptedMediaPlayerView::~ScriptedMediaPlayerView() { std::erase(shared_->live, this); }

void ScriptedMediaPlayerView::emit(MediaPlayerEvent e) {
  // Both tests run at delivery: destroy() silences events already posted, and a listener set after
  // the call can still receive them.
  tasks_.after(0, [this, e] {
    if (!destroyed_ && listener_) listener_(e);
  });
}

void ScriptedMediaPlayerView::load(const std::string& fileUrl) {
  if (destroyed_) return;
  log("load " + fileUrl);
  // Disarms the load, end and progress timers of the file before.
  stopTimers();
  // A copy, so changing the script later affects this view only from its next load().
  script_ = files_.lookup(fileUrl);
  head_.reset(0);
  state_ = State::Loading;
  emit(event(MediaPlayerEventType::Loading));
  // The view stays in Loading, where play() and seek() are logged but do nothing.
  if (script_.failure == ScriptedMediaScript::Failure::NeverLoads) return;
  tasks_.after(script_.loadSeconds, [this, epoch = epoch_] {
    if (epoch == epoch_ && !destroyed_) loaded();
  });
}

void ScriptedMediaPlayerView::loaded() {
  if (script_.failure == ScriptedMediaScript::Failure::LoadError) {
    state_ = State::Failed;
    emit(errorEvent(script_));
    return;
  }
  // Until here the duration reads 0.
  head_.reset(script_.duration);
  state_ = State::Loaded;
  emit(event(MediaPlayerEventType::Loaded));
  emit(event(MediaPlayerEventType::Ready));
  if (settings_.autoplay) start();
}

void ScriptedMediaPlayerView::start() {
  // The state stays as it was and no Playing event comes, so the position remains 0 after a load.
  if (script_.failure == ScriptedMediaScript::Failure::NeverPlays) return;
  // Playing again after the end starts from the beginning.
  if (state_ == State::Ended) head_.seek(0, tasks_.nowSeconds());
  stopTimers();
  head_.run(tasks_.nowSeconds());
  state_ = State::Playing;
  emit(event(MediaPlayerEventType::Playing));
  scheduleWhilePlaying();
}

// Callers raise epoch_ first, or the timers of an earlier position would fire as well. Delays
// count from the present position: at 4 s of a 10 s file the end comes in 6 s, and an error
// scripted at 7 s in 3 s.
void ScriptedMediaPlayerView::scheduleWhilePlaying() {
  const double now = tasks_.nowSeconds();
  const int epoch = epoch_;
  tasks_.after(head_.remaining(now), [this, epoch] {
    if (epoch == epoch_ && !destroyed_) end(State::Ended, event(MediaPlayerEventType::Complete));
  });
  // The default of -1 is below every position, and an error point already passed is not armed
  // again. One beyond the duration never fires, as the end comes first and raises epoch_.
  if (script_.errorAtSeconds >= head_.position(now))
    tasks_.after(script_.errorAtSeconds - head_.position(now), [this, epoch] {
      if (epoch == epoch_ && !destroyed_) end(State::Failed, errorEvent(script_));
    });
  scheduleProgress();
}

void ScriptedMediaPlayerView::end(State state, MediaPlayerEvent e) {
  // Disarms the other timers too, so a file ends or fails once per run.
  stopTimers();
  head_.stop(tasks_.nowSeconds());
  state_ = state;
  emit(e);
}

void ScriptedMediaPlayerView::scheduleProgress() {
  // Each step posts the next under the current epoch, so the chain breaks at a pause, seek or end,
  // and a seek starts the second anew.
  tasks_.after(1, [this, epoch = epoch_] {
    if (epoch != epoch_ || destroyed_) return;
    MediaPlayerEvent e = event(MediaPlayerEventType::Progress);
    e.current = position();
    e.total = head_.duration();
    emit(e);
    scheduleProgress();
  });
}

void ScriptedMediaPlayerView::play() {
  if (destroyed_) return;
  log("play");
  // A play() during loading is not remembered; only autoplay starts the file once it has loaded.
  if (state_ == State::Loaded || state_ == State::Paused || state_ == State::Ended) start();
}

void ScriptedMediaPlayerView::pause() {
  if (destroyed_) return;
  log("pause");
  if (state_ != State::Playing) return;
  stopTimers();
  head_.stop(tasks_.nowSeconds());
  state_ = State::Paused;
}

void ScriptedMediaPlayerView::seek(double seconds) {
  if (destroyed_) return;
  log("seek " + scriptedNumber(seconds));
  if (state_ == State::Loading || state_ == State::Empty || state_ == State::Failed) return;
  const bool ended = state_ == State::Ended;
  head_.seek(seconds, tasks_.nowSeconds());
  // After the end, playback goes on from the new position by itself.
  if (ended) {
    // start() rewinds from Ended, which would lose the new position. After seek(3) in an ended 10
    // s file, playback runs from 3 s and completes 7 s later.
    state_ = State::Paused;
    start();
  } else if (state_ == State::Playing) {
    // The old end timer no longer fits: a jump from 2 s to 8 s in a 10 s file leaves 2 s to play,
    // not 8.
    stopTimers();
    scheduleWhilePlaying();
  }
}

void ScriptedMediaPlayerView::setVolume(double volume) {
  if (destroyed_) return;
  // The log keeps the value asked for, volume_ the clamped one: 1.5 is logged, 1 is stored.
  log("volume " + scriptedNumber(volume));
  volume_ = std::clamp(volume, 0.0, 1.0);
}

void ScriptedMediaPlayerView::resize(const Viewport& viewport, bool on) {
  if (destroyed_) return;
  log("resize " + std::to_string(viewport.x) + "," + std::to_string(viewport.y) + "," + std::to_string(viewport.width) +
      "," + std::to_string(viewport.height) + (on ? " on" : " off"));
  settings_.viewport = viewport;
  viewportOn_ = on;
}

void ScriptedMediaPlayerView::destroy() {
  if (destroyed_) return;
  log("destroy");
  stopTimers();
  // Freezes the position, which can still be read until the view is deleted.
  head_.stop(tasks_.nowSeconds());
  destroyed_ = true;
  listener_ = nullptr;
}

}  // namespace krw
