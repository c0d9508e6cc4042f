/*
 * Plays a video file through a GStreamer playbin and shows its pictures on a display surface.
 * Decoded samples are pulled on a streaming thread, wait in a mutex-guarded box that keeps the
 * newest, and become bitmaps in a task on the event loop. Bus messages take a second path:
 * BusWatch brings them to onMessage, PlaybackGuard judges them, and the outcome is posted to the
 * listener as an event. load() must come first, since seek, pause and resume do nothing until the
 * first picture has prerolled.
 */
#include "platform/linux/GstRuntimeVideo.h"

#include <cairo.h>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <mutex>
#include <utility>

#include "platform/display/Bitmap.h"
#include "platform/display/VideoSurfaceNode.h"
#include "platform/linux/GstSetup.h"
#include "platform/net/UrlCoding.h"

namespace krw {
namespace {

// A decoded picture drawn straight from GStreamer's buffer: the Cairo surface wraps the mapped
// frame and gives it back when the last picture that shows it goes.
struct MappedFrame {
  // A reference of its own, held as long as the mapping, so the caller may release its sample as
  // soon as bitmapOf returns.
  GstSample* sample;
  GstVideoFrame frame;
};
// Cairo tells user data apart by the key's address, so the value is never set.
cairo_user_data_key_t kMappedFrameKey;

// Gives nullptr when the caps do not describe raw video or the buffer cannot be mapped; in both
// cases no extra reference is left behind.
BitmapPtr bitmapOf(GstSample* sample) {
  GstVideoInfo info;
  if (!gst_video_info_from_caps(&info, gst_sample_get_caps(sample))) return nullptr;
  auto* mapped = new MappedFrame{gst_sample_ref(sample), {}};
  if (!gst_video_frame_map(&mapped->frame, &info, gst_sample_get_buffer(sample), GST_MAP_READ)) {
    gst_sample_unref(mapped->sample);
    delete mapped;
    return nullptr;
  }
  // No pixels are copied. The stride comes from the frame because rows may be padded beyond width
  // * 4 bytes. Cairo's ARGB32 is a native 32-bit word, which on a little-endian machine lies in
  // memory as B, G, R, A, the order the sink's caps ask for.
  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      static_cast<unsigned char*>(GST_VIDEO_FRAME_PLANE_DATA(&mapped->frame, 0)), CAIRO_FORMAT_ARGB32,
      GST_VIDEO_FRAME_WIDTH(&mapped->frame), GST_VIDEO_FRAME_HEIGHT(&mapped->frame),
      GST_VIDEO_FRAME_PLANE_STRIDE(&mapped->frame, 0));
  // Runs when the last reference to the surface is dropped, which may be long after the stream has
  // moved on to other pictures.
  cairo_surface_set_user_data(surface, &kMappedFrameKey, mapped, [](void* p) {
    auto* m = static_cast<MappedFrame*>(p);
    gst_video_frame_unmap(&m->frame);
    gst_sample_unref(m->sample);
    delete m;
  });
  return Bitmap::adopt(surface);
}

// Pictures cross from the streaming thread to the loop's thread here, through the loop's
// thread-safe entry and never inline: only the newest waits, and one replaced before it was
// shown counts as dropped.
struct FrameBox {
  std::mutex mutex;
  // An owned reference, released when a newer picture replaces it or the box is destroyed.
  GstSample* pending = nullptr;
  // Set when a task is posted and cleared by take(), so a burst of pictures does not fill the loop
  // with tasks.
  bool scheduled = false;
  uint64_t dropped = 0;
  EventLoop* loop = nullptr;
  std::function<void(GstSample*)> show;  // loop thread only; empty once the stream has gone

