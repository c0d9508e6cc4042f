#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/media/NativeView.h"

namespace krw {

struct MediaPlayerViewSettings {
  Viewport viewport;
  uint32_t backgroundArgb = 0xFF000000;
  bool autoplay = true;   // start playing once a file is loaded
  bool autoScale = true;  // scale the video to the viewport
};

enum class MediaPlayerEventType {
  Ready,
  Playing,
  Progress,
  Complete,
  Error,
  Stopped,
  Loading,
  Loaded,
  FullscreenEnter,
  FullscreenExit,
};

struct MediaPlayerEvent {
  MediaPlayerEventType type = MediaPlayerEventType::Ready;
  double current = 0;  // Progress: seconds played
  double total = 0;    // Progress: seconds in all
  int errorCode = 0;   // Error
  std::string errorDescription;
};

// The full-screen view of the native media player, above the application's display.
// Every call after destroy() does nothing; events stop with it.
class MediaPlayerView {
 public:
  virtual ~MediaPlayerView() = default;

  virtual void setListener(std::function<void(const MediaPlayerEvent&)> listener) = 0;
  virtual void load(const std::string& fileUrl) = 0;  // a local file ("file:///..." or a path)
  virtual void play() = 0;
  virtual void pause() = 0;
  virtual void seek(double seconds) = 0;
  virtual void setVolume(double volume) = 0;  // 0 to 1
  // on: the view fills the viewport (resize, show); off: the hidden form.
  virtual void resize(const Viewport& viewport, bool on) = 0;
  virtual void destroy() = 0;
  virtual bool destroyed() const = 0;

  virtual double duration() const = 0;  // seconds, 0 while unknown
  virtual double position() const = 0;  // seconds
};

// The native media-player extension: one view at a time, and thumbnails of local files.
class MediaPlayer {
 public:
  virtual ~MediaPlayer() = default;
  virtual bool supported() const = 0;
  // nullptr when no view can be made (the application is in the background).
  virtual std::unique_ptr<MediaPlayerView> createView(const MediaPlayerViewSettings& settings) = 0;
  // A picture of the file at the given time and size; exactly one of the two callbacks runs, later.
  virtual void thumbnail(const std::string& path, int width, int height, double atSeconds,
                         std::function<void(const ArgbImage&)> done, std::function<void()> failed) = 0;
};

}  // namespace krw
