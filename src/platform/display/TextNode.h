#pragma once
#include <cstdint>
#include <string>

#include "platform/display/Node.h"

typedef struct _PangoLayout PangoLayout;

namespace krw {

// A block of text, one or more lines. Its width and height are those of the laid-out text
// (the wrapping width, when one is set), so callers centre it from its measured size.
class TextNode : public Node {
 public:
  explicit TextNode(std::string text = "");
  ~TextNode() override;

  const std::string& text() const { return text_; }
  void setText(std::string text);  // "\n" breaks a line; text that is not UTF-8 is mended

  const std::string& fontFamily() const { return family_; }
  double fontSize() const { return sizePx_; }  // in pixels
  void setFont(std::string family, double sizePx);

  uint32_t color() const { return rgb_; }
  void setColor(uint32_t rgb);

  bool centred() const { return centred_; }  // lines centred on one another
  void setCentred(bool centred);

  double wrapWidth() const { return wrapWidth_; }
  void setWrapWidth(double width);  // 0: lines end only at line breaks

  void paint(cairo_t* cr, double alpha) const override;

 private:
  void relayout();

  std::string text_;
  std::string family_ = "Sans";
  double sizePx_ = 12;
  uint32_t rgb_ = 0x000000;
  bool centred_ = false;
  double wrapWidth_ = 0;
  PangoLayout* layout_;
  double offsetX_ = 0;
  double offsetY_ = 0;
};

}  // namespace krw
