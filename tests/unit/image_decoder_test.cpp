/*
 * Checks still and animated picture decoding on bytes the tests make themselves: flat, noisy and
 * striped pictures are encoded to PNG, JPEG or GIF and decoded again, and broken input comes from
 * cutting, forging or altering such bytes. The same picture is decoded from memory and from a
 * temporary file, and the results are compared by size, pixels and error kind. The last test plays
 * a decoded GIF in a node on the rig's clock and reads back the frame number and the rendered
 * colour.
 */
#include <cairo.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "DisplayRig.h"
#include "GifWriter.h"
#include "platform/capture/ImageEncoder.h"
#include "platform/display/AnimatedBitmapNode.h"
#include "platform/display/ImageDecoder.h"
#include "platform/display/ImageStream.h"
#include "platform/display/Renderer.h"

namespace krw {
namespace {

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF;

uint32_t rgb(const Bitmap& b, int x, int y) { return b.pixel(x, y) & 0xFFFFFF; }

std::string pngOf(int w, int h, uint32_t argb) { return encodePng(*Bitmap::filled(w, h, argb)); }

// The delay is in hundredths of a second, so 10 is read back as 100 ms. The default of 16 pixels
// fits a 4 x 4 picture; a larger one has to pass its width times height.
test::GifFrame solid(uint32_t colour, int delayCs, int pixels = 16) {
  return {std::vector<uint32_t>(pixels, colour), delayCs};
}

// PNG chunks carry a CRC, so a test that forges a header must sign it.
uint32_t crc32(std::string_view bytes) {
  uint32_t c = 0xFFFFFFFF;
  for (unsigned char b : bytes) {
    c ^= b;
    // The mask 0 - (c & 1) is all ones when the lowest bit is set and zero otherwise, so the
    // polynomial is mixed in for a set bit without a branch.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return ~c;
}

// Most significant byte first, the order PNG uses: 60000 is 0xEA60 and gives 00 00 EA 60. The
// braces build the string from characters, so zero bytes are kept.
std::string be32(uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

std::string pngChunk(const std::string& type, const std::string& data) {
  const std::string body = type + data;
  // The length counts the data alone, while the checksum covers the type and the data.
  return be32(static_cast<uint32_t>(data.size())) + body + be32(crc32(body));
}

// A well-formed PNG start that claims a picture of width x height, up to its first data.
std::string pngClaiming(uint32_t width, uint32_t height) {
  // The last five IHDR bytes include zeros, at which a plain C string would end; the explicit
  // count gives the header its 13 bytes, 4 + 4 + 5. The checksums are right, so the claimed size
  // is what gets refused.
  return std::string("\x89PNG\r\n\x1a\n", 8) +
         pngChunk("IHDR", be32(width) + be32(height) + std::string("\x08\x06\x00\x00\x00", 5)) +
         pngChunk("IDAT", std::string(16, '\0'));
}

TEST(ImageDecoder, PngRoundTripAndDecodeBox) {
  auto decoded = decodeImage(pngOf(30, 20, 0xFF336699));
  ASSERT_TRUE(decoded.ok()) << decoded.message;
  EXPECT_EQ(decoded.bitmap->width(), 30);
  EXPECT_EQ(decoded.bitmap->height(), 20);
  EXPECT_EQ(decoded.bitmap->pixel(5, 5), 0xFF336699u);

  auto boxed = decodeImage(pngOf(200, 100, 0xFF00FF00), 50, 50);
  ASSERT_TRUE(boxed.ok());
  EXPECT_EQ(boxed.bitmap->width(), 50);
  EXPECT_EQ(boxed.bitmap->height(), 25);
  auto small = decodeImage(pngOf(30, 20, 0xFF00FF00), 50, 50);
  ASSERT_TRUE(small.ok());
  EXPECT_EQ(small.bitmap->width(), 30) << "a smaller picture is never enlarged by the decoder";
}

TEST(ImageDecoder, BadInputFailsWithAReason) {
  const std::string png = pngOf(40, 40, 0xFFFF0000);
  const std::string jpeg = encodeJpeg(*Bitmap::filled(64, 64, 0xFF0000FF), 80);
  const std::string gif = test::makeGif(4, 4, {solid(kRed, 10), solid(kBlue, 10)});
  std::string hugeGif = gif;
  // A GIF holds its screen width and height as two 16-bit numbers right after the six-byte
  // signature, at offsets 6 to 9. The frames stay 4 x 4, so the refusal has to come from the
  // claimed screen.
  hugeGif[6] = hugeGif[7] = hugeGif[8] = hugeGif[9] = '\xFF';  // a 65535 x 65535 screen
  struct Case {
    const char* name;
    std::string bytes;
    ImageError error;
  };
  // The error tells how far the input got: no known signature is UnknownType, a known signature
  // with broken or missing content is Corrupt, and a readable header with a huge size is TooLarge.
  const Case cases[] = {
      {"empty", "", ImageError::UnknownType},
      {"text", "<html>not found</html>", ImageError::UnknownType},
      {"a kind we do not read", "<svg xmlns='http://www.w3.org/2000/svg'/>", ImageError::UnknownType},
      {"truncated PNG", png.substr(0, png.size() / 2), ImageError::Corrupt},
      {"PNG cut just before its end", png.substr(0, png.size() - 1), ImageError::Corrupt},
      {"truncated JPEG", jpeg.substr(0, jpeg.size() * 3 / 4), ImageError::Corrupt},
      {"PNG signature then junk", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(64, 'x'), ImageError::Corrupt},
      {"GIF signature then junk", "GIF89a" + std::string(64, '\x01'), ImageError::Corrupt},
      {"truncated GIF", gif.substr(0, gif.size() - 20), ImageError::Corrupt},
      {"PNG claiming 60000 x 60000", pngClaiming(60000, 60000), ImageError::TooLarge},
      {"GIF claiming 65535 x 65535", hugeGif, ImageError::TooLarge},
  };
  // Both entry points get the same bytes and must agree on the error, even for PNG and JPEG input
  // given to the animation decoder.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const DecodedImage still = decodeImage(c.bytes);
    EXPECT_FALSE(still.ok());
    EXPECT_EQ(still.error, c.error) << still.message;
    EXPECT_FALSE(still.message.empty());
    const DecodedAnimation anim = decodeAnimation(c.bytes);
    EXPECT_FALSE(anim.ok());
    EXPECT_EQ(anim.error, c.error) << anim.message;
  }
}

TEST(ImageDecoder, BytesAfterTheEndMarkerAreHarmless) {
  // Some cameras and tools append data after a picture's end; the picture is still whole.
  const std::string tail = std::string(100, '\xFF') + "trailer";
  EXPECT_TRUE(decodeImage(pngOf(10, 10, 0xFF00FF00) + tail).ok());
  EXPECT_TRUE(decodeImage(encodeJpeg(*Bitmap::filled(16, 16, 0xFF00FF00), 80) + tail).ok());
}

TEST(ImageDecoder, FilesThatCannotBeReadOrAreNotPictures) {
  EXPECT_EQ(decodeImageFile("/nonexistent/dir/picture.png").error, ImageError::Unreadable);
  EXPECT_EQ(decodeAnimationFile("/nonexistent/dir/anim.gif").error, ImageError::Unreadable);
  EXPECT_EQ(decodeImageFile(testing::TempDir()).error, ImageError::Unreadable) << "a folder";
  const std::string path = testing::TempDir() + "krw_not_a_picture.jpg";
  // The content decides, not the name: these bytes are UnknownType, and the PNG written next under
  // the same .jpg name decodes. The temporary stream closes at the end of its statement, so the
  // bytes are written out before the read.
  std::ofstream(path, std::ios::binary) << "PK\x03\x04 a zip file named .jpg";
  EXPECT_EQ(decodeImageFile(path).error, ImageError::UnknownType);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << pngOf(8, 6, 0xFF0000FF);
  auto ok = decodeImageFile(path);
  ASSERT_TRUE(ok.ok()) << ok.message;
  EXPECT_EQ(ok.bitmap->width(), 8);
  std::remove(path.c_str());
}

// A picture of noise, whose file spans several of the pieces a file is read in.
BitmapPtr noise(int w, int h) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  auto* pixels = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface));
  // A fixed seed gives the same noise on each run. It must not be zero, since shifts and XORs of
  // zero stay zero.
  uint32_t x = 12345;
  // One index can run across the rows because a cairo ARGB32 row takes exactly 4 * w bytes, with
  // no padding.
  for (int i = 0; i < w * h; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    pixels[i] = 0xFF000000u | (x & 0xFFFFFF);
  }
  cairo_surface_mark_dirty(surface);
  return Bitmap::adopt(surface);
}

