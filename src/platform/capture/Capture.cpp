/*
 * Turns the stage, a single node or a native view's pixels into a bitmap. The first two go through
 * the renderer; the last is copied row by row into a new cairo surface.
 */
#include "platform/capture/Capture.h"

#include <cairo.h>

#include <cmath>
#include <optional>

#include "platform/display/Renderer.h"

namespace krw {

BitmapPtr captureStage(const Stage& stage) {
  return Renderer::renderContent(*stage.root(), stage.width(), stage.height(), 0x000000);
}

BitmapPtr captureNode(const Node& node, int width, int height) {
  return Renderer::renderContent(node, width, height, std::nullopt);
}

// Rounded up, so a node 100.2 wide gets 101 pixels and keeps its partial edge.
BitmapPtr captureNode(const Node& node) {
  return captureNode(node, static_cast<int>(std::ceil(node.width())), static_cast<int>(std::ceil(node.height())));
}

namespace {
// Cairo's ARGB32 stores colours already multiplied by alpha. Adding 127 rounds to nearest: alpha
// 128 with colour 101 gives 51, not 50.
uint32_t premultiplied(uint32_t argb) {
  const uint32_t a = argb >> 24;
  const auto scale = [a](uint32_t c) { return (c * a + 127) / 255; };
  return a << 24 | scale((argb >> 16) & 0xFF) << 16 | scale((argb >> 8) & 0xFF) << 8 | scale(argb & 0xFF);
}
}  // namespace

BitmapPtr bitmapOf(const ArgbImage& image) {
  // The copy below trusts this count; multiplying as size_t avoids int overflow.
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height))
    return nullptr;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.width, image.height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  // The stride is in bytes and may exceed four per pixel, so rows are located from the byte
  // pointer.
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < image.height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
    const uint32_t* from = image.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(image.width);
    for (int x = 0; x < image.width; ++x) row[x] = premultiplied(from[x]);
  }
  cairo_surface_mark_dirty(surface);
  // The surface is handed over, hence no destroy here.
  return Bitmap::adopt(surface);
}

}  // namespace krw
