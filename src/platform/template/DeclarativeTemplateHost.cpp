/*
 * Turns a JSON description of layers into display nodes and hands them out as numbered objects.
 * Loading posts a task that reads the file, checks the description into plain structures and only
 * then builds nodes, so a rejected description leaves nothing on the display. The finished
 * template keeps its nodes in a list whose index is the object number, and a number that is
 * unknown, or used after unloading, finds no node. Fade completions and picture loads run as loop
 * timers, which unloading cancels together with running tweens.
 */
#include "platform/template/DeclarativeTemplateHost.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>

#include "platform/codec/Json.h"
#include "platform/display/BitmapNode.h"
#include "platform/display/Geometry.h"
#include "platform/display/ImageDecoder.h"
#include "platform/display/RectNode.h"
#include "platform/display/TextNode.h"
#include "platform/fs/FileSystem.h"

namespace krw {
namespace {

// Bounds on what a template may ask for: it comes from the server, and a bad one must fail to
// load rather than exhaust the player.
constexpr size_t kMaxFileBytes = 1 << 20;
constexpr size_t kMaxLayers = 512;
// The length limits count bytes of the string, not characters.
constexpr size_t kMaxNameLength = 128;
constexpr size_t kMaxTextLength = 4096;
constexpr size_t kMaxListLength = 256;
constexpr double kMaxCoordinate = 100000;
constexpr double kMaxFontPx = 1000;

using Object = TemplateObject;

// Positions and sizes are in design units until the template scales them. Masks use width, height,
// color and fill; texts use text, font, size, wrap and color. The defaults here stand for absent
// keys.
struct Layer {
  std::string name;
  std::string kind;  // "text", "clip" or "mask"
  double x = 0, y = 0, width = 0, height = 0;
  std::string text;
  std::string font = "Sans";
  double size = 24;
  double wrap = 0;
  uint32_t color = 0xffffff;
  double fill = 1;
  double opacity = 1;
  bool visible = true;
};

struct Description {
  double width = 0, height = 0;
  std::vector<Layer> layers;
  std::map<std::string, std::vector<std::string>> functions;
};

// Readers that leave the value as it was when the key is absent and fail on a wrong type or range.
bool readNumber(const Json& object, const char* key, double& out, double low, double high) {
  if (!object.contains(key)) return true;
  const Json& v = object[key];
  if (!v.is_number() || !std::isfinite(v.get<double>())) return false;
  out = v.get<double>();
  return out >= low && out <= high;
}

bool readText(const Json& object, const char* key, std::string& out, size_t maxLength) {
  if (!object.contains(key)) return true;
  if (!object[key].is_string()) return false;
  out = object[key].get<std::string>();
  return out.size() <= maxLength;
}

bool readColour(const Json& object, const char* key, uint32_t& out) {
  std::string text;
  if (!object.contains(key)) return true;
  if (!readText(object, key, text, 7) || text.size() != 7 || text[0] != '#') return false;
  // The digits are checked first because stoul throws on text that is no number and would accept a
  // sign or "0x". "#ff8000" passes and gives 0xff8000.
  for (size_t i = 1; i < 7; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
  out = static_cast<uint32_t>(std::stoul(text.substr(1), nullptr, 16));
  return true;
}

// Name and kind are required: an absent key leaves an empty string, which is refused. The other
// fields are checked whatever the kind, so a clip with a bad font size fails too.
bool readLayer(const Json& j, Layer& layer) {
  if (!j.is_object() || !readText(j, "name", layer.name, kMaxNameLength) || layer.name.empty() ||
      !readText(j, "kind", layer.kind, 8))
    return false;
  if (layer.kind != "text" && layer.kind != "clip" && layer.kind != "mask") return false;
  // The type is checked beforehand because value() throws when the key holds something other than
  // a boolean.
  if (j.contains("visible") && !j["visible"].is_boolean()) return false;
  layer.visible = j.value("visible", true);
  return readNumber(j, "x", layer.x, -kMaxCoordinate, kMaxCoordinate) &&
         readNumber(j, "y", layer.y, -kMaxCoordinate, kMaxCoordinate) &&
         readNumber(j, "width", layer.width, 0, kMaxCoordinate) &&
         readNumber(j, "height", layer.height, 0, kMaxCoordinate) && readText(j, "text", layer.text, kMaxTextLength) &&
         readText(j, "font", layer.font, kMaxNameLength) && readNumber(j, "size", layer.size, 1, kMaxFontPx) &&
         readNumber(j, "wrap", layer.wrap, 0, kMaxCoordinate) && readColour(j, "color", layer.color) &&
         readNumber(j, "fill", layer.fill, 0, 1) && readNumber(j, "opacity", layer.opacity, 0, 1);
}

bool readFunctions(const Json& j, std::map<std::string, std::vector<std::string>>& out) {
  if (!j.is_object() || j.size() > kMaxListLength) return false;
  for (const auto& [name, list] : j.items()) {
    if (name.empty() || name.size() > kMaxNameLength || !list.is_array() || list.size() > kMaxListLength) return false;
    // The entry is made before its texts are read, so a function with an empty list still exists
    // for hasFunction().
    auto& names = out[name];
    for (const Json& entry : list) {
      if (!entry.is_string() || entry.get<std::string>().size() > kMaxNameLength) return false;
      names.push_back(entry.get<std::string>());
    }
  }
  return true;
}

std::optional<Description> readDescription(const std::string& text) {
  const auto json = parseJson(text);
  if (!json || !json->is_object()) return std::nullopt;
  Description d;
  // The lower bound of 1 applies only to a key that is present. An absent width or height stays 0
  // and is caught by the last two tests, which also protects the division by the design width
  // later.
  if (!readNumber(*json, "width", d.width, 1, kMaxCoordinate) ||
      !readNumber(*json, "height", d.height, 1, kMaxCoordinate) || d.width <= 0 || d.height <= 0)
    return std::nullopt;
  // A description without layers is valid and gives just the background.
  const Json layers = json->value("layers", Json::array());
  if (!layers.is_array() || layers.size() > kMaxLayers) return std::nullopt;
  for (const Json& entry : layers) {
    if (!readLayer(entry, d.layers.emplace_back())) return std::nullopt;
  }
  if (json->contains("functions") && !readFunctions((*json)["functions"], d.functions)) return std::nullopt;
  return d;
}

// The nodes of one loaded template. Coordinates of the description are scaled by one factor so
// that the design fits whole into the load size, centred ("proportionalInside").
class DeclarativeTemplate : public TemplateInstance {
 public:
  DeclarativeTemplate(EventLoop& loop, Tweens& tweens, const Description& d, const TemplateLoadOptions& options)
      : loop_(loop), tweens_(tweens), functions_(d.functions) {
    const PixelRect fit = fitInside(d.width, d.height, options.width, options.height);
    // A 1920 by 1080 design loaded at 1280 by 720 gives 1280 / 1920, about 0.667, so a layer at x
    // = 300 lands at 200.
    scale_ = fit.width / d.width;
    root_ = std::make_shared<ContainerNode>("template");
    root_->setSize(options.width, options.height);
    root_->setAlpha(options.opacity);
    root_->setVisible(options.visible);
    // The background covers the full load size, including the margins the fitted design leaves,
    // and is added first so that it lies under the content.
    root_->addChild(std::make_shared<RectNode>(options.width, options.height, options.background));
    auto content = std::make_shared<ContainerNode>();
    content->setPosition(fit.x, fit.y);
    root_->addChild(content);
    // Must be the first add(): slot 0 is taken by the null entry, so the root becomes number 1,
    // which root() returns as a constant.
    add(root_);
    for (const Layer& layer : d.layers) {
      const NodePtr node = build(layer);
      node->setName(layer.name);
      node->setPosition(layer.x * scale_, layer.y * scale_);
      node->setAlpha(layer.opacity);
      node->setVisible(layer.visible);
      content->addChild(node);
      // When names repeat, the first layer gets the name and a number. Later ones are drawn but
      // can't be reached through child().
      if (!children_.count(layer.name)) children_[layer.name] = add(node);
    }
    if (options.container) options.container->addChild(root_);
  }
  ~DeclarativeTemplate() override { unload(); }

  Object root() const override { return live() ? 1 : 0; }
  Object child(const std::string& name) const override {
    const auto it = children_.find(name);
    return live() && it != children_.end() ? it->second : 0;
  }
  // The last child is the top one. The result is 0 for an object that is no container, and for a
  // top child that was never given a number.
  Object topChild(Object clip) const override {
    const auto* container = dynamic_cast<const ContainerNode*>(node(clip));
    if (!container || container->children().empty()) return 0;
    const auto it = ids_.find(container->children().back().get());
    return it == ids_.end() ? 0 : it->second;
  }
  void setText(Object field, const std::string& text) override {
    if (auto* t = dynamic_cast<TextNode*>(node(field))) t->setText(text.substr(0, kMaxTextLength));
  }
  void setOpacity(Object object, double opacity) override {
    if (Node* n = node(object)) {
      // A fade still running would overwrite the new opacity on its next step.
      tweens_.kill(*n);
      n->setAlpha(opacity);
    }
  }
  double opacity(Object object) const override {
    const Node* n = node(object);
    return n ? n->alpha() : 0;
  }
  void setVisible(Object object, bool visible) override {
    if (Node* n = node(object)) n->setVisible(visible);
  }
  // The end is timed by a loop timer of the same length, not reported by the tweens, so done also
  // runs when no object was valid. Negative seconds count as 0, and 0.5 becomes 500000
  // microseconds.
  void fade(const std::vector<Object>& objects, double opacity, double seconds, std::function<void()> done) override {
    for (Object o : objects)
      if (node(o)) tweens_.fadeTo(objects_[static_cast<size_t>(o)], opacity, seconds);
    later(static_cast<int64_t>(std::max(0.0, seconds) * 1e6), [done = std::move(done)] {
      if (done) done();
    });
  }
  void loadPicture(Object clip, const std::string& path, const PictureBox& box, bool startOpaque,
                   std::function<void(Object)> done) override {
    // The raw pointer stays valid until the timer fires because objects_ holds the clip, and
    // unload() cancels the timer before letting the clip go. An object that is no clip gives null,
    // and done then gets 0.
    auto* container = dynamic_cast<ContainerNode*>(node(clip));
    const PictureBox scaled{box.x * scale_, box.y * scale_, box.width * scale_, box.height * scale_};
    later(0, [this, container, path, scaled, startOpaque, done = std::move(done)] {
      const Object picture = container ? placePicture(*container, path, scaled, startOpaque) : 0;
      if (done) done(picture);
    });
  }
  bool hasFunction(const std::string& name) const override { return live() && functions_.count(name); }
  std::vector<std::string> call(const std::string& name) override {
    return hasFunction(name) ? functions_.at(name) : std::vector<std::string>{};
  }
  void unload() override {
    if (!live()) return;
    // Tweens and timers are stopped while the nodes and their list still exist. The callbacks of
    // cancelled fades and picture loads do not run. The null test skips slot 0.
    for (const auto& n : objects_)
      if (n) tweens_.kill(*n);
    for (const auto id : pending_) loop_.cancel(id);
    pending_.clear();
    root_->removeFromParent();
    objects_.clear();
    ids_.clear();
    children_.clear();
    // Comes last, since an empty root_ is what marks the template as unloaded and makes a second
    // unload() return at once.
    root_.reset();
  }

 private:
  bool live() const { return root_ != nullptr; }
  Node* node(Object o) const {
    return live() && o > 0 && static_cast<size_t>(o) < objects_.size() ? objects_[static_cast<size_t>(o)].get()
                                                                       : nullptr;
  }
  // Entries are only appended until unload(), so a number keeps meaning the same object.
  Object add(const NodePtr& node) {
    objects_.push_back(node);
    const auto id = static_cast<Object>(objects_.size() - 1);
    ids_[node.get()] = id;
    return id;
  }
  // Sizes are scaled here, while position, opacity, name and visibility are set by the constructor
  // for every kind alike.
  NodePtr build(const Layer& layer) const {
    if (layer.kind == "clip") return std::make_shared<ContainerNode>();
    if (layer.kind == "mask")
      return std::make_shared<RectNode>(layer.width * scale_, layer.height * scale_, layer.color, layer.fill);
    auto text = std::make_shared<TextNode>(layer.text);
    text->setFont(layer.font, layer.size * scale_);
    text->setColor(layer.color);
    text->setWrapWidth(layer.wrap * scale_);
    return text;
  }
  Object placePicture(ContainerNode& clip, const std::string& path, const PictureBox& box, bool startOpaque) {
    if (!live()) return 0;
    // The box is already in display pixels; the cast drops fractions, so 100.7 asks the decoder
    // for 100.
    const auto decoded = decodeImageFile(path, static_cast<int>(box.width), static_cast<int>(box.height));
    if (!decoded.ok()) return 0;
    const PixelRect fit = fitInside(decoded.bitmap->width(), decoded.bitmap->height(), box.width, box.height);
    auto picture = std::make_shared<BitmapNode>(decoded.bitmap);
    picture->setSize(fit.width, fit.height);
    picture->setPosition(box.x + fit.x, box.y + fit.y);
    // A transparent start lets the caller fade the picture in, using the number returned below.
    picture->setAlpha(startOpaque ? 1 : 0);
    clip.addChild(picture);
    return add(picture);
  }
  void later(int64_t delayUs, Task task) {
    // The timer's id is known only once after() has returned, so the task reads it from a shared
    // cell that is filled afterwards.
    auto id = std::make_shared<EventLoop::TimerId>(0);
    *id = loop_.after(delayUs, [this, id, task = std::move(task)] {
      // The id is removed before the task runs because the task's callback may unload or destroy
      // this template; nothing of it is touched after that.
      pending_.erase(std::remove(pending_.begin(), pending_.end(), *id), pending_.end());
      task();
    });
    pending_.push_back(*id);
  }

  EventLoop& loop_;
  Tweens& tweens_;
  std::map<std::string, std::vector<std::string>> functions_;
  double scale_ = 1;
  std::shared_ptr<ContainerNode> root_;
  std::vector<NodePtr> objects_{nullptr};  // by object number; 0 is none
  // The reverse of objects_, used to find the number of a clip's top child.
  std::map<const Node*, Object> ids_;
  std::map<std::string, Object> children_;
  std::vector<EventLoop::TimerId> pending_;
};

}  // namespace

// The task holds this, so the host must still exist when it runs. The size is checked before
// reading so that an oversized file is never brought into memory. Each failure ends in done with a
// null instance.
void DeclarativeTemplateHost::load(const std::string& path, const TemplateLoadOptions& options,
                                   std::function<void(std::unique_ptr<TemplateInstance>)> done) {
  loop_.post([this, path, options, done = std::move(done)] {
    std::unique_ptr<TemplateInstance> instance;
    const auto size = FileSystem::fileSize(path);
    if (size && *size.value <= kMaxFileBytes) {
      if (const auto bytes = FileSystem::readBytes(path)) instance = loadText(*bytes.value, options);
    }
    if (done) done(std::move(instance));
  });
}

// Repeats the size limit for callers that bring their own text. When the options name a container,
// the template is already attached to it on return.
std::unique_ptr<TemplateInstance> DeclarativeTemplateHost::loadText(const std::string& text,
                                                                    const TemplateLoadOptions& options) {
  if (text.size() > kMaxFileBytes) return nullptr;
  const auto description = readDescription(text);
  if (!description) return nullptr;
  return std::make_unique<DeclarativeTemplate>(loop_, tweens_, *description, options);
}

}  // namespace krw
