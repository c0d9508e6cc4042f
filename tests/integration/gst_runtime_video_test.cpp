// The runtime video on GStreamer for real: generated files decoded into a video surface, with the
// events, positions and failures the video item relies on.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "TempDir.h"
#include "TestVideo.h"
#include "platform/display/Bitmap.h"
#include "platform/display/VideoSurfaceNode.h"
#include "platform/linux/GstRuntimeVideo.h"
#include "platform/linux/GstSetup.h"
#include "platform/loop/SystemClock.h"

namespace krw {
namespace {

class GstRuntimeVideoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(gst::initialise(&why)) << why;
    ASSERT_TRUE(writeTestVideo(path, {.seconds = 2, .rgb = 0x00FF00})) << "gst-launch-1.0 could not write the video";
  }

  // A file named as the media cache names it: "file:///" and the native path as it stands.
  std::unique_ptr<VideoStream> open(const std::string& file) {
    VideoStreamOptions options;
    options.surface = surface;
    auto stream = decoder.createStream("file:///" + file, options);
    stream->setListener([this](const VideoStreamEvent& e) { events.push_back(e); });
    return stream;
  }
  // Runs GLib's context alone, as after the loop has stopped.
  static void runGlibFor(double seconds) {
    const gint64 end = g_get_monotonic_time() + static_cast<gint64>(seconds * 1e6);
    while (g_get_monotonic_time() < end) {
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      g_usleep(2000);
    }
  }
  // Runs GLib's context and the loop until done() holds or the time is up.
  bool runUntil(const std::function<bool()>& done, double seconds = 10) {
    const gint64 end = g_get_monotonic_time() + static_cast<gint64>(seconds * 1e6);
    while (g_get_monotonic_time() < end) {
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      loop.runDue();
      if (done()) return true;
      g_usleep(2000);
    }
    return false;
  }
  int count(VideoStreamEventType type) const {
    int n = 0;
    for (const auto& e : events) n += e.type == type;
    return n;
  }
  uint32_t centre() const {
    const auto& frame = surface->frame();
    return frame ? frame->pixel(frame->width() / 2, frame->height() / 2) : 0;
  }

  TempDir dir;
  std::string path = dir / "green #1 50%.mp4";  // a URL parser would cut it at "#"
  SystemClock clock;
  EventLoop loop{clock};
  GstRuntimeVideo decoder{loop, "fakesink sync=true"};
  std::shared_ptr<VideoSurfaceNode> surface = std::make_shared<VideoSurfaceNode>(320, 180);
  std::vector<VideoStreamEvent> events;
};

bool isGreen(uint32_t argb) {
  return (argb >> 24) == 0xFF && ((argb >> 16) & 0xFF) < 40 && ((argb >> 8) & 0xFF) > 200 && (argb & 0xFF) < 40;
}

TEST_F(GstRuntimeVideoTest, LoadsPausedShowsItsPicturesAndStopsAtItsEnd) {
  auto stream = open(path);
  stream->load();
  ASSERT_TRUE(runUntil([&] { return count(VideoStreamEventType::Metadata) == 1; }));
  EXPECT_NEAR(events[0].duration, 2, 0.1);
  EXPECT_EQ(events[0].frameRate, 30);
  EXPECT_TRUE(stream->paused());
  EXPECT_TRUE(isGreen(centre())) << std::hex << centre() << ": the first picture waits on the surface";
  runUntil([] { return false; }, 0.3);
  EXPECT_EQ(stream->position(), 0) << "loaded paused at 0 s";

  stream->resume();
  ASSERT_TRUE(runUntil([&] { return count(VideoStreamEventType::Complete) == 1; }, 10));
  EXPECT_TRUE(stream->paused());
  EXPECT_NEAR(stream->position(), 2, 0.1);
  stream->resume();
  runUntil([] { return false; }, 0.3);
  EXPECT_TRUE(stream->paused()) << "stays at its end until a seek";

  stream->seek(0);
  stream->resume();
  ASSERT_TRUE(runUntil([&] { return stream->position() > 0.5; }, 5)) << "plays again after a seek to 0 s";
  stream->clearPicture();
  stream->pause();
  EXPECT_EQ(surface->frame(), nullptr);
  stream->dispose();
  const size_t seen = events.size();
  runUntil([] { return false; }, 0.3);
  EXPECT_EQ(events.size(), seen) << "no events after dispose";
}

