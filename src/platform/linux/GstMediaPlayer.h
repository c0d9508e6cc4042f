#pragma once
#include <list>
#include <memory>
#include <string>

#include "platform/loop/EventLoop.h"
#include "platform/media/MediaPlayerView.h"

typedef struct _GtkOverlay GtkOverlay;

namespace krw {

class GstThumbnail;

// The native media player of the linux backend: each view is a GStreamer playbin drawing into a
// gtksink widget that lies in the window's layer stack above the drawn stage, black around the
// picture, scaled into its viewport. Its events reach the core as tasks on the loop.
class GstMediaPlayer : public MediaPlayer {
 public:
  // nativeSupported: the device offers the native player at all (its profile); audioSink: a
  // GStreamer element description for the sound ("" for the default output).
  GstMediaPlayer(EventLoop& loop, bool nativeSupported, std::string audioSink = "");
  ~GstMediaPlayer() override;
  GstMediaPlayer(const GstMediaPlayer&) = delete;
  GstMediaPlayer& operator=(const GstMediaPlayer&) = delete;

  // The layer stack the views go into; until then no view can be made.
  void attach(GtkOverlay* layers) { layers_ = layers; }

  bool supported() const override;
  std::unique_ptr<MediaPlayerView> createView(const MediaPlayerViewSettings& settings) override;
  void thumbnail(const std::string& path, int width, int height, double atSeconds,
                 std::function<void(const ArgbImage&)> done, std::function<void()> failed) override;

 private:
  EventLoop& loop_;
  bool nativeSupported_;
  std::string audioSink_;
  GtkOverlay* layers_ = nullptr;
  std::list<std::unique_ptr<GstThumbnail>> thumbnails_;  // the ones under way
};

}  // namespace krw
