/*
 * Produces one still frame from a local video with a private playbin pipeline. The constructor
 * builds the pipeline and pauses it; the first ASYNC_DONE goes through onMessage() to take(),
 * which seeks. The ASYNC_DONE after that finds seeking_ set, so the prerolled sample is pulled,
 * copied by pictureOf() and handed to end(). Errors, end of stream, the timeout and a refused
 * state change or seek also lead to end(), where ended_ lets only the first outcome count.
 */
#include "platform/linux/GstThumbnail.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <cstring>

#include "platform/linux/GstSetup.h"

namespace krw {
namespace {

constexpr int64_t kGiveUpAfterUs = 10'000'000;

// 0xAARRGGBB words in memory order on this little-endian machine.
constexpr const char* kPictureFormat = "BGRA";

ArgbImage pictureOf(GstSample* sample, int width, int height) {
  ArgbImage picture = ArgbImage::filled(width, height, 0xFF000000);
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  GstMapInfo map;
  if (!buffer || !gst_buffer_map(buffer, &map, GST_MAP_READ)) return {};
  GstVideoInfo info;
  const size_t row = static_cast<size_t>(width) * 4;
  const bool known = gst_video_info_from_caps(&info, gst_sample_get_caps(sample));
  const size_t stride = known ? static_cast<size_t>(GST_VIDEO_INFO_PLANE_STRIDE(&info, 0)) : row;
  // Rows may be padded, and the last one need not carry its padding: with width 250, height 3 and
  // stride 1024, 2 * 1024 + 1000 = 3048 bytes are enough. A smaller buffer gives an empty picture,
  // which counts as failure.
  if (map.size >= stride * static_cast<size_t>(height - 1) + row) {
    for (int y = 0; y < height; ++y)
      std::memcpy(&picture.pixels[static_cast<size_t>(y) * static_cast<size_t>(width)],
                  map.data + stride * static_cast<size_t>(y), row);
  } else {
    picture = {};
  }
  gst_buffer_unmap(buffer, &map);
  return picture;
}

}  // namespace

GstThumbnail::GstThumbnail(EventLoop& loop, const std::string& path, int width, int height, double atSeconds,
                           std::function<void(const ArgbImage&)> done, std::function<void()> failed,
                           std::function<void(GstThumbnail*)> finished)
    : loop_(loop), at_(atSeconds), done_(std::move(done)), failed_(std::move(failed)), finished_(std::move(finished)) {
  pipeline_ = gst_element_factory_make("playbin", nullptr);
  gst::limitDecoderThreads(pipeline_);
  GstElement* video = gst_parse_bin_from_description(
      "videoconvert ! videoscale ! capsfilter name=size ! appsink name=picture", TRUE, nullptr);
  // pictureOf() relies on these caps: it copies width * 4 bytes for each of height rows without
  // checking the sample's own size.
  GstCaps* caps =
      gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, kPictureFormat, "width", G_TYPE_INT, width, "height",
                          G_TYPE_INT, height, "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr);
  GstElement* size = gst_bin_get_by_name(GST_BIN(video), "size");
  g_object_set(size, "caps", caps, nullptr);
  gst_object_unref(size);
  gst_caps_unref(caps);
  sink_ = gst_bin_get_by_name(GST_BIN(video), "picture");
  g_object_set(pipeline_, "video-sink", video, "audio-sink", gst_element_factory_make("fakesink", nullptr), nullptr);
  gchar* uri = gst_filename_to_uri(path.c_str(), nullptr);
  g_object_set(pipeline_, "uri", uri ? uri : "", nullptr);
  g_free(uri);
  watch_ = std::make_unique<gst::BusWatch>(pipeline_, [this, width, height](GstMessage* m) {
    if (GST_MESSAGE_TYPE(m) == GST_MESSAGE_ASYNC_DONE && seeking_) {
      // A zero timeout keeps this pull from blocking the loop.
      GstSample* sample = gst_app_sink_try_pull_preroll(GST_APP_SINK(sink_), 0);
      const ArgbImage picture = sample ? pictureOf(sample, width, height) : ArgbImage{};
      if (sample) gst_sample_unref(sample);
      end(picture.pixels.empty() ? nullptr : &picture);
    } else {
      onMessage(m);
    }
  });
  timeout_ = loop_.after(kGiveUpAfterUs, [this] {
    // The timer has already fired, so its id is cleared before end() could cancel it.
    timeout_ = 0;
    end(nullptr);
  });
  if (gst_element_set_state(pipeline_, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) end(nullptr);
}

GstThumbnail::~GstThumbnail() {
  if (timeout_) loop_.cancel(timeout_);
  // The watch goes first, so no bus message reaches a half-destroyed object; GStreamer wants the
  // pipeline in NULL before its last reference is dropped.
  watch_.reset();
  gst_element_set_state(pipeline_, GST_STATE_NULL);
  gst_object_unref(sink_);
  gst_object_unref(pipeline_);
}

void GstThumbnail::onMessage(GstMessage* m) {
  switch (GST_MESSAGE_TYPE(m)) {
    case GST_MESSAGE_ERROR:
    case GST_MESSAGE_EOS: end(nullptr); break;
    case GST_MESSAGE_ASYNC_DONE: take(); break;
    default: break;
  }
}

void GstThumbnail::take() {
  // Set before the seek, so the next ASYNC_DONE is read as the frame's arrival and not as a reason
  // to seek again.
  seeking_ = true;
  if (!gst_element_seek_simple(pipeline_, GST_FORMAT_TIME,
                               static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                               static_cast<gint64>(at_ * GST_SECOND)))
    end(nullptr);
}

void GstThumbnail::end(const ArgbImage* picture) {
  if (ended_) return;
  ended_ = true;
  if (timeout_) loop_.cancel(timeout_);
  timeout_ = 0;
  // The answer goes out on the loop; this job is dropped after it.
  loop_.post([done = done_, failed = failed_, picture = picture ? *picture : ArgbImage{}, ok = picture != nullptr] {
    if (ok && done) done(picture);
    if (!ok && failed) failed();
  });
  // Must stay last: no member may be touched once the owner has been told.
  finished_(this);
}

}  // namespace krw
