/*
 * Keeps reduced copies of large pictures on disk and finds them again by a key made from the
 * picture file and the box. A copy gets there either from a bitmap already decoded, through keep,
 * or from shrinkPicture's result handed to keepEncoded with its key. Both ways end in the same
 * write, followed by a trim of the folder to its budget. Lookups hold no index in memory: they
 * test for the file under its two possible names.
 */
#include "players/ScreenCopies.h"

#include <algorithm>
#include <vector>

#include "platform/capture/ImageEncoder.h"
#include "platform/codec/Md5.h"
#include "platform/display/Geometry.h"
#include "platform/display/ImageDecoder.h"
#include "platform/display/PictureSize.h"
#include "platform/fs/FileSystem.h"
#include "players/PictureCache.h"

namespace krw {
namespace {

constexpr int kJpegQuality = 95;

bool opaque(const Bitmap& bitmap) {
  // The top byte of a pixel is its alpha; the scan stops at the first one below 255.
  for (int y = 0; y < bitmap.height(); ++y)
    for (int x = 0; x < bitmap.width(); ++x)
      if (bitmap.pixel(x, y) >> 24 != 0xFF) return false;
  return true;
}

// Counted in 64 bits, since width times height of a huge picture could overflow an int.
bool worthACopy(int64_t filePixels, int64_t shownPixels) { return filePixels >= 2 * shownPixels; }

}  // namespace

EncodedCopy encodeCopy(const Bitmap& bitmap) {
  const bool isOpaque = opaque(bitmap);
  return {isOpaque ? encodeJpeg(bitmap, kJpegQuality) : encodePng(bitmap), isOpaque};
}

EncodedCopy shrinkPicture(const std::string& path, int boxWidth, int boxHeight) {
  const auto size = stillPictureFileSize(path);
  if (!size) return {};
  const auto [width, height] = *size;
  // Pictures are not enlarged: one that fits the box keeps its size, so its two pixel counts are
  // equal and the test below turns it down. The size is read first, which spares such a picture
  // the decoding.
  const PixelRect shown = width > boxWidth || height > boxHeight ? fitInside(width, height, boxWidth, boxHeight)
                                                                 : PixelRect{0, 0, width, height};
  if (!worthACopy(int64_t{width} * height, int64_t{shown.width} * shown.height)) return {};
  const DecodedImage decoded = decodeImageFile(path, boxWidth, boxHeight);
  return decoded.ok() ? encodeCopy(*decoded.bitmap) : EncodedCopy{};
}

ScreenCopies::ScreenCopies(std::string folder, uint64_t budgetBytes)
    : folder_(std::move(folder)), budget_(budgetBytes) {}

std::string ScreenCopies::copyPath(const std::string& key, bool opaque) const {
  return folder_ + "/" + md5Hex(key) + (opaque ? ".jpg" : ".png");
}

BitmapPtr ScreenCopies::find(const std::string& path, int boxWidth, int boxHeight) {
  const std::string key = pictureFileKey(path, boxWidth, boxHeight);
  if (key.empty()) return nullptr;
  // The key does not tell which format was written, so both names are tried, JPEG first.
  for (const bool isOpaque : {true, false}) {
    const std::string copy = copyPath(key, isOpaque);
    if (!FileSystem::exists(copy)) continue;
    DecodedImage decoded = decodeImageFile(copy, boxWidth, boxHeight);
    if (!decoded.ok()) {
      FileSystem::remove(copy);  // damaged: the picture is decoded from its file, and kept again
      return nullptr;
    }
    FileSystem::touch(copy);  // used now: the last to go
    return decoded.bitmap;
  }
  return nullptr;
}

bool ScreenCopies::has(const std::string& path, int boxWidth, int boxHeight) const {
  const std::string key = pictureFileKey(path, boxWidth, boxHeight);
  // Checks for the file without decoding it, so a damaged copy counts as present until find
  // removes it.
  return !key.empty() && (FileSystem::exists(copyPath(key, true)) || FileSystem::exists(copyPath(key, false)));
}

void ScreenCopies::keep(const std::string& path, int boxWidth, int boxHeight, const Bitmap& bitmap) {
  const auto size = pictureFileSize(path);
  if (!size) return;
  if (!worthACopy(int64_t{size->width} * size->height, int64_t{bitmap.width()} * bitmap.height())) return;
  keepEncoded(pictureFileKey(path, boxWidth, boxHeight), encodeCopy(bitmap));
}

void ScreenCopies::keepEncoded(const std::string& key, const EncodedCopy& encoded) {
  // Empty bytes are how encodeCopy's callers report that there is no copy to keep. One larger than
  // the whole budget is refused, as trimming the others could not make it fit.
  if (key.empty() || encoded.bytes.empty() || encoded.bytes.size() > budget_ || !FileSystem::makeDirs(folder_)) return;
  const std::string copy = copyPath(key, encoded.opaque);
  if (!FileSystem::atomicReplace(copy, encoded.bytes)) return;
  trim(copy);
}

void ScreenCopies::clear() { FileSystem::remove(folder_); }

// The least recently used copies go until the rest fit the budget; the one just kept stays.
void ScreenCopies::trim(const std::string& kept) const {
  auto listed = FileSystem::entries(folder_);
  if (!listed) return;
  std::vector<FileEntry>& copies = *listed.value;
  uint64_t total = 0;
  for (const auto& copy : copies) total += copy.size;
  // Oldest write time first; find touches the copies it uses, which moves them to the end.
  std::sort(copies.begin(), copies.end(),
            [](const FileEntry& a, const FileEntry& b) { return a.writtenNs < b.writtenNs; });
  for (const auto& copy : copies) {
    if (total <= budget_) break;
    // The total falls only when a removal succeeds, so after a failure the next oldest is tried.
    // With a budget of 100 and copies of 40, 40 and 30, removing the oldest leaves 70 and the loop
    // stops.
    if (copy.path != kept && FileSystem::remove(copy.path)) total -= copy.size;
  }
}

}  // namespace krw
