#pragma once
#include <memory>
#include <vector>

#include "engine/EngineRecords.h"
#include "platform/display/VideoSurfaceNode.h"
#include "platform/loop/Timers.h"
#include "platform/media/RuntimeVideo.h"

namespace krw {

// What a runtime-video slot holds from its add to its dispose: the full-screen surface in its
// container, the decoder stream once the slot may open its file, and every timer that acts on
// them (the wait for the stream, load retries, the priming). Disposing it, or dropping it with
// its slot, stops them all and takes the picture off the display, so nothing of an old item
// can touch the slot's next one.
class VideoSlotLoader final : public SlotLoader {
 public:
  explicit VideoSlotLoader(std::shared_ptr<VideoSurfaceNode> surface) : surface_(std::move(surface)) {}
  ~VideoSlotLoader() override { dispose(); }
  VideoSlotLoader(const VideoSlotLoader&) = delete;
  VideoSlotLoader& operator=(const VideoSlotLoader&) = delete;

  const std::shared_ptr<VideoSurfaceNode>& surface() const { return surface_; }
  // Null while the slot waits for the stream, once it has given it back, and once disposed.
  VideoStream* stream() const { return disposed_ ? nullptr : stream_.get(); }
  void open(std::unique_ptr<VideoStream> stream) { stream_ = std::move(stream); }
  // Gives the decoder stream back ahead of the dispose; the surface stays until then.
  void closeStream();
  // Keeps a timer of this item, killed with it.
  void own(Delay timer);

  void dispose() override;
  bool disposed() const override { return disposed_; }

  // The 100 ms check of the wait for the decoder stream.
  Delay waitCheck;
  // The play's short-file mark: no almost-over timer was armed, so the end asks for the next item.
  bool shortFile = false;

 private:
  std::shared_ptr<VideoSurfaceNode> surface_;
  std::unique_ptr<VideoStream> stream_;
  std::vector<Delay> timers_;
  bool disposed_ = false;
};

}  // namespace krw