// A file is checked whole, then decoded from the file piece by piece: the outcome, the size and
// the pixels are those of the same bytes decoded from memory, whole, cut short or boxed.
TEST(ImageDecoder, ALargeFileDecodesAsItsBytesDo) {
  const BitmapPtr picture = noise(640, 480);
  const std::string path = testing::TempDir() + "krw_large_picture";
  for (const std::string& bytes : {encodePng(*picture), encodeJpeg(*picture, 95)}) {
    // Noise hardly compresses, so both files pass 300 KiB, 307200 bytes. A flat picture would
    // shrink far below that and leave the piecewise reading untested.
    ASSERT_GT(bytes.size(), size_t{300} << 10) << "more than one piece";
    struct Case {
      const char* name;
      std::string bytes;
      int box;
    };
    const Case cases[] = {{"whole", bytes, 0},
                          {"boxed", bytes, 160},
                          {"cut in the middle", bytes.substr(0, bytes.size() / 2), 0},
                          {"cut by its last byte", bytes.substr(0, bytes.size() - 1), 0}};
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " " + imageType(bytes));
      std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
      const DecodedImage fromFile = decodeImageFile(path, c.box, c.box);
      const DecodedImage fromMemory = decodeImage(c.bytes, c.box, c.box);
      ASSERT_EQ(fromFile.ok(), fromMemory.ok());
      EXPECT_EQ(fromFile.error, fromMemory.error) << fromFile.message;
      if (!fromFile.ok()) continue;
      ASSERT_EQ(fromFile.bitmap->width(), fromMemory.bitmap->width());
      ASSERT_EQ(fromFile.bitmap->height(), fromMemory.bitmap->height());
      // A coarse grid keeps this quick: 640 x 480 gives 13 rows of 16 points. The odd steps make
      // the points fall at changing places within JPEG's 8 x 8 blocks.
      for (int y = 0; y < fromFile.bitmap->height(); y += 37)
        for (int x = 0; x < fromFile.bitmap->width(); x += 41)
          ASSERT_EQ(fromFile.bitmap->pixel(x, y), fromMemory.bitmap->pixel(x, y)) << x << "," << y;
    }
  }
  std::remove(path.c_str());
}

