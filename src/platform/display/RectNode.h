#pragma once
#include <cstdint>

#include "platform/display/Node.h"

namespace krw {

// A filled rectangle. The fill has an opacity of its own, beneath the node's alpha,
// so a half-transparent fill can still be faded in and out.
class RectNode : public Node {
 public:
  RectNode(double width, double height, uint32_t rgb, double fillAlpha = 1);

  using Node::setSize;

  uint32_t color() const { return rgb_; }
  double fillAlpha() const { return fillAlpha_; }
  void setFill(uint32_t rgb, double fillAlpha = 1);

  void paint(cairo_t* cr, double alpha) const override;

 private:
  uint32_t rgb_ = 0;
  double fillAlpha_ = 1;
};

}  // namespace krw
