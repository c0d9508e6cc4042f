#pragma once
#include <cstdint>
#include <string>

#include "platform/display/Bitmap.h"

namespace krw {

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
  // Keeps a copy of the picture decoded from path into the box, when the file holds at least
  // twice its pixels (a smaller one decodes about as fast as its copy would).
  void keep(const std::string& path, int boxWidth, int boxHeight, const Bitmap& bitmap);
  // Every copy goes, with the downloads they were made from.
  void clear();

 private:
  std::string copyPath(const std::string& key, bool opaque) const;
  void trim(const std::string& kept) const;

  std::string folder_;
  uint64_t budget_;
};

}  // namespace krw