  ~FrameBox() {
    if (pending) gst_sample_unref(pending);
  }
  // Passes ownership of the waiting picture to the caller, or gives nullptr when none waits.
  // Clearing the flag under the same lock means a picture arriving just afterwards posts a new
  // task.
  GstSample* take() {
    std::lock_guard lock(mutex);
    scheduled = false;
    return std::exchange(pending, nullptr);
  }
};

// Takes over the caller's reference. If three pictures arrive before the loop runs, the first
// posts a task, the second and third each replace the one waiting (dropped becomes 2), and the
// single task shows the third.
void hand(const std::shared_ptr<FrameBox>& box, GstSample* sample) {
  {
    std::lock_guard lock(box->mutex);
    if (box->pending) {
      gst_sample_unref(box->pending);
      ++box->dropped;
    }
    box->pending = sample;
    // The task already queued will pick up this newer picture.
    if (box->scheduled) return;
    box->scheduled = true;
  }
  // Posted with the mutex released, so the box is not locked while the loop is called. The task
  // shares ownership of the box and can therefore run after the stream itself has been destroyed.
  box->loop->postFromAnyThread([box] {
    GstSample* sample = box->take();
    if (sample && box->show) box->show(sample);
    if (sample) gst_sample_unref(sample);
  });
}

// Where the picture's time in the file ends; -1 when it does not say.
gint64 pictureEndNs(GstSample* sample) {
  const GstBuffer* buffer = gst_sample_get_buffer(sample);
  const GstSegment* segment = gst_sample_get_segment(sample);
  if (!buffer || !segment || !GST_BUFFER_PTS_IS_VALID(buffer)) return -1;
  // Buffer timestamps count within the segment; stream time is the position in the file. A
  // timestamp outside the segment has none. A picture at 2 s lasting 40 ms gives 2040000000.
  const guint64 at = gst_segment_to_stream_time(segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer));
  if (at == GST_CLOCK_TIME_NONE) return -1;
  return static_cast<gint64>(at + (GST_BUFFER_DURATION_IS_VALID(buffer) ? GST_BUFFER_DURATION(buffer) : 0));
}

// Streaming threads touch only the guard's frame flag, lastPictureEndNs_ and the frame box; all
// other state belongs to the loop's thread and has no lock.
class GstVideoStream final : public VideoStream {
 public:
  GstVideoStream(EventLoop& loop, const std::string& fileUrl, const VideoStreamOptions& options,
                 const std::string& audioSink);
  ~GstVideoStream() override { dispose(); }

  void setListener(std::function<void(const VideoStreamEvent&)> listener) override { listener_ = std::move(listener); }
  void load() override;
  void seek(double seconds) override;
  void pause() override;
  void resume() override;
  void clearPicture() override;
  void setVolume(double volume) override;
  void dispose() override;
  bool disposed() const override { return disposed_; }

  double duration() const override { return duration_; }
  double frameRate() const override { return frameRate_; }
  double position() const override;
  bool paused() const override { return !playing_; }

 private:
  void build();
  void onMessage(GstMessage* message);
  void prerolled();
  void ended();
  void fail(gst::Failure failure);
  void emit(VideoStreamEvent e);
  double queryDuration() const;

  EventLoop& loop_;
  std::string uri_;
  VideoStreamOptions options_;
  std::string audioSink_;
  GstElement* pipeline_ = nullptr;
  std::unique_ptr<gst::BusWatch> watch_;
  gst::PlaybackGuard guard_;
  std::shared_ptr<FrameBox> frames_ = std::make_shared<FrameBox>();
  std::atomic<gint64> lastPictureEndNs_{-1};  // written by the streaming thread
  std::function<void(const VideoStreamEvent&)> listener_;
  // Owned by the stream alone. Queued events hold it weakly, so they can tell that the stream has
  // been destroyed before they touch it.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  double duration_ = 0;
  double loadedDuration_ = 0;  // as the file gave it at its load
  double frameRate_ = 0;
  // What position() answers while the pipeline cannot be asked or gives no answer.
  double lastPosition_ = 0;
  // True from the first prerolled picture until the next load or a failure.
  bool loaded_ = false;
  bool playing_ = false;
  bool disposed_ = false;
};

// A local file that is not there. Told before GStreamer starts: whether its start on a missing
// file posts the reason before the state change fails depends on its elements.
bool missingFile(const std::string& uri) {
  // A URI that is not a local file gives no path, so it counts as present and is left to GStreamer
  // to judge.
  gchar* path = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
  const bool missing = path && !g_file_test(path, G_FILE_TEST_EXISTS);
  g_free(path);
  return missing;
}

// Uses GStreamer's own text for this error, so the report reads like one that came over the bus.
gst::Failure notFound() {
  gchar* text = gst_error_get_message(GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_NOT_FOUND);
  gst::Failure f{VideoErrorKind::StreamNotFound, GST_RESOURCE_ERROR_NOT_FOUND, text ? text : "not found"};
  g_free(text);
  return f;
}

GstVideoStream::GstVideoStream(EventLoop& loop, const std::string& fileUrl, const VideoStreamOptions& options,
                               const std::string& audioSink)
    : loop_(loop), uri_(locatorAsUrl(fileUrl)), options_(options), audioSink_(audioSink) {
  frames_->loop = &loop_;
  // Captures a bare this, which holds because dispose() empties show on the same thread that calls
  // it.
  frames_->show = [this](GstSample* sample) {
    if (options_.surface) options_.surface->setFrame(bitmapOf(sample));
  };
}

