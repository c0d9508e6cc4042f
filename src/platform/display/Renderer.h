#pragma once
#include <cstdint>
#include <optional>

#include "platform/display/Bitmap.h"
#include "platform/display/Node.h"

namespace krw {

// Draws a display tree with Cairo. Hidden nodes and everything below them are skipped; alpha
// multiplies down the tree. A container that is partly transparent is drawn as one picture
// and then faded, as a screen composites a layer: what its children cover stays covered.
class Renderer {
 public:
  // Draws node at its position, below alpha; the caller owns the context's clip and transform.
  static void draw(cairo_t* cr, const Node& node, double alpha = 1.0);
  // Draws node's own content and children into a new picture, ignoring the node's own
  // position, alpha and visibility. Over an opaque background colour 0xRRGGBB, or transparent.
  static BitmapPtr renderContent(const Node& node, int width, int height, std::optional<uint32_t> background);
};

}  // namespace krw
