// The native media-player view of the gtk backend for real, on a private X server: generated
// videos play in the window's layer stack above the stage, their events come in order on the
// loop, a truncated file fails once without ever playing, and thumbnails come from the file.
#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "GtkRun.h"
#include "TempDir.h"
#include "TestDisplay.h"
#include "TestVideo.h"
#include "platform/display/RectNode.h"
#include "platform/linux/GtkBackend.h"

namespace krw {
namespace {

using Type = MediaPlayerEventType;

// The generated red, after the encoder and the scaling.
bool reddish(Rgb c) { return c.r > 180 && c.g < 50 && c.b < 50; }

class NativeViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!ensureTestDisplay(&why)) GTEST_SKIP() << why;
    setup.storageBase = storage.path();
    setup.audioSink = "fakesink sync=true";  // no sound device on a test machine
    std::string error;
    backend = GtkBackend::create(setup, DeviceProfile{}, &error);
    ASSERT_TRUE(backend) << error;
    ASSERT_TRUE(until([&] { return backend->drawCount() > 0; }));
    ASSERT_TRUE(player().supported()) << "playbin or gtksink missing";
  }

  MediaPlayer& player() { return backend->platform().mediaPlayer; }
  bool until(const std::function<bool()>& done, double seconds = 3) { return runGtkUntil(*backend, done, seconds); }

  std::string video(const std::string& name, TestVideo spec) {
    const std::string path = storage / name;
    EXPECT_TRUE(writeTestVideo(path, spec)) << "gst-launch-1.0 could not write " << name;
    return path;
  }

  // A full-screen view whose events are kept.
  std::unique_ptr<MediaPlayerView> view() {
    MediaPlayerViewSettings settings;
    settings.viewport = {0, 0, backend->stage.screenWidth(), backend->stage.screenHeight()};
    auto v = player().createView(settings);
    if (v) v->setListener([this](const MediaPlayerEvent& e) { events.push_back(e); });
    return v;
  }
  size_t count(Type type) const {
    return static_cast<size_t>(
        std::count_if(events.begin(), events.end(), [&](const auto& e) { return e.type == type; }));
  }
  bool seen(Type type) const { return count(type) > 0; }

  TempDir storage;
  LinuxDeviceSetup setup;
  std::unique_ptr<GtkBackend> backend;
  std::vector<MediaPlayerEvent> events;
};

// A red 4:3 file on the black stage: the view shows it across the screen's height, black at its
// sides; the events come as loading, loaded, ready, playing, progress and complete.
TEST_F(NativeViewTest, AVideoPlaysAboveTheStageAndReportsItsEvents) {
  const std::string file = video("red.mp4", {.width = 320, .height = 240, .seconds = 2.5, .rgb = 0xE00000});
  auto v = view();
  ASSERT_TRUE(v);
  v->load(file);
  ASSERT_TRUE(until([&] { return seen(Type::Playing); }, 10));
  ASSERT_TRUE(until([&] { return reddish(screenPixel(640, 360)); }, 5)) << "the video never showed";
  EXPECT_TRUE(isBlack(screenPixel(20, 360))) << "the sides of a 4:3 picture on 16:9 are black";
  EXPECT_NEAR(v->duration(), 2.5, 0.1);
  ASSERT_TRUE(until([&] { return seen(Type::Complete); }, 10));
  std::vector<Type> order;
  for (const auto& e : events)
    if (e.type != Type::Progress && (order.empty() || order.back() != e.type)) order.push_back(e.type);
  EXPECT_EQ(order, (std::vector<Type>{Type::Loading, Type::Loaded, Type::Ready, Type::Playing, Type::Complete}));
  ASSERT_TRUE(seen(Type::Progress));
  const auto last =
      std::find_if(events.rbegin(), events.rend(), [](const auto& e) { return e.type == Type::Progress; });
  EXPECT_NEAR(last->total, 2.5, 0.1);
  EXPECT_GT(last->current, 0.5);

  // A seek to the start after the end plays the file again, and says so.
  v->seek(0);
  ASSERT_TRUE(until([&] { return count(Type::Playing) == 2; }, 5));
  ASSERT_TRUE(until([&] { return count(Type::Complete) == 2; }, 10));

  // Hidden, the stage shows again; destroyed, the view leaves the window.
  auto rect = std::make_shared<RectNode>(1280, 720, 0x0000FF);
  backend->stage.root()->addChild(rect);
  v->resize({-1, -1, 0, 0}, false);
  EXPECT_TRUE(until([&] { return screenPixel(640, 360).b > 200; }, 3));
  v->resize({0, 0, 1280, 720}, true);
  EXPECT_TRUE(until([&] { return reddish(screenPixel(640, 360)); }, 3));
  v->destroy();
  EXPECT_TRUE(until([&] { return screenPixel(640, 360).b > 200; }, 3));
}

