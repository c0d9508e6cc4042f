#pragma once
#include <memory>
#include <string>

#include "platform/loop/EventLoop.h"
#include "platform/media/RuntimeVideo.h"

namespace krw {

// The runtime's video decoder on GStreamer: each stream is a playbin whose pictures end in an
// appsink and are shown by the stream's video surface in the display tree, so they fade and
// capture like any picture; the sound goes to the audio sink. Its events arrive as tasks on
// the core's loop.
class GstRuntimeVideo : public RuntimeVideo {
 public:
  // audioSink: a GStreamer element description ("" for the default sink).
  explicit GstRuntimeVideo(EventLoop& loop, std::string audioSink = "");

  std::unique_ptr<VideoStream> createStream(const std::string& fileUrl, const VideoStreamOptions& options) override;

 private:
  EventLoop& loop_;
  std::string audioSink_;
};

}  // namespace krw
