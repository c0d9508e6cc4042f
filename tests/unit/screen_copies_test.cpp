#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "TempDir.h"
#include "platform/capture/ImageEncoder.h"
#include "platform/display/ImageDecoder.h"
#include "platform/fs/FileSystem.h"
#include "platform/loop/SystemClock.h"
#include "players/PictureCache.h"
#include "players/PictureLoader.h"

namespace krw {
namespace {

struct ScreenCopiesTest : ::testing::Test {
  TempDir dir;
  const std::string folder = dir / "copies";

  // A picture of one colour (0xAARRGGBB, not premultiplied), as JPEG or PNG.
  std::string picture(const std::string& name, int width, int height, uint32_t argb = 0xFF3366CC) {
    const BitmapPtr bitmap = Bitmap::filled(width, height, argb);
    const bool png = name.ends_with(".png");
    const std::string path = dir / name;
    EXPECT_TRUE(FileSystem::atomicReplace(path, png ? encodePng(*bitmap) : encodeJpeg(*bitmap, 95)));
    return path;
  }
  std::vector<std::string> copies() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
      if (!FileSystem::isTempLeftover(entry.path().filename().string())) names.push_back(entry.path().string());
    return names;
  }
  static BitmapPtr decoded(const std::string& path) { return decodeImageFile(path, 100, 100).bitmap; }
};

// A picture decoded into a box much smaller than itself comes back, in a cache that has never
// seen it (the player started again), from its copy: the same size and colour, opaque pictures
// as JPEG, transparent ones as PNG.
TEST_F(ScreenCopiesTest, ALargePictureComesBackFromItsCopy) {
  struct Case {
    const char* name;
    uint32_t argb;
    const char* kind;
  } cases[] = {{"photo.jpg", 0xFF3366CC, ".jpg"}, {"logo.png", 0x80FF0000, ".png"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(folder);
    const std::string path = picture(c.name, 400, 300, c.argb);
    const BitmapPtr first = decoded(path);
    ASSERT_TRUE(first);
    {
      PictureCache cache(0);
      cache.keepCopiesIn(folder, 1 << 20);
      cache.keep(path, 100, 100, first);
    }
    ASSERT_EQ(copies().size(), 1u);
    EXPECT_TRUE(copies()[0].ends_with(c.kind));
    PictureCache later(0);
    later.keepCopiesIn(folder, 1 << 20);
    const BitmapPtr again = later.find(path, 100, 100);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->width(), 100);
    EXPECT_EQ(again->height(), 75);
    for (int shift : {24, 16, 8, 0}) {
      const int want = static_cast<int>(first->pixel(50, 37) >> shift & 0xFF);
      EXPECT_NEAR(static_cast<int>(again->pixel(50, 37) >> shift & 0xFF), want, 3) << "channel at bit " << shift;
    }
    EXPECT_EQ(later.find(path, 200, 200), nullptr) << "another box has no copy";
  }
}

// No copy where it would not be faster, of a file replaced since, or that is damaged.
TEST_F(ScreenCopiesTest, ACopyIsOnlyTakenForThePictureItWasMadeFrom) {
  PictureCache cache(0);
  cache.keepCopiesIn(folder, 1 << 20);
  const std::string near = picture("near.jpg", 120, 90);
  cache.keep(near, 100, 100, decoded(near));
  EXPECT_TRUE(copies().empty()) << "a picture with less than twice the pixels of its box";

  const std::string path = picture("photo.jpg", 400, 300);
  cache.keep(path, 100, 100, decoded(path));
  ASSERT_EQ(copies().size(), 1u);
  picture("photo.jpg", 400, 300, 0xFF00FF00);  // downloaded again under its name
  EXPECT_EQ(cache.find(path, 100, 100), nullptr);

  cache.keep(path, 100, 100, decoded(path));
  for (const auto& copy : copies()) ASSERT_TRUE(FileSystem::atomicReplace(copy, "not a picture"));
  EXPECT_EQ(cache.find(path, 100, 100), nullptr);
  EXPECT_EQ(copies().size(), 1u) << "only the old copy is left; the damaged one is gone";
}

// Beyond the budget the least recently used copies go, never the one just made.
TEST_F(ScreenCopiesTest, TheBudgetHoldsAndTheNewestCopyStays) {
  const std::string a = picture("a.jpg", 400, 300, 0xFF102030), b = picture("b.jpg", 400, 300, 0xFF405060);
  PictureCache probe(0);
  probe.keepCopiesIn(folder, 1 << 20);
  probe.keep(a, 100, 100, decoded(a));
  const uint64_t oneCopy = FileSystem::fileSize(copies().at(0)).value.value_or(0);
  std::filesystem::remove_all(folder);

  PictureCache cache(0);
  cache.keepCopiesIn(folder, oneCopy + oneCopy / 2);
  cache.keep(a, 100, 100, decoded(a));
  cache.keep(b, 100, 100, decoded(b));
  EXPECT_EQ(copies().size(), 1u);
  PictureCache later(0);
  later.keepCopiesIn(folder, oneCopy + oneCopy / 2);
  EXPECT_NE(later.find(b, 100, 100), nullptr);
  EXPECT_EQ(later.find(a, 100, 100), nullptr);

  later.forgetAll();  // the downloads were deleted: nothing made from them stays
  EXPECT_TRUE(copies().empty());
  EXPECT_EQ(later.find(b, 100, 100), nullptr);
}

// Copies made ahead, on a thread of their own, handed back through a real loop.
struct CopiesAheadTest : ScreenCopiesTest {
  SystemClock clock;
  EventLoop loop{clock};
  ThreadWork work;
  PictureCache cache{0};
  CopiesAheadTest() { cache.keepCopiesIn(folder, 1 << 20, &loop, &work); }