// A PNG larger than its box is decoded row by row straight into the box: each output pixel the
// mean of those it covers, alpha premultiplied, and damaged data refused.
TEST(ImageDecoder, ALargePngGoesRowByRowIntoItsBox) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 400, 300);
  auto* pixels = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface));
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x)
      pixels[y * 400 + x] = y < 150 ? (x < 200 ? 0xFFFF0000 : 0xFF0000FF)                          // red | blue
                                    : (x < 200 ? (x % 2 ? 0xFFFFFFFF : 0xFF000000) : 0x80800000);  // stripes | half red
  cairo_surface_mark_dirty(surface);
  const std::string png = encodePng(*Bitmap::adopt(surface));
  // 400 x 300 shrinks by 4 to 100 x 75, so output pixel (25, 18) is the mean of source columns 100
  // to 103 and rows 72 to 75, well inside the red quarter.
  const DecodedImage boxed = decodeImage(png, 100, 100);
  ASSERT_TRUE(boxed.ok()) << boxed.message;
  EXPECT_EQ(boxed.bitmap->width(), 100);
  EXPECT_EQ(boxed.bitmap->height(), 75);
  EXPECT_EQ(boxed.bitmap->pixel(25, 18), 0xFFFF0000u);
  EXPECT_EQ(boxed.bitmap->pixel(75, 18), 0xFF0000FFu);
  // Two black and two white columns fall under this pixel; their mean, 127.5, is rounded up to
  // 128, which is 0x80.
  EXPECT_EQ(boxed.bitmap->pixel(25, 56), 0xFF808080u) << "black and white columns average to grey";
  // Red equals alpha here, which is full red at half opacity once premultiplied. Multiplying by
  // alpha a second time would bring red down to about 0x40.
  EXPECT_EQ(boxed.bitmap->pixel(75, 56), 0x80800000u) << "half-transparent red stays premultiplied";

  std::string damaged = png;
  damaged[damaged.size() / 2] ^= 0x55;  // inside the picture data, the end marker intact
  const DecodedImage refused = decodeImage(damaged, 100, 100);
  EXPECT_FALSE(refused.ok());
  EXPECT_EQ(refused.error, ImageError::Corrupt);
  EXPECT_FALSE(refused.message.empty());
}

