/*
 * Imitates decoder-backed video streams by script and counts how many are open and loaded at once.
 * A stream holds a decoder from a successful load until the next load(), dispose() or its
 * deletion, and resume() and seek() do nothing without one. Timers on the loop bring the metadata,
 * end and error; each compares the epoch it captured with epoch_, so raising that number disarms
 * them. The counters and the list of live streams are shared by all streams of one
 * ScriptedRuntimeVideo.
 */
#include "platform/scripted/ScriptedRuntimeVideo.h"

#include <algorithm>

namespace krw {
namespace {

VideoStreamEvent errorEvent(const ScriptedMediaScript& script) {
  return videoStreamError(script.errorKind, script.errorText);
}

}  // namespace

std::unique_ptr<VideoStream> ScriptedRuntimeVideo::createStream(const std::string& fileUrl,
                                                                const VideoStreamOptions& options) {
  return std::make_unique<ScriptedVideoStream>(loop_, fileUrl, files_.lookup(fileUrl), options, shared_);
}

ScriptedVideoStream* ScriptedRuntimeVideo::liveStream(const std::string& fileUrl) const {
  // The newest stream wins when several have the same file open.
  for (auto it = shared_->live.rbegin(); it != shared_->live.rend(); ++it)
    if ((*it)->fileUrl() == fileUrl && !(*it)->disposed()) return *it;
  return nullptr;
}

ScriptedVideoStream::ScriptedVideoStream(EventLoop& loop, std::string fileUrl, const ScriptedMediaScript& script,
                                         const VideoStreamOptions& options,
                                         std::shared_ptr<ScriptedRuntimeVideo::Shared> shared)
    : tasks_(loop),
      fileUrl_(std::move(fileUrl)),
      script_(script),
      shared_(std::move(shared)),
      volume_(std::clamp(options.volume, 0.0, 1.0)) {
  ++shared_->created;
  shared_->live.push_back(this);
  // This stream is already in the list and counts itself; disposed ones remain listed until
  // deleted and are left out.
  const auto open = std::ranges::count_if(shared_->live, [](const ScriptedVideoStream* s) { return !s->disposed(); });
  shared_->peakOpen = std::max(shared_->peakOpen, static_cast<int>(open));
}

ScriptedVideoStream::~ScriptedVideoStream() {
  // Does nothing after dispose(), which has already given the decoder back.
  holdDecoder(false);
  std::erase(shared_->live, this);
}

void ScriptedVideoStream::holdDecoder(bool hold) {
  // Only a real change moves the shared count, so repeated releases cannot take it below zero.
  if (hold == holdsDecoder_) return;
  holdsDecoder_ = hold;
  shared_->loaded += hold ? 1 : -1;
  shared_->peakLoaded = std::max(shared_->peakLoaded, shared_->loaded);
}

void ScriptedVideoStream::emit(VideoStreamEvent e) {
  tasks_.after(0, [this, e] {
    if (!disposed_ && listener_) listener_(e);
  });
}

void ScriptedVideoStream::halt() {
  ++epoch_;
  // The playhead keeps the position reached, from which resume() goes on.
  head_.stop(tasks_.nowSeconds());
  playing_ = false;
}

void ScriptedVideoStream::load() {
  if (disposed_) return;
  ++loads_;
  halt();
  holdDecoder(false);
  head_.reset(0);
  if (script_.failure == ScriptedMediaScript::Failure::NeverLoads) return;
  tasks_.after(script_.loadSeconds, [this, epoch = epoch_] {
    if (epoch == epoch_ && !disposed_) loaded();
  });
}

void ScriptedVideoStream::loaded() {
  // loads_ already includes this load: with goodLoads at 2, the first two succeed and the third
  // fails, since 3 > 2.
  if (script_.failure == ScriptedMediaScript::Failure::LoadError && loads_ > script_.goodLoads) {
    emit(errorEvent(script_));
    return;
  }
  head_.reset(script_.duration);
  frameRate_ = script_.frameRate;
  // From here on resume() and seek() take effect.
  holdDecoder(true);
  VideoStreamEvent e = videoStreamEvent(VideoStreamEventType::Metadata);
  e.duration = script_.duration;
  e.frameRate = script_.frameRate;
  emit(e);
}

void ScriptedVideoStream::resume() {
  if (disposed_ || !holdsDecoder_ || playing_) return;
  const double now = tasks_.nowSeconds();
  if (head_.remaining(now) <= 0) return;  // stays paused at its end until a seek
  // Set before the NeverPlays test, so such a stream counts as playing while its playhead stands
  // still and no Start event comes.
  playing_ = true;
  if (script_.failure == ScriptedMediaScript::Failure::NeverPlays) return;
  head_.run(now);
  emit(videoStreamEvent(VideoStreamEventType::Start));
  scheduleWhilePlaying();
}

// Both delays run from the present position: at 4 s of a 10 s file, Complete is due in 6 s.
void ScriptedVideoStream::scheduleWhilePlaying() {
  const double now = tasks_.nowSeconds();
  const int epoch = epoch_;
  tasks_.after(head_.remaining(now), [this, epoch] {
    if (epoch != epoch_ || disposed_) return;
    // Also disarms the error timer, so whichever of the two fires first is the only one to report.
    halt();
    VideoStreamEvent e = videoStreamEvent(VideoStreamEventType::Complete);
    e.duration = script_.duration;
    emit(e);
  });
  // Leaves out an error point already behind the position, and the default of -1.
  if (script_.errorAtSeconds >= head_.position(now))
    tasks_.after(script_.errorAtSeconds - head_.position(now), [this, epoch] {
      if (epoch != epoch_ || disposed_) return;
      halt();
      emit(errorEvent(script_));
    });
}

void ScriptedVideoStream::pause() {
  if (disposed_) return;
  ++pauses_;
  halt();
}

void ScriptedVideoStream::seek(double seconds) {
  if (disposed_ || !holdsDecoder_) return;
  ++seeks_;
  head_.seek(seconds, tasks_.nowSeconds());
  // A paused stream only moves its position; there are no timers to renew.
  if (head_.running()) {
    // Disarms the old end and error timers. halt() would not do here, as it also stops the
    // playhead and clears playing_.
    ++epoch_;
    scheduleWhilePlaying();
  }
}

void ScriptedVideoStream::clearPicture() {
  if (!disposed_) pictureCleared_ = true;
}

void ScriptedVideoStream::setVolume(double volume) {
  if (!disposed_) volume_ = std::clamp(volume, 0.0, 1.0);
}

void ScriptedVideoStream::dispose() {
  if (disposed_) return;
  halt();
  // Returns the decoder to the count at once, without waiting for the owner to delete the stream.
  holdDecoder(false);
  disposed_ = true;
  listener_ = nullptr;
}

}  // namespace krw
