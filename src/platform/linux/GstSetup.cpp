/*
 * Starts GStreamer and gives its players a common way to read what a pipeline reports. A BusWatch
 * passes bus messages to the player's handler, which asks a PlaybackGuard for a verdict; errors
 * are translated by failureOf on the way in. The guard keeps the first failure of a load and
 * ignores later ones. Whether a frame has arrived, noted from a streaming thread, decides if the
 * end of the stream means completion or failure.
 */
#include "platform/linux/GstSetup.h"

#include <gst/gst.h>
#include <gst/video/gstvideodecoder.h>

#include <algorithm>
#include <mutex>
#include <thread>

namespace krw::gst {
namespace {

// Error codes are numbered per domain, so the domain is compared before the code. What matches no
// case becomes Other.
VideoErrorKind kindOf(const GError* error) {
  if (error->domain == GST_STREAM_ERROR) {
    switch (error->code) {
      case GST_STREAM_ERROR_TYPE_NOT_FOUND:
      case GST_STREAM_ERROR_WRONG_TYPE:  // "This appears to be a text file"
        return VideoErrorKind::UnknownType;
      case GST_STREAM_ERROR_CODEC_NOT_FOUND: return VideoErrorKind::NoSupportedTrack;
      case GST_STREAM_ERROR_DEMUX:
      case GST_STREAM_ERROR_DECODE:
      case GST_STREAM_ERROR_FORMAT: return VideoErrorKind::InvalidStructure;
      default: return VideoErrorKind::Other;
    }
  }
  if (error->domain == GST_RESOURCE_ERROR &&
      (error->code == GST_RESOURCE_ERROR_NOT_FOUND || error->code == GST_RESOURCE_ERROR_OPEN_READ))
    return VideoErrorKind::StreamNotFound;
  if (error->domain == GST_CORE_ERROR && error->code == GST_CORE_ERROR_MISSING_PLUGIN)
    return VideoErrorKind::NoSupportedTrack;
  return VideoErrorKind::Other;
}

}  // namespace

bool initialise(std::string* error) {
  static std::once_flag once;
  static bool ready = false;
  static std::string reason;
  // Callers on other threads wait here until the first has finished; ready and reason do not
  // change afterwards and are read without a lock. A failed start is not tried again.
  std::call_once(once, [] {
    GError* why = nullptr;
    ready = gst_init_check(nullptr, nullptr, &why);
    if (!ready) reason = why ? why->message : "GStreamer could not start";
    if (why) g_error_free(why);
  });
  if (!ready && error) *error = reason;
  return ready;
}

Failure failureOf(GstMessage* message) {
  if (!message || GST_MESSAGE_TYPE(message) != GST_MESSAGE_ERROR) return {VideoErrorKind::Other, 0, "playback failed"};
  GError* error = nullptr;
  // Hands over a copy of the error, which is freed once its text is in the Failure.
  gst_message_parse_error(message, &error, nullptr);
  Failure f{kindOf(error), error->code, error->message ? error->message : "playback failed"};
  g_error_free(error);
  return f;
}

Failure endedWithoutFrame() { return {VideoErrorKind::InvalidStructure, 0, "ended without a first frame"}; }

// Call with the pipeline stopped, or a late frame of the old load could set the flag again.
void PlaybackGuard::reset() {
  frame_.store(false, std::memory_order_release);
  failed_ = false;
  failure_ = {};
}

// The first failure wins: after a decode error, an end of stream gets Ignore and failure() still
// holds the decode error.
PlaybackGuard::Verdict PlaybackGuard::fail(Failure failure) {
  if (failed_) return Verdict::Ignore;
  failed_ = true;
  failure_ = std::move(failure);
  return Verdict::Failed;
}

PlaybackGuard::Verdict PlaybackGuard::onError(GstMessage* message) {
  return failed_ ? Verdict::Ignore : fail(failureOf(message));
}

PlaybackGuard::Verdict PlaybackGuard::startFailed(GstElement* pipeline, Failure fallback) {
  GstBus* bus = gst_element_get_bus(pipeline);
  // Does not wait; it also discards messages queued ahead of the error.
  GstMessage* error = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR);
  gst_object_unref(bus);
  const Verdict verdict = error ? onError(error) : fail(std::move(fallback));
  if (error) gst_message_unref(error);
  return verdict;
}

PlaybackGuard::Verdict PlaybackGuard::onEndOfStream() {
  if (failed_) return Verdict::Ignore;
  return hasFrame() ? Verdict::Complete : fail(endedWithoutFrame());
}

namespace {

void onElementSetup(GstElement*, GstElement* element, gpointer) {
  if (!GST_IS_VIDEO_DECODER(element)) return;
  // Decoders differ in their properties, so the name and type are checked before the value is set.
  GParamSpec* threads = g_object_class_find_property(G_OBJECT_GET_CLASS(element), "max-threads");
  if (!threads || threads->value_type != G_TYPE_INT) return;
  // The core count may be reported as 0 when unknown, which the clamp turns into 1; 2 cores give 2
  // threads and 16 give 4.
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  g_object_set(element, "max-threads", std::clamp(cores, 1, kDecoderThreads), nullptr);
}

gboolean deliver(GstBus*, GstMessage* message, gpointer handler) {
  // A copy, so that the handler may destroy the watch it runs from.
  const auto run = *static_cast<std::function<void(GstMessage*)>*>(handler);
  run(message);
  return G_SOURCE_CONTINUE;
}
}  // namespace

// Connect before the playbin starts, as the signal fires while it sets up its elements.
void limitDecoderThreads(GstElement* playbin) {
  g_signal_connect(playbin, "element-setup", G_CALLBACK(onElementSetup), nullptr);
}

BusWatch::BusWatch(GstElement* pipeline, std::function<void(GstMessage*)> handler) : handler_(std::move(handler)) {
  GstBus* bus = gst_element_get_bus(pipeline);
  // The bus keeps the address of handler_, so the object must stay where it is. The id is 0 if the
  // watch could not be added, for instance because the bus already has one.
  sourceId_ = gst_bus_add_watch(bus, deliver, &handler_);
  gst_object_unref(bus);
}

BusWatch::~BusWatch() {
  if (sourceId_) g_source_remove(sourceId_);
}

}  // namespace krw::gst