// Queues the event, so the listener does not run inside the method that raised it. The weak
// pointer is tested first, because the members after it may be read only while the stream exists.
void GstVideoStream::emit(VideoStreamEvent e) {
  loop_.post([this, alive = std::weak_ptr(alive_), e] {
    if (alive.lock() && !disposed_ && listener_) listener_(e);
  });
}

// Runs once per stream: later loads reuse the pipeline, as the URI does not change.
void GstVideoStream::build() {
  pipeline_ = gst_element_factory_make("playbin", nullptr);
  gst::limitDecoderThreads(pipeline_);
  GstElement* sink = gst_element_factory_make("appsink", nullptr);
  // bitmapOf wraps a single BGRA plane, so no other layout may reach the sink; square pixels let
  // width and height be drawn as they are.
  GstCaps* caps = gst_caps_from_string("video/x-raw,format=BGRA,pixel-aspect-ratio=1/1");
  // Keep only the newest picture; a late one is dropped by the sink instead of delaying the rest.
  g_object_set(sink, "caps", caps, "sync", TRUE, "max-buffers", 1u, "drop", TRUE, "qos", TRUE, nullptr);
  gst_caps_unref(caps);
  GstAppSinkCallbacks callbacks{};
  // Called for the picture that waits while paused, at load and after a seek. The frame is marked
  // before the preroll completes, so hasFrame() already holds when ASYNC_DONE reaches onMessage.
  callbacks.new_preroll = [](GstAppSink* s, gpointer self) {
    auto* stream = static_cast<GstVideoStream*>(self);
    if (GstSample* sample = gst_app_sink_pull_preroll(s)) {
      stream->guard_.frameDecoded();
      hand(stream->frames_, sample);
    }
    return GST_FLOW_OK;
  };
  // Called for pictures that come due during playback; these alone record where the pictures end,
  // for ended().
  callbacks.new_sample = [](GstAppSink* s, gpointer self) {
    auto* stream = static_cast<GstVideoStream*>(self);
    if (GstSample* sample = gst_app_sink_pull_sample(s)) {
      stream->guard_.frameDecoded();
      stream->lastPictureEndNs_.store(pictureEndNs(sample), std::memory_order_relaxed);
      hand(stream->frames_, sample);
    }
    return GST_FLOW_OK;
  };
  // The callbacks get a bare this. It stays valid because dispose() stops the streaming threads
  // before the stream is destroyed.
  gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, this, nullptr);
  // The duration is cast because this property reads a 64-bit integer from the variable arguments:
  // 0.5 s becomes 500000000 ns. The volume is held to 0..1 because playbin itself would accept
  // amplification above 1.
  g_object_set(pipeline_, "uri", uri_.c_str(), "video-sink", sink, "volume", std::clamp(options_.volume, 0.0, 1.0),
               "buffer-duration", static_cast<gint64>(options_.bufferSeconds * GST_SECOND), nullptr);
  // Video and sound only: no subtitles, no visualisation.
  g_object_set(pipeline_, "flags", 0x3, nullptr);
  if (!audioSink_.empty()) {
    GError* error = nullptr;
    // TRUE exposes the bin's unlinked pad, so that playbin can connect to it. If the description
    // gives no element, the property stays unset and playbin chooses the output.
    if (GstElement* audio = gst_parse_bin_from_description(audioSink_.c_str(), TRUE, &error))
      g_object_set(pipeline_, "audio-sink", audio, nullptr);
    if (error) g_error_free(error);
  }
  watch_ = std::make_unique<gst::BusWatch>(pipeline_, [this](GstMessage* m) { onMessage(m); });
}

// Also restarts a stream that has been loaded before. Success is not known on return: it comes
// with ASYNC_DONE, which leads to prerolled().
void GstVideoStream::load() {
  if (disposed_) return;
  std::string why;
  if (!gst::initialise(&why)) return fail({VideoErrorKind::Other, 0, why});
  // Must precede the resets below: once the streaming threads have stopped, no picture of the
  // previous load can mark the new one as having a frame.
  if (pipeline_) gst_element_set_state(pipeline_, GST_STATE_NULL);
  guard_.reset();
  lastPictureEndNs_.store(-1, std::memory_order_relaxed);
  loaded_ = false;
  playing_ = false;
  duration_ = 0;
  if (missingFile(uri_)) {
    // The verdict needs no check, since the guard has just been reset and this is its first
    // failure.
    guard_.fail(notFound());
    return fail(guard_.failure());
  }
  if (!pipeline_) build();
  // Paused at 0 s: the first picture is decoded and waits in the sink.
  if (gst_element_set_state(pipeline_, GST_STATE_PAUSED) != GST_STATE_CHANGE_FAILURE) return;
  if (guard_.startFailed(pipeline_, {VideoErrorKind::Other, 0, "the decoder could not start"}) ==
      gst::PlaybackGuard::Verdict::Failed)
    fail(guard_.failure());
}