TEST(ImageDecoder, GifFramesAndDelays) {
  const std::string gif = test::makeGif(4, 4, {solid(kRed, 10), solid(kGreen, 20), solid(kBlue, 30)});
  auto decoded = decodeAnimation(gif);
  ASSERT_TRUE(decoded.ok()) << decoded.message;
  const Animation& a = *decoded.animation;
  ASSERT_EQ(a.frameCount(), 3u);
  EXPECT_EQ(a.width(), 4);
  EXPECT_EQ(a.delayMs(0), 100);
  EXPECT_EQ(a.delayMs(1), 200);
  EXPECT_EQ(a.delayMs(2), 300);
  EXPECT_DOUBLE_EQ(a.frameRate(), 5.0);  // 3 frames in 0.6 s
  EXPECT_EQ(rgb(*a.frame(0), 1, 1), kRed);
  EXPECT_EQ(rgb(*a.frame(2), 1, 1), kBlue);
  EXPECT_EQ(rgb(*a.frame(1), 1, 1), kGreen) << "frames can be asked for in any order";

  auto still = decodeImage(gif);
  ASSERT_TRUE(still.ok());
  EXPECT_EQ(rgb(*still.bitmap, 1, 1), kRed) << "a still decode gives the first frame";

  auto one = decodeAnimation(test::makeGif(4, 4, {solid(kGreen, 10)}));
  ASSERT_TRUE(one.ok());
  EXPECT_EQ(one.animation->frameCount(), 1u);
  // A still picture passes through the animation decoder as an animation of one frame.
  auto png = decodeAnimation(pngOf(5, 5, 0xFF0000FF));
  ASSERT_TRUE(png.ok());
  EXPECT_EQ(png.animation->frameCount(), 1u);
}

// A GIF is fed to its decoder in pieces sized by its frames: frames that span many pieces, small
// or large, come out whole, in order, each at its own delay.
TEST(ImageDecoder, GifFramesSpanningManyPiecesComeOutWhole) {
  for (const int side : {96, 600}) {
    SCOPED_TRACE(side);
    const int pixels = side * side;
    const std::string gif = test::makeGif(
        side, side,
        {solid(kRed, 10, pixels), solid(kGreen, 20, pixels), solid(kBlue, 30, pixels), solid(kRed, 40, pixels)});
    ASSERT_GT(gif.size(), size_t{16} << 10) << "more than the first piece";
    const auto decoded = decodeAnimation(gif);
    ASSERT_TRUE(decoded.ok()) << decoded.message;
    const Animation& a = *decoded.animation;
    ASSERT_EQ(a.frameCount(), 4u);
    // The fourth frame repeats the first one's colour, so its delay, 400 ms against 100, tells the
    // two apart.
    const uint32_t colours[] = {kRed, kGreen, kBlue, kRed};
    for (size_t f = 0; f < 4; ++f) {
      EXPECT_EQ(a.delayMs(f), 100 * static_cast<int>(f + 1));
      // The points run from bottom left to top right: (0, 95), (48, 47) and (95, 0) for a side of
      // 96. A frame that lacks its first or last rows is noticed.
      for (const int at : {0, side / 2, side - 1}) EXPECT_EQ(rgb(*a.frame(f), at, side - 1 - at), colours[f]) << f;
    }
  }
}

TEST(AnimatedBitmapNode, RunsAtTheFramesOwnDelays) {
  test::DisplayRig rig;
  auto decoded = decodeAnimation(test::makeGif(4, 4, {solid(kRed, 10), solid(kGreen, 20), solid(kBlue, 30)}));
  ASSERT_TRUE(decoded.ok());
  auto node = std::make_shared<AnimatedBitmapNode>(rig.loop, decoded.animation);
  const auto shownColour = [&] {
    auto out = Renderer::renderContent(*node, 4, 4, 0x000000);
    return rgb(*out, 1, 1);
  };
  rig.frames.setRate(1);  // the stage rate plays no part
  node->play();
  EXPECT_EQ(shownColour(), kRed);
  // The frames change at 0.1, 0.3 and 0.6 s. The steps land a millisecond either side of the first
  // change, at 0.099 and 0.101, and a millisecond after the other two.
  rig.runFor(0.099);
  EXPECT_EQ(node->currentFrame(), 0u);
  rig.runFor(0.002);
  EXPECT_EQ(node->currentFrame(), 1u);
  EXPECT_EQ(shownColour(), kGreen);
  rig.runFor(0.2);  // 0.301 s
  EXPECT_EQ(node->currentFrame(), 2u);
  rig.runFor(0.3);  // 0.601 s: back to the start
  EXPECT_EQ(node->currentFrame(), 0u);
  rig.runFor(6.0);  // ten more passes, no drift: 6.601 s is again just after a pass began
  EXPECT_EQ(node->currentFrame(), 0u);
  node->stop();
  // Had the node gone on, 7.601 s would be 0.401 s into a pass and show frame 2, so frame 0 proves
  // that it stopped.
  rig.runFor(1.0);
  EXPECT_EQ(node->currentFrame(), 0u);
  EXPECT_FALSE(node->playing());
  node->gotoFrame(2);
  EXPECT_EQ(shownColour(), kBlue);
}

}  // namespace
}  // namespace krw
