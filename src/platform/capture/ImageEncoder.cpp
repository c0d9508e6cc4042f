/*
 * Encodes bitmaps as JPEG or PNG bytes in memory through gdk-pixbuf, giving an empty string on
 * failure.
 */
#include "platform/capture/ImageEncoder.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>

#include "platform/display/PixbufConvert.h"

namespace krw {
namespace {

// Takes over the caller's reference to pixbuf and releases it whether or not encoding succeeds.
std::string save(GdkPixbuf* pixbuf, const char* type, char** keys, char** values) {
  if (!pixbuf) return {};
  gchar* buffer = nullptr;
  gsize size = 0;
  GError* err = nullptr;
  const bool ok = gdk_pixbuf_save_to_bufferv(pixbuf, &buffer, &size, type, keys, values, &err);
  g_object_unref(pixbuf);
  g_clear_error(&err);
  // Built with its size, since image bytes contain zeros.
  std::string bytes = ok && buffer ? std::string(buffer, size) : std::string();
  g_free(buffer);
  return bytes;
}

}  // namespace

std::string encodeJpeg(const Bitmap& bitmap, int quality, int width, int height) {
  // A negative side means the bitmap's own; a larger one is limited to it, so 500 on a 300-wide
  // bitmap gives 300.
  width = width < 0 ? bitmap.width() : std::min(width, bitmap.width());
  height = height < 0 ? bitmap.height() : std::min(height, bitmap.height());
  if (width <= 0 || height <= 0) return {};
  // values points into this string, so it must live until save returns.
  std::string q = std::to_string(std::clamp(quality, 0, 100));
  char qualityKey[] = "quality";
  char* keys[] = {qualityKey, nullptr};
  char* values[] = {q.data(), nullptr};
  return save(pixbufFromBitmap(bitmap, width, height, false), "jpeg", keys, values);
}

std::string encodePng(const Bitmap& bitmap) {
  return save(pixbufFromBitmap(bitmap, bitmap.width(), bitmap.height(), true), "png", nullptr, nullptr);
}

}  // namespace krw