void GstVideoStream::onMessage(GstMessage* m) {
  switch (GST_MESSAGE_TYPE(m)) {
    case GST_MESSAGE_ERROR:
      // One fault often posts several errors; those after the first come back as Ignore and raise
      // no further event.
      if (guard_.onError(m) == gst::PlaybackGuard::Verdict::Failed) fail(guard_.failure());
      break;
    case GST_MESSAGE_EOS: {
      const auto verdict = guard_.onEndOfStream();
      if (verdict == gst::PlaybackGuard::Verdict::Failed) fail(guard_.failure());
      if (verdict == gst::PlaybackGuard::Verdict::Complete) ended();
      break;
    }
    case GST_MESSAGE_ASYNC_DONE:
      // Each finished seek posts ASYNC_DONE too; the loaded_ test keeps those from sending
      // Metadata again.
      if (!loaded_ && !guard_.failed() && GST_MESSAGE_SRC(m) == GST_OBJECT(pipeline_)) prerolled();
      break;
    case GST_MESSAGE_DURATION_CHANGED:
      // Can only raise the value: with 10 s known, a failed query returns 0 and leaves 10 s.
      if (loaded_) duration_ = std::max(duration_, queryDuration());
      break;
    default: break;
  }
}

// In seconds, with 0 standing for unknown: 2500000000 ns gives 2.5.
double GstVideoStream::queryDuration() const {
  gint64 ns = 0;
  return gst_element_query_duration(pipeline_, GST_FORMAT_TIME, &ns) && ns > 0 ? static_cast<double>(ns) / GST_SECOND
                                                                               : 0;
}

// With a header promising 60 s and a last picture ending at 12.04 s, duration_ becomes 12.04 while
// the Complete event still carries the 60 s of the load. Without a recorded picture end, the
// current position is used instead.
void GstVideoStream::ended() {
  // Where the pictures truly end: a header may promise far more than the file holds, and the
  // position then runs on to the promised end with the sound.
  const gint64 lastPicture = lastPictureEndNs_.load(std::memory_order_relaxed);
  const double end = lastPicture > 0 ? static_cast<double>(lastPicture) / GST_SECOND : position();
  if (end > 0 && end < duration_) duration_ = end;
  lastPosition_ = duration_;
  playing_ = false;
  // Paused rather than stopped, so that a seek can still bring the stream back.
  gst_element_set_state(pipeline_, GST_STATE_PAUSED);
  VideoStreamEvent e = videoStreamEvent(VideoStreamEventType::Complete);
  e.duration = loadedDuration_;
  emit(e);
}

void GstVideoStream::prerolled() {
  // Loaded only once a picture has been decoded: a file cut short ends before its first one.
  if (!guard_.hasFrame()) {
    if (guard_.fail(gst::endedWithoutFrame()) == gst::PlaybackGuard::Verdict::Failed) fail(guard_.failure());
    return;
  }
  loaded_ = true;
  duration_ = loadedDuration_ = queryDuration();
  frameRate_ = 0;
  GstElement* sink = nullptr;
  // The getter returns a new reference, released below.
  g_object_get(pipeline_, "video-sink", &sink, nullptr);
  if (sink) {
    if (GstPad* pad = gst_element_get_static_pad(sink, "sink")) {
      if (GstCaps* caps = gst_pad_get_current_caps(pad)) {
        int num = 0, den = 1;
        // The negotiated caps carry the rate as a fraction: 30000/1001 gives about 29.97. If any
        // step on the way fails, the rate stays 0.
        if (gst_structure_get_fraction(gst_caps_get_structure(caps, 0), "framerate", &num, &den) && den > 0)
          frameRate_ = static_cast<double>(num) / den;
        gst_caps_unref(caps);
      }
      gst_object_unref(pad);
    }
    gst_object_unref(sink);
  }
  VideoStreamEvent e = videoStreamEvent(VideoStreamEventType::Metadata);
  e.duration = duration_;
  e.frameRate = frameRate_;
  emit(e);
}

