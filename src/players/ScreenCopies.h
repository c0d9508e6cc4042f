#pragma once
#include <cstdint>
#include <string>

#include "platform/display/Bitmap.h"

namespace krw {

// A picture encoded for its copy: JPEG when opaque, PNG with transparency; empty for none.
struct EncodedCopy {
  std::string bytes;
  bool opaque = false;
};
EncodedCopy encodeCopy(const Bitmap& bitmap);
// The copy of the picture file decoded into the box; empty when the file is not a still picture
// we read, does not decode, or holds less than twice the pixels shown (a smaller one decodes
// about as fast as its copy would). Touches no copy: it may run on any thread.
EncodedCopy shrinkPicture(const std::string& path, int boxWidth, int boxHeight);

// Screen-sized copies of large still pictures, in a folder of their own up to a budget of
// bytes: a photo of many megapixels costs its full decoding (the JPEG decoder reads every
// coefficient, whatever size it is asked for) only the first time it is shown; later loads
// read its copy, which decodes as fast as a picture made for the screen. A copy is known by its
// picture's file as it stands (path, inode, size, modification time) and the box it was fitted
// into, so a file replaced under its name gets a new one; the least recently used copies go
// first. Opaque pictures are kept as JPEG (quality 95), pictures with transparency as PNG. A
// copy that cannot be written or read is simply not there: the picture is decoded from its file.
class ScreenCopies {
 public:
  ScreenCopies(std::string folder, uint64_t budgetBytes);

  // The copy's picture; null when there is none.
  BitmapPtr find(const std::string& path, int boxWidth, int boxHeight);
  bool has(const std::string& path, int boxWidth, int boxHeight) const;
  // Keeps a copy of the picture decoded from path into the box, when the file holds at least
  // twice its pixels.
  void keep(const std::string& path, int boxWidth, int boxHeight, const Bitmap& bitmap);
  // Keeps the copy made for the file as it stood under key (pictureFileKey).
  void keepEncoded(const std::string& key, const EncodedCopy& copy);
  // Every copy goes, with the downloads they were made from.
  void clear();

 private:
  std::string copyPath(const std::string& key, bool opaque) const;
  void trim(const std::string& kept) const;

  std::string folder_;
  uint64_t budget_;
};

}  // namespace krw