// A file cut short before its media data ends without a frame: one error event, never playing,
// never complete.
TEST_F(NativeViewTest, ATruncatedFileFailsOnceWithoutPlaying) {
  const std::string file = video("cut.mp4", {.seconds = 2, .rgb = 0x00E000});
  const uintmax_t media = mediaDataOffset(file);
  ASSERT_GT(media, 0u);
  ASSERT_TRUE(truncateFile(file, media + 16));
  auto v = view();
  ASSERT_TRUE(v);
  v->load(file);
  ASSERT_TRUE(until([&] { return seen(Type::Error); }, 10));
  until([] { return false; }, 1.5);
  EXPECT_EQ(count(Type::Error), 1u);
  EXPECT_FALSE(seen(Type::Playing));
  EXPECT_FALSE(seen(Type::Complete));
  EXPECT_FALSE(seen(Type::Loaded));
  const auto error = std::find_if(events.begin(), events.end(), [](const auto& e) { return e.type == Type::Error; });
  EXPECT_FALSE(error->errorDescription.empty());
}

// A file whose header claims ten minutes but whose stream holds a few seconds completes where its
// pictures end.
TEST_F(NativeViewTest, AFileShorterThanItsHeaderCompletesWhereItsPicturesEnd) {
  const std::string file =
      video("forged.mp4", {.width = 64, .height = 36, .fps = 5, .seconds = 600, .rgb = 0xE00000, .audio = true});
  ASSERT_TRUE(keepFirstSeconds(file, 3, 600));
  auto v = view();
  ASSERT_TRUE(v);
  v->load(file);
  ASSERT_TRUE(until([&] { return seen(Type::Playing); }, 10));
  EXPECT_NEAR(v->duration(), 600, 1);
  ASSERT_TRUE(until([&] { return seen(Type::Complete); }, 20)) << "the view stands on its last picture";
}

// A file that cannot be opened fails at the start of its load, and GStreamer posts the same
// failure on the bus as well: one error event for both, with GStreamer's own reason.
TEST_F(NativeViewTest, AFileThatCannotBeOpenedGivesOneError) {
  std::filesystem::create_directories(storage / "folder.mp4");
  for (const std::string name : {"gone.mp4", "folder.mp4"}) {
    SCOPED_TRACE(name);
    events.clear();
    auto v = view();
    ASSERT_TRUE(v);
    v->load(storage / name);
    ASSERT_TRUE(until([&] { return seen(Type::Error); }, 10));
    until([] { return false; }, 1.5);
    EXPECT_EQ(count(Type::Error), 1u);
    EXPECT_FALSE(seen(Type::Loaded));
    const auto error = std::find_if(events.begin(), events.end(), [](const auto& e) { return e.type == Type::Error; });
    EXPECT_NE(error->errorCode, 0) << error->errorDescription;
    v->destroy();
  }
}

// A thumbnail is a frame of the file at the asked moment and size; a file that is not there fails.
TEST_F(NativeViewTest, ThumbnailsComeFromTheFile) {
  const std::string file = video("blue.mp4", {.width = 320, .height = 180, .seconds = 2, .rgb = 0x0000E0});
  std::optional<ArgbImage> picture;
  bool failed = false;
  player().thumbnail(
      file, 106, 60, 0.5, [&](const ArgbImage& p) { picture = p; }, [&] { failed = true; });
  ASSERT_TRUE(until([&] { return picture || failed; }, 10));
  ASSERT_TRUE(picture) << "the thumbnail failed";
  EXPECT_EQ(picture->width, 106);
  EXPECT_EQ(picture->height, 60);
  const uint32_t centre = picture->pixels[30 * 106 + 53];
  EXPECT_GT(centre & 0xFF, 180u) << std::hex << centre;
  EXPECT_LT((centre >> 16) & 0xFF, 40u) << std::hex << centre;

  bool missingFailed = false;
  player().thumbnail(
      storage / "none.mp4", 100, 50, 0, [](const ArgbImage&) {}, [&] { missingFailed = true; });
  EXPECT_TRUE(until([&] { return missingFailed; }, 10));
}

}  // namespace
}  // namespace krw
