/*
 * Controls the one native media-player view and keeps the state flags in step with it, from
 * creation and loading to teardown and the thumbnail used as a screenshot. The view either stays
 * for many files or, with Global_MediaPlayer_recriarOnPlay, is rebuilt for each load in delayed
 * steps. The available and active flags guard the calls into it, and the slot it plays for is
 * looked up by index, so there may be none.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "engine/Engine.h"
#include "platform/display/Stage.h"
#include "players/PictureLoader.h"
#include "players/Players.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"
#include "upkeep/Upkeep.h"

namespace krw {
namespace {

constexpr double kRecreateStepSeconds = 0.5;
constexpr int kThumbnailFrames = 2;
constexpr int kThumbnailHandOverFrames = 4;
constexpr double kThumbnailLeadSeconds = 0.15;
constexpr int kThumbnailShare = 3;  // a third of the screen each way at most

// The video's size in whole pixels as the playlist gives it; 0 when it gives none.
int sizeOf(std::optional<double> pixels) {
  // The range is tested before the cast, because converting a double that does not fit an int is
  // undefined; NaN fails the comparisons and gives 0.
  return pixels && *pixels > 0 && *pixels < std::numeric_limits<int>::max() ? static_cast<int>(*pixels) : 0;
}

// A third of the screen, or a third of the video when it is smaller than that.
int thumbnailSize(int screen, int video) {
  const int third = screen / kThumbnailShare;
  // On a screen 1920 wide the third is 640: a 1280 video gets 640, a 300 one gets 100, and an
  // unknown size of 0 gets 640.
  if (video <= 0 || video >= third) return third;
  return static_cast<int>(std::lround(video / static_cast<double>(kThumbnailShare)));
}

}  // namespace

ItemSlot* Players::mediaPlayerSlot() {
  auto& slots = app_.engine.Global_arrayChildrens;
  const int i = Global_MediaPlayerVideo_indexAtualEmExecucao;
  return i >= 0 && i < static_cast<int>(slots.size()) ? &slots[static_cast<size_t>(i)] : nullptr;
}

// The cast only reuses the lookup above, which changes nothing.
const ItemSlot* Players::mediaPlayerSlot() const { return const_cast<Players*>(this)->mediaPlayerSlot(); }

PlayRecord& Players::recordOf(const ItemSlot& slot) {
  return app_.engine.Global_XMLToPlay[static_cast<size_t>(slot.indexItemXMLToPlay)];
}

// A width or height of 0 means the screen's. An active view is never replaced here, and the flags
// change only once a view exists, so a failed creation can be tried again.
void Players::_mediaplayer_criar(int x, int y, int width, int height) {
  if (!Global_MediaPlayerVideoDisponivel || Global_MediaPlayerVideoAtivo) return;
  MediaPlayerViewSettings settings;
  settings.viewport = {x, y, width == 0 ? app_.upkeep.get_screen_width() : width,
                       height == 0 ? app_.upkeep.get_screen_height() : height};
  settings.autoplay = Global_mediaplayer_AutoPlay_or_WaitToLoad;
  auto view = app_.platform.mediaPlayer.createView(settings);
  if (!view) {
    app_.shell.myTrace(kTraceError, "_mediaplayer_criar: no view (the player is in the background)");
    return;
  }
  mediaPlayerView_ = std::move(view);
  Global_MediaPlayerVideo = MediaPlayerVideoField::View;
  Global_MediaPlayerVideoAtivo = true;
  mediaPlayerView_->setListener([this](const MediaPlayerEvent& e) { mediaPlayerEvent(e); });
}

void Players::loadIntoView(const std::string& path, int volume) {
  // The volume is only noted as pending, not sent to the view, and it is noted before the load so
  // that it is in place for whatever the load sets off.
  Global_MediaPlayer_setVolumePending = volume;
  mediaPlayerView_->load(path);
  Global_MediaPlayer_isPaused = false;
}

void Players::_mediaplayer_carregar(const std::string& path, int volume) {
  // Each load takes a number, and its delayed steps stop once a newer one exists. If load 2 comes
  // 0.3 s after load 1, the step of load 1 due at 0.5 s sees 2 and does nothing.
  const int load = ++mediaPlayerLoads_;
  if (!Global_MediaPlayer_recriarOnPlay) {
    if (Global_MediaPlayerVideoDisponivel && Global_MediaPlayerVideoAtivo) loadIntoView(path, volume);
    return;
  }
  // A fresh view for every file: destroy, create half a second later, load half a second after.
  _mediaplayer_dispose();
  auto& timers = app_.platform.timers;
  timers.delayedCall(kRecreateStepSeconds, [this, load, path, volume] {
    if (load != mediaPlayerLoads_) return;
    _mediaplayer_criar();
    app_.platform.timers.delayedCall(kRecreateStepSeconds, [this, load, path, volume] {
      // The active flag is checked again because the creation may have failed or the view may have
      // been disposed during the wait.
      if (load == mediaPlayerLoads_ && Global_MediaPlayerVideoAtivo) loadIntoView(path, volume);
    });
  });
}

// Play and pause mirror each other around the paused flag: each acts only when it changes the
// state, so a repeated call never reaches the view.
void Players::_mediaplayer_play() {
  if (!Global_MediaPlayerVideoDisponivel || !Global_MediaPlayerVideoAtivo || !Global_MediaPlayer_isPaused) return;
  Global_MediaPlayer_isPaused = false;
  mediaPlayerView_->play();
}

void Players::_mediaplayer_pause() {
  if (!Global_MediaPlayerVideoDisponivel || !Global_MediaPlayerVideoAtivo || Global_MediaPlayer_isPaused) return;
  Global_MediaPlayer_isPaused = true;
  mediaPlayerView_->pause();
}

void Players::_mediaplayer_repeat() {
  if (!Global_MediaPlayerVideoDisponivel || !Global_MediaPlayerVideoAtivo) return;
  Global_MediaPlayer_isPaused = false;
  mediaPlayerView_->seek(0);
  if (ItemSlot* slot = mediaPlayerSlot()) {
    slot->playing = 1;
    // NativeVideoItem::mayForceNext compares this count with its limit.
    slot->repeticoes += 1;
  }
}

void Players::_mediaplayer_resize(int x, int y, int width, int height) {
  if (!mediaplayer_esta_reproduzindo()) return;
  _mediaplayer_pause();
  mediaPlayerView_->resize({x, y, width == 0 ? app_.upkeep.get_screen_width() : width,
                            height == 0 ? app_.upkeep.get_screen_height() : height},
                           true);
  _mediaplayer_play();
}

void Players::_mediaplayer_visibility(bool show) {
  if (!mediaplayer_esta_reproduzindo()) return;
  if (show) {
    // The play that closes _mediaplayer_resize also lifts the pause left by hiding.
    _mediaplayer_resize();
    return;
  }
  _mediaplayer_pause();
  // Hiding shrinks the view to nothing instead of destroying it, so the file stays loaded for the
  // next show.
  mediaPlayerView_->resize({-1, -1, 0, 0}, false);
}

void Players::_mediaplayer_dispose() {
  if (!Global_MediaPlayerVideoDisponivel || !Global_MediaPlayerVideoAtivo) return;
  // The listener goes first, so events raised while the view is destroyed do not reach
  // mediaPlayerEvent.
  mediaPlayerView_->setListener({});
  mediaPlayerView_->destroy();
  mediaPlayerView_.reset();
  // In recreate mode the field keeps its value between one view and the next.
  if (!Global_MediaPlayer_recriarOnPlay) Global_MediaPlayerVideo = MediaPlayerVideoField::None;
  Global_MediaPlayerVideoAtivo = false;
}

bool Players::mediaplayer_esta_reproduzindo() const {
  if (!Global_MediaPlayerVideoDisponivel || !Global_MediaPlayerVideoAtivo) return false;
  const ItemSlot* slot = mediaPlayerSlot();
  // The paused flag is not consulted, so a paused or hidden video still counts as playing; showing
  // a hidden view again depends on that.
  return slot && slot->video_mediaplayer && slot->playing == 1;
}

// Pauses the video, waits two frames, then asks for a still taken from the file at the current
// position. Once the pause is set, each outcome, be it a lost view, a failed thumbnail or a
// finished one, leads back to _mediaplayer_play.
void Players::mediaplayer_screenshot() {
  const ItemSlot* slot = mediaPlayerSlot();
  if (!slot || !Global_MediaPlayerVideoAtivo) return;
  _mediaplayer_pause();
  const int width = thumbnailSize(app_.upkeep.get_screen_width(), sizeOf(slot->width));
  const int height = thumbnailSize(app_.upkeep.get_screen_height(), sizeOf(slot->height));
  // Path and size are taken now, as the slot may hold another item when the delayed call runs.
  const std::string path = nativePathOf(slot->resource);
  auto& timers = app_.platform.timers;
  timers.delayedCallFrames(kThumbnailFrames, [this, path, width, height] {
    if (!mediaPlayerView_) return _mediaplayer_play();
    const double duration = mediaPlayerView_->duration();
    const double position = mediaPlayerView_->position();
    // The moment on screen a little before the pause, never before the start of the file.
    double at = position - kThumbnailLeadSeconds;
    // At position 10 of 60 s this asks for 9.85; at 0.1 the result of -0.05 is raised to 0. The
    // upper bound is kept at 0 or more because std::clamp needs its bounds in order.
    if (at > duration) at = position;
    at = std::clamp(at, 0.0, std::max(duration, 0.0));
    app_.platform.mediaPlayer.thumbnail(
        path, width, height, at,
        [this](const ArgbImage& bitmap) {
          auto& frames = app_.platform.timers;
          frames.delayedCallFrames(kThumbnailFrames, [this] { _mediaplayer_play(); });
          // Saving comes two frames after playback resumes. The bitmap is captured by value
          // because the reference may not outlive this callback.
          frames.delayedCallFrames(kThumbnailHandOverFrames,
                                   [this, bitmap] { app_.upkeep.saveScreenshot_from_BitmapData(bitmap); });
        },
        [this] {
          app_.shell.myTrace(kTraceError, "mediaplayer_screenshot: the thumbnail failed");
          _mediaplayer_play();
        });
  });
}

}  // namespace krw
