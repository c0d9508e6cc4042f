/*
 * Simulates a video player whose views follow a script looked up by file. Loading, playing,
 * finishing and failing are timed tasks on the loop, and events reach the listener through emit().
 * A timed task captures epoch_ and does nothing if it has changed since, so an outdated timer
 * cannot alter a newer state. Player and views share a call log and a list of views, which record
 * what the program asked for.
 */
#include "platform/sim/SimMediaPlayer.h"

#include <algorithm>

namespace krw {
namespace {

MediaPlayerEvent event(MediaPlayerEventType type) {
  MediaPlayerEvent e;
  e.type = type;
  return e;
}

MediaPlayerEvent errorEvent(const SimMediaScript& script) {
  MediaPlayerEvent e = event(MediaPlayerEventType::Error);
  e.errorCode = script.errorCode;
  e.errorDescription = script.errorText;
  return e;
}

}  // namespace

SimMediaPlayer::SimMediaPlayer(EventLoop& loop, const SimMediaFiles& files, bool supported)
    : tasks_(loop), files_(files), supported_(supported) {}

// A refused creation returns null and is neither counted nor logged.
std::unique_ptr<MediaPlayerView> SimMediaPlayer::createView(const MediaPlayerViewSettings& settings) {
  if (!supported_ || !canCreate_) return nullptr;
  ++viewsCreated_;
  shared_->calls.push_back("create");
  return std::make_unique<SimMediaPlayerView>(tasks_.loop(), files_, settings, shared_);
}

// Searches from the newest view back. Destroyed views stay in the list until their destructor
// runs, so they must be skipped.
SimMediaPlayerView* SimMediaPlayer::liveView() const {
  for (auto it = shared_->live.rbegin(); it != shared_->live.rend(); ++it)
    if (!(*it)->destroyed()) return *it;
  return nullptr;
}

void SimMediaPlayer::thumbnail(const std::string& path, int width, int height, double atSeconds,
                               std::function<void(const ArgbImage&)> done, std::function<void()> failed) {
  shared_->calls.push_back("thumbnail " + path + " " + std::to_string(width) + "x" + std::to_string(height) + " " +
                           simNumber(atSeconds));
  // The outcome is settled at the time of the call but reported 0.1 s later, for failure as for
  // success.
  const bool fails = !supported_ || files_.lookup(path).thumbnailFails || width <= 0 || height <= 0;
  tasks_.after(0.1, [fails, width, height, done = std::move(done), failed = std::move(failed)] {
    if (fails) {
      if (failed) failed();
    } else if (done) {
      done(ArgbImage::filled(width, height, 0xFF336699));
    }
  });
}

SimMediaPlayerView::SimMediaPlayerView(EventLoop& loop, const SimMediaFiles& files,
                                       const MediaPlayerViewSettings& settings,
                                       std::shared_ptr<SimMediaPlayer::Shared> shared)
    : tasks_(loop), files_(files), settings_(settings), shared_(std::move(shared)) {
  shared_->live.push_back(this);
}

// The list holds raw pointers, so a view must leave it before its memory goes.
SimMediaPlayerView::~SimMediaPlayerView() { std::erase(shared_->live, this); }

// Delivers through the loop, so the listener does not run inside the call that caused the event.
// The checks are made at delivery: events still queued when the view is destroyed are dropped.
void SimMediaPlayerView::emit(MediaPlayerEvent e) {
  tasks_.after(0, [this, e] {
    if (!destroyed_ && listener_) listener_(e);
  });
}

void SimMediaPlayerView::load(const std::string& fileUrl) {
  if (destroyed_) return;
  log("load " + fileUrl);
  stopTimers();
  script_ = files_.lookup(fileUrl);
  head_.reset(0);
  state_ = State::Loading;
  emit(event(MediaPlayerEventType::Loading));
  // The view stays in Loading, where play and seek are logged but have no effect.
  if (script_.failure == SimMediaScript::Failure::NeverLoads) return;
  tasks_.after(script_.loadSeconds, [this, epoch = epoch_] {
    if (epoch == epoch_ && !destroyed_) loaded();
  });
}

void SimMediaPlayerView::loaded() {
  if (script_.failure == SimMediaScript::Failure::LoadError) {
    state_ = State::Failed;
    emit(errorEvent(script_));
    return;
  }
  // The duration becomes known only now; until here the head was reset to 0.
  head_.reset(script_.duration);
  state_ = State::Loaded;
  emit(event(MediaPlayerEventType::Loaded));
  emit(event(MediaPlayerEventType::Ready));
  if (settings_.autoplay) start();
}

void SimMediaPlayerView::start() {
  // The state stays as it was and no event tells the caller that playback did not begin.
  if (script_.failure == SimMediaScript::Failure::NeverPlays) return;
  // Playing again after the end starts from the beginning.
  if (state_ == State::Ended) head_.seek(0, tasks_.nowSeconds());
  stopTimers();
  head_.run(tasks_.nowSeconds());
  state_ = State::Playing;
  emit(event(MediaPlayerEventType::Playing));
  scheduleWhilePlaying();
}

// Sets the timers for the end, a scripted error and progress, all measured from the current
// position. Callers stop the old timers first.
void SimMediaPlayerView::scheduleWhilePlaying() {
  const double now = tasks_.nowSeconds();
  const int epoch = epoch_;
  tasks_.after(head_.remaining(now), [this, epoch] {
    if (epoch == epoch_ && !destroyed_) end(State::Ended, event(MediaPlayerEventType::Complete));
  });
  // With the head at 4 and an error at 7, the failure comes 3 s later. An error point behind the
  // head is not scheduled, so seeking past it avoids the failure.
  if (script_.errorAtSeconds >= head_.position(now))
    tasks_.after(script_.errorAtSeconds - head_.position(now), [this, epoch] {
      if (epoch == epoch_ && !destroyed_) end(State::Failed, errorEvent(script_));
    });
  scheduleProgress();
}

// Common finish for completion and error: whichever timer fires first stops the others, then
// freezes the head and reports.
void SimMediaPlayerView::end(State state, MediaPlayerEvent e) {
  stopTimers();
  head_.stop(tasks_.nowSeconds());
  state_ = state;
  emit(e);
}

// Reports once a second by scheduling itself again; the chain breaks when the epoch changes or the
// view is destroyed.
void SimMediaPlayerView::scheduleProgress() {
  tasks_.after(1, [this, epoch = epoch_] {
    if (epoch != epoch_ || destroyed_) return;
    MediaPlayerEvent e = event(MediaPlayerEventType::Progress);
    e.current = position();
    e.total = head_.duration();
    emit(e);
    scheduleProgress();
  });
}

void SimMediaPlayerView::play() {
  if (destroyed_) return;
  log("play");
  // Ignored while loading: a play request is not remembered, so only autoplay starts the video
  // when loading finishes.
  if (state_ == State::Loaded || state_ == State::Paused || state_ == State::Ended) start();
}

void SimMediaPlayerView::pause() {
  if (destroyed_) return;
  log("pause");
  if (state_ != State::Playing) return;
  stopTimers();
  head_.stop(tasks_.nowSeconds());
  state_ = State::Paused;
}

void SimMediaPlayerView::seek(double seconds) {
  if (destroyed_) return;
  log("seek " + simNumber(seconds));
  if (state_ == State::Loading || state_ == State::Empty || state_ == State::Failed) return;
  const bool ended = state_ == State::Ended;
  head_.seek(seconds, tasks_.nowSeconds());
  // After the end, playback goes on from the new position by itself.
  if (ended) {
    // Leaving Ended first keeps start() from rewinding to 0 and losing the new position.
    state_ = State::Paused;
    start();
  } else if (state_ == State::Playing) {
    // The end and error timers were computed from the old position and must be set anew.
    stopTimers();
    scheduleWhilePlaying();
  }
}

void SimMediaPlayerView::setVolume(double volume) {
  if (destroyed_) return;
  log("volume " + simNumber(volume));
  // The log keeps the requested value: 1.5 is logged as such but stored as 1.0.
  volume_ = std::clamp(volume, 0.0, 1.0);
}

void SimMediaPlayerView::resize(const Viewport& viewport, bool on) {
  if (destroyed_) return;
  log("resize " + std::to_string(viewport.x) + "," + std::to_string(viewport.y) + "," + std::to_string(viewport.width) +
      "," + std::to_string(viewport.height) + (on ? " on" : " off"));
  settings_.viewport = viewport;
  viewportOn_ = on;
}

// Ends the view's activity while the object itself lives on until its owner releases it. Later
// calls return before logging, so "destroy" is logged once.
void SimMediaPlayerView::destroy() {
  if (destroyed_) return;
  log("destroy");
  stopTimers();
  head_.stop(tasks_.nowSeconds());
  destroyed_ = true;
  listener_ = nullptr;
}

}  // namespace krw
