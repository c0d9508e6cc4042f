// Real files through GStreamer and the shared set-up: a whole file plays to its end, a truncated
// one fails before it can count as played, one failure is reported once, the software decoder
// keeps to a few threads.
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <gst/video/gstvideodecoder.h>

#include <optional>
#include <string>
#include <vector>

#include "TempDir.h"
#include "TestVideo.h"
#include "platform/linux/GstSetup.h"

namespace krw {
namespace {

using gst::PlaybackGuard;
using Verdict = PlaybackGuard::Verdict;

// One file decoded into an appsink as fast as it goes, its bus read on GLib's main context.
struct Playback {
  PlaybackGuard guard;
  std::vector<Verdict> verdicts;  // every verdict that was not Ignore
  GstElement* pipeline = nullptr;

  explicit Playback(const std::string& path) {
    pipeline = gst_element_factory_make("playbin", nullptr);
    GstElement* sink = gst_element_factory_make("appsink", nullptr);
    g_object_set(sink, "sync", FALSE, nullptr);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = [](GstAppSink* s, gpointer self) {
      GstSample* sample = gst_app_sink_pull_sample(s);
      if (sample) static_cast<Playback*>(self)->guard.frameDecoded();
      gst_sample_unref(sample);
      return GST_FLOW_OK;
    };
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, this, nullptr);
    g_object_set(pipeline, "video-sink", sink, "audio-sink", gst_element_factory_make("fakesink", nullptr), nullptr);
    gchar* uri = gst_filename_to_uri(path.c_str(), nullptr);
    g_object_set(pipeline, "uri", uri, nullptr);
    g_free(uri);
  }
  ~Playback() {
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
  }
  Playback(const Playback&) = delete;
  Playback& operator=(const Playback&) = delete;

  // Plays until the first verdict, then a little longer to collect repeats of it.
  void run(double seconds = 20) {
    gst::BusWatch watch(pipeline, [this](GstMessage* m) {
      Verdict v = Verdict::Ignore;
      if (GST_MESSAGE_TYPE(m) == GST_MESSAGE_ERROR) v = guard.onError(m);
      if (GST_MESSAGE_TYPE(m) == GST_MESSAGE_EOS) v = guard.onEndOfStream();
      if (v != Verdict::Ignore) verdicts.push_back(v);
    });
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    const gint64 end = g_get_monotonic_time() + static_cast<gint64>(seconds * 1e6);
    gint64 settle = 0;
    while (g_get_monotonic_time() < (settle ? settle : end)) {
      g_main_context_iteration(nullptr, FALSE);
      if (!settle && !verdicts.empty()) settle = g_get_monotonic_time() + 300000;
      g_usleep(1000);
    }
  }
};

class GstPlaybackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(gst::initialise(&why)) << why;
    ASSERT_TRUE(writeTestVideo(path, {.seconds = 1})) << "gst-launch-1.0 could not write the test video";
  }
  TempDir dir;
  std::string path = dir / "clip.mp4";
};

TEST_F(GstPlaybackTest, AWholeFilePlaysToItsEnd) {
  Playback p(path);
  p.run();
  EXPECT_TRUE(p.guard.hasFrame());
  EXPECT_EQ(p.verdicts, std::vector<Verdict>{Verdict::Complete});
}

TEST_F(GstPlaybackTest, ATruncatedFileFailsOnceAndNeverCompletes) {
  // The index is whole, the media data is cut inside the first frame: GStreamer reads the
  // file to its end without an error and without a frame.
  const uintmax_t media = mediaDataOffset(path);
  ASSERT_GT(media, 0u);
  ASSERT_TRUE(truncateFile(path, media + 20));
  Playback p(path);
  p.run();
  EXPECT_FALSE(p.guard.hasFrame());
  ASSERT_EQ(p.verdicts, std::vector<Verdict>{Verdict::Failed});
  EXPECT_EQ(p.guard.failure().text, "ended without a first frame");
}

TEST_F(GstPlaybackTest, AFileCutBeforeItsIndexEndsIsDamaged) {
  ASSERT_TRUE(truncateFile(path, mediaDataOffset(path) / 2));
  Playback p(path);
  p.run();
  ASSERT_EQ(p.verdicts, std::vector<Verdict>{Verdict::Failed}) << "several ERROR messages, one failure";
  EXPECT_EQ(p.guard.failure().kind, VideoErrorKind::InvalidStructure) << p.guard.failure().text;
}

TEST_F(GstPlaybackTest, AFileThatIsNoVideoIsOfUnknownType) {
  TempDir other;
  other.write("notes.mp4", std::string(4096, 'x'));
  Playback p(other / "notes.mp4");
  p.run();
  ASSERT_EQ(p.verdicts, std::vector<Verdict>{Verdict::Failed});
  EXPECT_EQ(p.guard.failure().kind, VideoErrorKind::UnknownType) << p.guard.failure().text;
}

// The thread limit of every video decoder in the pipeline that has one (0: it chooses itself).
std::vector<int> decoderThreads(GstElement* pipeline) {
  std::vector<int> found;
  GstIterator* it = gst_bin_iterate_recurse(GST_BIN(pipeline));
  GValue item = G_VALUE_INIT;
  while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
    auto* element = GST_ELEMENT(g_value_get_object(&item));
    if (GST_IS_VIDEO_DECODER(element) && g_object_class_find_property(G_OBJECT_GET_CLASS(element), "max-threads")) {
      int threads = -1;
      g_object_get(element, "max-threads", &threads, nullptr);
      found.push_back(threads);
    }
    g_value_reset(&item);
  }
  g_value_unset(&item);
  gst_iterator_free(it);
  return found;
}

TEST_F(GstPlaybackTest, TheDecoderKeepsToAFewThreadsAndStillPlaysTheFileThrough) {
  // Left to choose, the decoder starts a thread a core, each holding pictures of its own.
  Playback p(path);
  gst::limitDecoderThreads(p.pipeline);
  p.run();
  EXPECT_EQ(p.verdicts, std::vector<Verdict>{Verdict::Complete});
  const std::vector<int> threads = decoderThreads(p.pipeline);
  ASSERT_EQ(threads.size(), 1u) << "one software decoder with a thread limit";
  EXPECT_GE(threads[0], 1);
  EXPECT_LE(threads[0], gst::kDecoderThreads);
}

}  // namespace
}  // namespace krw
