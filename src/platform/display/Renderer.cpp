/*
 * Walks a display tree and paints it with cairo. draw skips hidden nodes, moves the origin and
 * folds in the node's alpha, then drawContent paints a leaf or goes back to draw for each child of
 * a container. renderContent enters at drawContent instead, which is how the top node's own
 * position, alpha and visibility go unused.
 */
#include "platform/display/Renderer.h"

#include <cairo.h>

#include <algorithm>

#include "platform/display/CairoColor.h"

namespace krw {
namespace {

bool shows(const Node& node) { return node.visible() && node.alpha() > 0; }

void drawContent(cairo_t* cr, const Node& node, double alpha) {
  const auto* container = dynamic_cast<const ContainerNode*>(&node);
  if (!container) {
    node.paint(cr, alpha);
    return;
  }
  const auto& children = container->children();
  const auto shown = std::count_if(children.begin(), children.end(), [](const NodePtr& c) { return shows(*c); });
  // Fading overlapping children one by one would let the lower show through the upper. Drawn at
  // full strength into a group, they hide each other first and the result is faded once.
  if (alpha < 1 && shown > 1) {
    cairo_push_group(cr);
    for (const NodePtr& child : children) Renderer::draw(cr, *child, 1.0);
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, alpha);
    return;
  }
  // One child or none: fading it alone looks the same and needs no extra picture.
  for (const NodePtr& child : children) Renderer::draw(cr, *child, alpha);
}

}  // namespace

void Renderer::draw(cairo_t* cr, const Node& node, double alpha) {
  if (!shows(node)) return;
  const double a = alpha * node.alpha();
  if (a <= 0) return;
  // The matching restore undoes the translation, so siblings start from their parent's origin.
  cairo_save(cr);
  cairo_translate(cr, node.x(), node.y());
  drawContent(cr, node, a);
  cairo_restore(cr);
}

BitmapPtr Renderer::renderContent(const Node& node, int width, int height, std::optional<uint32_t> background) {
  if (width <= 0 || height <= 0) return nullptr;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  cairo_t* cr = cairo_create(surface);
  if (background) {
    setSourceRgb(cr, *background, 1.0);
    cairo_paint(cr);
  }
  drawContent(cr, node, 1.0);
  cairo_destroy(cr);
  return Bitmap::adopt(surface);
}

}  // namespace krw
