#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TempDir.h"
#include "platform/fs/FileSystem.h"
#include "players/PictureCache.h"

namespace krw {
namespace {

constexpr size_t kPictureBytes = 10 * 10 * 4;

struct PictureCacheTest : ::testing::Test {
  TempDir dir;
  PictureCache cache{3 * kPictureBytes};

  std::string file(const std::string& name, const std::string& bytes = "picture") {
    const std::string path = dir / name;
    EXPECT_TRUE(FileSystem::atomicReplace(path, bytes));
    return path;
  }
  static BitmapPtr picture() { return Bitmap::filled(10, 10, 0xFF112233); }
  // Frames of 10x10 pixels: each counts as much as one picture.
  static AnimationPtr animation(size_t frames) {
    return Animation::make(10, 10, std::vector<int>(frames, 100), [](size_t) { return picture(); });
  }
};

TEST_F(PictureCacheTest, AKeptPictureIsFoundForItsFileAndBoxOnly) {
  const std::string a = file("a.jpg");
  const BitmapPtr kept = picture();
  cache.keep(a, 1920, 1080, kept);
  EXPECT_EQ(cache.find(a, 1920, 1080), kept);
  EXPECT_EQ(cache.find(a, 1080, 1920), nullptr) << "fitted into another box";
  EXPECT_EQ(cache.find(file("b.jpg"), 1920, 1080), nullptr);
  EXPECT_EQ(cache.find(dir / "missing.jpg", 1920, 1080), nullptr);
}

// A file downloaded again under the same name is a new picture, however alike it looks.
TEST_F(PictureCacheTest, AFileReplacedUnderItsNameIsDecodedAnew) {
  const std::string a = file("a.jpg", "first");
  cache.keep(a, 1920, 1080, picture());
  file("a.jpg", "other");
  EXPECT_EQ(cache.find(a, 1920, 1080), nullptr);
  const BitmapPtr fresh = picture();
  cache.keep(a, 1920, 1080, fresh);
  EXPECT_EQ(cache.find(a, 1920, 1080), fresh);
  EXPECT_EQ(cache.bytes(), kPictureBytes) << "the old form is let go";
}

// The least recently used picture goes first; a picture beyond the whole budget is not kept.
TEST_F(PictureCacheTest, TheBudgetKeepsTheMostRecentlyUsed) {
  const std::string a = file("a.jpg"), b = file("b.jpg"), c = file("c.jpg"), d = file("d.jpg");
  for (const auto& path : {a, b, c}) cache.keep(path, 1920, 1080, picture());
  ASSERT_NE(cache.find(a, 1920, 1080), nullptr);  // a is the most recent now; b the oldest
  cache.keep(d, 1920, 1080, picture());
  EXPECT_EQ(cache.find(b, 1920, 1080), nullptr);
  for (const auto& path : {a, c, d}) EXPECT_NE(cache.find(path, 1920, 1080), nullptr) << path;
  EXPECT_EQ(cache.bytes(), 3 * kPictureBytes);

  cache.keep(file("huge.png"), 1920, 1080, Bitmap::filled(40, 40, 0xFF000000));
  EXPECT_EQ(cache.find(dir / "huge.png", 1920, 1080), nullptr);
  EXPECT_NE(cache.find(a, 1920, 1080), nullptr) << "nothing was pushed out for it";
}

// An animation comes back as it was kept while its file stands as it was, and counts as all its
// frames: one larger than the budget is decoded at each showing, pushing nothing out.
TEST_F(PictureCacheTest, AnimationsAreKeptByFileAndCountedByTheirFrames) {
  const std::string gif = file("a.gif", "first");
  const AnimationPtr kept = animation(2);
  cache.keepAnimation(gif, kept);
  EXPECT_EQ(cache.findAnimation(gif), kept);
  EXPECT_EQ(cache.find(gif, 1920, 1080), nullptr) << "a still decode of the file is another form";
  EXPECT_EQ(cache.bytes(), 2 * kPictureBytes);

  const std::string still = file("b.jpg");
  cache.keep(still, 1920, 1080, picture());
  cache.keepAnimation(file("long.gif"), animation(4));
  EXPECT_EQ(cache.findAnimation(dir / "long.gif"), nullptr);
  EXPECT_NE(cache.find(still, 1920, 1080), nullptr) << "nothing was pushed out for it";

  file("a.gif", "other");
  EXPECT_EQ(cache.findAnimation(gif), nullptr) << "a file replaced under its name is decoded anew";
}

}  // namespace
}  // namespace krw
