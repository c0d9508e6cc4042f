/*
 * Lays text out with Pango and paints it with cairo. The setters return early when nothing changed
 * and otherwise call relayout, which pushes all the settings into the Pango layout, measures it
 * and updates the node's size. Colour does not affect the measure, so setColor only marks a
 * change. paint then draws the finished layout at the stored offsets.
 */
#include "platform/display/TextNode.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/display/CairoColor.h"

namespace krw {
namespace {

// One context for every text: the same font options when measuring and when drawing, so the
// measured size is the drawn size. Lives as long as the process.
PangoContext* sharedContext() {
  static PangoContext* context = [] {
    PangoContext* c = pango_font_map_create_context(pango_cairo_font_map_get_default());
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(c, options);
    cairo_font_options_destroy(options);
    return c;
  }();
  return context;
}

std::string validUtf8(const std::string& text) {
  // Pango expects valid UTF-8, so broken bytes are replaced rather than the text refused. With a
  // length given, a NUL inside the text counts as invalid too.
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return text;
  gchar* mended = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  std::string out(mended);
  g_free(mended);
  return out;
}

}  // namespace

TextNode::TextNode(std::string text) : layout_(pango_layout_new(sharedContext())) {
  text_ = validUtf8(text);
  relayout();
}

TextNode::~TextNode() { g_object_unref(layout_); }

void TextNode::setText(std::string text) {
  text = validUtf8(text);
  if (text == text_) return;
  text_ = std::move(text);
  relayout();
}

void TextNode::setFont(std::string family, double sizePx) {
  // NaN and infinity become 12 before the comparison below; NaN would pass through clamp and never
  // equal the stored size.
  sizePx = std::isfinite(sizePx) ? std::clamp(sizePx, 1.0, 2000.0) : 12.0;
  if (family.empty()) family = "Sans";
  if (family == family_ && sizePx == sizePx_) return;
  family_ = std::move(family);
  sizePx_ = sizePx;
  relayout();
}

void TextNode::setColor(uint32_t rgb) {
  rgb &= 0xFFFFFF;
  if (rgb == rgb_) return;
  rgb_ = rgb;
  markChanged();
}

void TextNode::setCentred(bool centred) {
  if (centred == centred_) return;
  centred_ = centred;
  relayout();
}

void TextNode::setWrapWidth(double width) {
  // Zero means no wrapping, and NaN and infinity end up there too. The upper limit keeps the Pango
  // width inside an int: 100000 * 1024 = 102400000.
  width = std::isfinite(width) ? std::clamp(width, 0.0, 100000.0) : 0.0;
  if (width == wrapWidth_) return;
  wrapWidth_ = width;
  relayout();
}

void TextNode::relayout() {
  PangoFontDescription* font = pango_font_description_new();
  pango_font_description_set_family(font, family_.c_str());
  // An absolute size is in device units, not points, so the font map's resolution does not alter
  // it.
  pango_font_description_set_absolute_size(font, sizePx_ * PANGO_SCALE);
  pango_layout_set_font_description(layout_, font);
  pango_font_description_free(font);
  pango_layout_set_text(layout_, text_.data(), static_cast<int>(text_.size()));
  pango_layout_set_alignment(layout_, centred_ ? PANGO_ALIGN_CENTER : PANGO_ALIGN_LEFT);
  const bool wraps = wrapWidth_ > 0;
  pango_layout_set_width(layout_, wraps ? static_cast<int>(wrapWidth_ * PANGO_SCALE) : -1);
  pango_layout_set_wrap(layout_, PANGO_WRAP_WORD_CHAR);

  PangoRectangle logical;
  pango_layout_get_pixel_extents(layout_, nullptr, &logical);
  offsetX_ = wraps ? 0 : -logical.x;
  offsetY_ = -logical.y;
  setSize(wraps ? wrapWidth_ : logical.width, logical.height);
  markChanged();
}

void TextNode::paint(cairo_t* cr, double alpha) const {
  if (text_.empty()) return;
  setSourceRgb(cr, rgb_, alpha);
  cairo_move_to(cr, offsetX_, offsetY_);
  pango_cairo_show_layout(cr, layout_);
}

}  // namespace krw