  // Runs the loop until the condition holds; false after ten seconds.
  bool runUntil(const std::function<bool()>& holds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!holds()) {
      if (std::chrono::steady_clock::now() > end) return false;
      loop.runDue();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  // Whether no copy of these pictures is waiting or under way.
  bool done(const std::vector<std::string>& paths) {
    return std::none_of(paths.begin(), paths.end(),
                        [&](const auto& p) { return cache.afterPrepared(p, 100, 100, [] {}); });
  }
  bool copied(const std::string& path) {
    PictureCache later(0);
    later.keepCopiesIn(folder, 1 << 20);
    return later.find(path, 100, 100) != nullptr;
  }
};

// Only a still picture much larger than its box gets a copy made ahead; a video, a GIF or a
// picture near the box's size is left as it is.
TEST_F(CopiesAheadTest, OnlyLargeStillPicturesGetACopyAhead) {
  const std::string photo = picture("photo.jpg", 400, 300), logo = picture("logo.png", 400, 400, 0x80FF0000);
  const std::string near = picture("near.jpg", 120, 90), video = dir / "clip.mp4", gif = dir / "anim.gif";
  ASSERT_TRUE(FileSystem::atomicReplace(video, std::string("\0\0\0\x18"
                                                           "ftypmp42",
                                                           12) +
                                                   std::string(5000, 'v')));
  ASSERT_TRUE(FileSystem::atomicReplace(gif, "GIF89a" + std::string(100, '\0')));
  for (const auto& path : {photo, logo, near, video, gif}) cache.prepare(path, 100, 100);
  ASSERT_TRUE(runUntil([&] { return done({photo, logo, near, video, gif}); }));
  EXPECT_TRUE(copied(photo));
  EXPECT_TRUE(copied(logo));
  const std::vector<std::string> made = copies();
  EXPECT_EQ(made.size(), 2u) << "none for the small picture, the video or the GIF";
  EXPECT_TRUE(std::any_of(made.begin(), made.end(), [](const auto& c) { return c.ends_with(".png"); }));
  cache.prepare(photo, 100, 100);
  EXPECT_FALSE(cache.afterPrepared(photo, 100, 100, [] {})) << "a picture with its copy is not made again";
}

// A picture loaded while its copy is being made waits for the copy, so that the file is not
// decoded twice at once, and then stands ready at the box's size.
TEST_F(CopiesAheadTest, ALoadWaitsForTheCopyUnderWay) {
  const std::string path = picture("photo.jpg", 400, 300);
  cache.prepare(path, 100, 100);
  PictureLoader::Options options;
  options.path = path;
  options.width = options.height = 100;
  options.cache = &cache;
  auto loader = std::make_shared<PictureLoader>(loop, options);
  bool ready = false;
  loader->load([&](bool ok, ImageError, const std::string&) { ready = ok; });
  loop.runDue();
  EXPECT_FALSE(ready) << "not decoded from its file beside the copy";
  ASSERT_TRUE(runUntil([&] { return ready; }));
  EXPECT_EQ(copies().size(), 1u);
  EXPECT_EQ(loader->node()->children().size(), 2u) << "background and picture";
}

// Forgetting every picture (the cache was cleared) drops the copies still to be made: no copy of
// a deleted download appears afterwards.
TEST_F(CopiesAheadTest, ForgettingDropsTheCopiesUnderWay) {
  const std::string a = picture("a.jpg", 400, 300, 0xFF102030), b = picture("b.jpg", 400, 300, 0xFF405060);
  const std::string c = picture("c.jpg", 400, 300, 0xFF708090);
  cache.prepare(a, 100, 100);
  cache.prepare(b, 100, 100);
  bool waited = false;
  ASSERT_TRUE(cache.afterPrepared(b, 100, 100, [&] { waited = true; }));
  cache.forgetAll();
  ASSERT_TRUE(runUntil([&] { return waited; })) << "a load waiting for a dropped copy goes on";
  cache.prepare(c, 100, 100);  // made after whatever was under way
  ASSERT_TRUE(runUntil([&] { return done({c}); }));
  EXPECT_EQ(copies().size(), 1u);
  EXPECT_TRUE(copied(c));
}

}  // namespace
}  // namespace krw