// Stops the pipeline but keeps it, so load() can try again. With loaded_ cleared, position() falls
// back to lastPosition_.
void GstVideoStream::fail(gst::Failure failure) {
  playing_ = false;
  loaded_ = false;
  if (pipeline_) gst_element_set_state(pipeline_, GST_STATE_NULL);
  emit(videoStreamError(failure.kind, failure.text));
}

// Leaves playing_ alone, so a playing stream plays on and a paused one shows the new picture.
// Flushing discards what is queued, and the accurate flag lands on the asked time instead of a
// nearby key frame. A seek to -2 goes to 0.
void GstVideoStream::seek(double seconds) {
  if (disposed_ || !loaded_) return;
  lastPosition_ = std::max(0.0, seconds);
  gst_element_seek_simple(pipeline_, GST_FORMAT_TIME,
                          static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                          static_cast<gint64>(lastPosition_ * GST_SECOND));
}

void GstVideoStream::pause() {
  if (disposed_ || !loaded_) return;
  lastPosition_ = position();
  playing_ = false;
  gst_element_set_state(pipeline_, GST_STATE_PAUSED);
}

void GstVideoStream::resume() {
  if (disposed_ || !loaded_ || playing_) return;
  // Stays paused at its end until a seek brings it back.
  if (duration_ > 0 && position() >= duration_ - 0.01) return;
  playing_ = true;
  gst_element_set_state(pipeline_, GST_STATE_PLAYING);
  emit(videoStreamEvent(VideoStreamEventType::Start));
}

// Capped at the known duration, since the sound may run past the last picture: 12.5 s with a
// duration of 12.04 s reads as 12.04.
double GstVideoStream::position() const {
  if (!pipeline_ || !loaded_) return lastPosition_;
  gint64 ns = 0;
  if (!gst_element_query_position(pipeline_, GST_FORMAT_TIME, &ns) || ns < 0) return lastPosition_;
  const double at = static_cast<double>(ns) / GST_SECOND;
  return duration_ > 0 ? std::min(at, duration_) : at;
}

void GstVideoStream::clearPicture() {
  if (disposed_) return;
  frames_->take();
  if (options_.surface) options_.surface->clearFrame();
}

void GstVideoStream::setVolume(double volume) {
  if (!disposed_ && pipeline_) g_object_set(pipeline_, "volume", std::clamp(volume, 0.0, 1.0), nullptr);
}

// May be called more than once; the destructor calls it as well.
void GstVideoStream::dispose() {
  if (disposed_) return;
  disposed_ = true;
  listener_ = nullptr;
  // Removed before the pipeline, so no bus message reaches onMessage during the teardown.
  watch_.reset();
  if (pipeline_) {
    // Joins the streaming threads: no picture is handed over after this.
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    guint64 late = 0;
    GstElement* sink = nullptr;
    g_object_get(pipeline_, "video-sink", &sink, nullptr);
    if (sink) {
      GstStructure* stats = nullptr;
      g_object_get(sink, "stats", &stats, nullptr);
      if (stats) {
        gst_structure_get_uint64(stats, "dropped", &late);
        gst_structure_free(stats);
      }
      gst_object_unref(sink);
    }
    gst_object_unref(pipeline_);
    pipeline_ = nullptr;
    // The first number is the sink's count of pictures that came too late, the second those
    // replaced in the box. The box's counter is read without its lock because the threads that
    // write it have ended.
    std::fprintf(stderr, "runtime video: %s: %llu pictures dropped late, %llu not shown\n", uri_.c_str(),
                 static_cast<unsigned long long>(late), static_cast<unsigned long long>(frames_->dropped));
  }
  frames_->take();
  // A task still queued shares the box; finding show empty, it only releases its picture, if it
  // has one.
  frames_->show = nullptr;
  if (options_.surface) options_.surface->clearFrame();
}

}  // namespace

GstRuntimeVideo::GstRuntimeVideo(EventLoop& loop, std::string audioSink)
    : loop_(loop), audioSink_(std::move(audioSink)) {}

// Nothing is opened until load(). The stream copies the sink description but refers to the loop,
// which must outlive it.
std::unique_ptr<VideoStream> GstRuntimeVideo::createStream(const std::string& fileUrl,
                                                           const VideoStreamOptions& options) {
  return std::make_unique<GstVideoStream>(loop_, fileUrl, options, audioSink_);
}

}  // namespace krw
