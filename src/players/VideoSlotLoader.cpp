/*
 * Tears a video slot down once, timers first, so that none fires on a released stream.
 */
#include "players/VideoSlotLoader.h"

#include <algorithm>

namespace krw {

void VideoSlotLoader::own(Delay timer) {
  // Ended timers are dropped at each add, so retries do not lengthen the list.
  std::erase_if(timers_, [](const Delay& d) { return !isLive(d); });
  timers_.push_back(std::move(timer));
}

void VideoSlotLoader::closeStream() {
  if (stream_) stream_->dispose();
  stream_.reset();
}

void VideoSlotLoader::dispose() {
  if (disposed_) return;
  disposed_ = true;
  killAndClear(waitCheck);
  for (auto& t : timers_) killAndClear(t);
  timers_.clear();
  closeStream();
  if (surface_) {
    surface_->clearFrame();
    surface_->removeFromParent();
  }
}

}  // namespace krw
