#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TempDir.h"
#include "platform/capture/ImageEncoder.h"
#include "platform/display/ImageDecoder.h"
#include "platform/fs/FileSystem.h"
#include "players/PictureCache.h"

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
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) names.push_back(entry.path().string());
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

}  // namespace
}  // namespace krw
