#pragma once
#include "platform/display/Bitmap.h"
#include "platform/display/Node.h"
#include "platform/display/Stage.h"
#include "platform/media/NativeView.h"

namespace krw {

// What the viewer sees of the display tree, at the stage size, over the stage's black.
BitmapPtr captureStage(const Stage& stage);
// One node's content and children in the node's own coordinates, transparent around it;
// its own position, alpha and visibility are left out. Null for an empty size.
BitmapPtr captureNode(const Node& node, int width, int height);
// The same at the node's own size.
BitmapPtr captureNode(const Node& node);
// A picture handed over by a native view, as a bitmap; null when it is empty or malformed.
BitmapPtr bitmapOf(const ArgbImage& image);

}  // namespace krw