TEST_F(GstRuntimeVideoTest, ATruncatedFileFailsOnceAndShowsNothing) {
  ASSERT_TRUE(truncateFile(path, mediaDataOffset(path) + 20));
  auto stream = open(path);
  stream->load();
  ASSERT_TRUE(runUntil([&] { return count(VideoStreamEventType::Error) > 0; }));
  runUntil([] { return false; }, 0.5);
  EXPECT_EQ(count(VideoStreamEventType::Error), 1);
  EXPECT_EQ(count(VideoStreamEventType::Metadata), 0);
  EXPECT_EQ(events.back().errorKind, VideoErrorKind::InvalidStructure);
  EXPECT_EQ(events.back().errorText, "ended without a first frame");

  // Loading again fails again, once more.
  stream->load();
  ASSERT_TRUE(runUntil([&] { return count(VideoStreamEventType::Error) == 2; }));
}

// A file whose header claims ten minutes but whose stream holds a few seconds ends where its pictures
// end: its duration is then where it ended, and its end tells the duration the file gave.
TEST_F(GstRuntimeVideoTest, AStreamShorterThanItsHeaderEndsWhereItsPicturesEnd) {
  const std::string forged = dir / "forged.mp4";
  ASSERT_TRUE(
      writeTestVideo(forged, {.width = 64, .height = 36, .fps = 5, .seconds = 600, .rgb = 0x00FF00, .audio = true}));
  ASSERT_TRUE(keepFirstSeconds(forged, 3, 600));
  auto stream = open(forged);
  stream->load();
  ASSERT_TRUE(runUntil([&] { return count(VideoStreamEventType::Metadata) == 1; }));
  EXPECT_NEAR(events[0].duration, 600, 1);
  stream->resume();
  ASSERT_TRUE(runUntil([&] { return count(VideoStreamEventType::Complete) == 1; }, 20));
  EXPECT_NEAR(events.back().duration, 600, 1) << "the duration the file gave";
  EXPECT_LT(stream->duration(), 10);
  EXPECT_NEAR(stream->duration(), stream->position(), 0.5);

  // Played again from its start, it ends there again.
  stream->seek(0);
  stream->resume();
  ASSERT_TRUE(runUntil([&] { return count(VideoStreamEventType::Complete) == 2; }, 20));
  EXPECT_NEAR(events.back().duration, 600, 1);
  EXPECT_LT(stream->duration(), 10);
}

// A playing stream's pictures reach the surface only in the loop's own rounds, handed over
// through its thread-safe entry (a checked build ends the test at any other way in); once the
// loop has stopped and the stream has gone, nothing of it reaches the loop any more.
TEST_F(GstRuntimeVideoTest, PicturesComeOnlyThroughTheLoopAndStopWithTheStream) {
  auto stream = open(path);
  stream->load();
  ASSERT_TRUE(runUntil([&] { return count(VideoStreamEventType::Metadata) == 1; }));
  stream->resume();
  ASSERT_TRUE(runUntil([&] { return stream->position() > 0.2; }));
  const auto shown = surface->frame();
  runGlibFor(0.3);
  EXPECT_EQ(surface->frame(), shown) << "a picture was shown outside the loop's round";
  EXPECT_FALSE(loop.idle()) << "the pictures wait for the loop";
  loop.runDue();
  EXPECT_NE(surface->frame(), shown);

  // The loop stops with the stream playing; the stream goes, then its surface.
  runGlibFor(0.2);
  stream.reset();
  surface.reset();
  const size_t seen = events.size();
  loop.runDue();
  runGlibFor(0.3);
  EXPECT_TRUE(loop.idle()) << "a stream that has gone still hands pictures over";
  EXPECT_EQ(events.size(), seen);
}

// Never there, or gone before a later load of the same stream (its decoder built already).
TEST_F(GstRuntimeVideoTest, AMissingFileIsNotFound) {
  auto never = open(dir / "gone.mp4");
  never->load();
  ASSERT_TRUE(runUntil([&] { return count(VideoStreamEventType::Error) == 1; }));
  EXPECT_EQ(events.back().errorKind, VideoErrorKind::StreamNotFound) << events.back().errorText;

  auto gone = open(path);
  gone->load();
  ASSERT_TRUE(runUntil([&] { return count(VideoStreamEventType::Metadata) == 1; }));
  std::filesystem::remove(path);
  gone->load();
  ASSERT_TRUE(runUntil([&] { return count(VideoStreamEventType::Error) == 2; }));
  EXPECT_EQ(events.back().errorKind, VideoErrorKind::StreamNotFound) << events.back().errorText;
  runUntil([] { return false; }, 0.3);
  EXPECT_EQ(count(VideoStreamEventType::Error), 2) << "one failure, reported once";
}

}  // namespace
}  // namespace krw
