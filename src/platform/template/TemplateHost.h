#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/display/Node.h"

namespace krw {

// An object of a loaded template: a direct child of its root or a picture added to a clip. 0 is none.
using TemplateObject = int;

// Where a picture goes in its clip: fitted whole into a box whose top-left corner lies at (x, y)
// from the clip's origin.
struct PictureBox {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

struct TemplateLoadOptions {
  std::string layer;                           // key of the display layer that receives the template
  std::shared_ptr<ContainerNode> container{};  // that layer
  int width = 0;
  int height = 0;
  double opacity = 1;
  bool visible = true;
  uint32_t background = 0x000000;  // 0xRRGGBB, under the template
};

// A template loaded in isolation: the player reaches it only through these operations.
class TemplateInstance {
 public:
  virtual ~TemplateInstance() = default;

  virtual TemplateObject root() const = 0;                          // the template's whole display content
  virtual TemplateObject child(const std::string& name) const = 0;  // 0 when the root has none of that name
  virtual TemplateObject topChild(TemplateObject clip) const = 0;   // 0 for an empty clip
  virtual void setText(TemplateObject field, const std::string& text) = 0;
  virtual void setOpacity(TemplateObject object, double opacity) = 0;
  virtual double opacity(TemplateObject object) const = 0;
  virtual void setVisible(TemplateObject object, bool visible) = 0;
  // Fades every object to the opacity over the seconds; done runs once when all have arrived.
  virtual void fade(const std::vector<TemplateObject>& objects, double opacity, double seconds,
                    std::function<void()> done) = 0;
  // The picture becomes the clip's new top child; done gets it, or 0 on failure, later.
  virtual void loadPicture(TemplateObject clip, const std::string& path, const PictureBox& box, bool startOpaque,
                           std::function<void(TemplateObject picture)> done) = 0;

  virtual bool hasFunction(const std::string& name) const = 0;
  // Calls a function of the root without arguments; the names it returns, or nothing.
  virtual std::vector<std::string> call(const std::string& name) = 0;
  // Removes the template with every object and picture added to it; later calls do nothing.
  virtual void unload() = 0;
};

class TemplateHost {
 public:
  virtual ~TemplateHost() = default;
  // done gets the loaded template, or nullptr when the file could not be loaded, later.
  virtual void load(const std::string& path, const TemplateLoadOptions& options,
                    std::function<void(std::unique_ptr<TemplateInstance>)> done) = 0;
};

}  // namespace krw
