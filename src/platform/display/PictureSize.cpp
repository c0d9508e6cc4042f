/*
 * Looks up a picture file's pixel size through gdk-pixbuf, optionally after checking the file's
 * leading bytes to turn away GIFs and unrecognised data.
 */
#include "platform/display/PictureSize.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <fstream>
#include <string_view>

#include "platform/display/ImageStream.h"

namespace krw {

namespace {
constexpr size_t kSniffBytes = 64;

bool stillPictureFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string head(kSniffBytes, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  // A file shorter than 64 bytes leaves zero padding behind, and one that can't be opened gives 0
  // bytes, so the string is cut to what arrived.
  head.resize(static_cast<size_t>(in.gcount()));
  const char* type = imageType(head);
  return type && std::string_view(type) != "gif";
}
}  // namespace

std::optional<PictureSize> pictureFileSize(const std::string& path) {
  PictureSize size;
  if (!gdk_pixbuf_get_file_info(path.c_str(), &size.width, &size.height)) return std::nullopt;
  return size;
}

std::optional<PictureSize> stillPictureFileSize(const std::string& path) {
  return stillPictureFile(path) ? pictureFileSize(path) : std::nullopt;
}

}  // namespace krw
