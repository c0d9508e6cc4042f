// A movie template's description, as the server sends it, loaded into a small stage and then
// driven as the player drives it: every name after the description is looked up, written, faded
// and called as a function, the template drawn and unloaded. Input: description NUL names...
#include <memory>

#include "FuzzInput.h"
#include "platform/display/Renderer.h"
#include "platform/display/Stage.h"
#include "platform/display/Tweens.h"
#include "platform/loop/EventLoop.h"
#include "platform/loop/FrameClock.h"
#include "platform/sim/SimClock.h"
#include "platform/sim/VirtualTime.h"
#include "platform/template/DeclarativeTemplateHost.h"

using namespace krw;

namespace {

constexpr int kWidth = 160, kHeight = 90;

struct Rig {
  SimClock clock;
  EventLoop loop{clock};
  FrameClock frames{loop, 12};
  Tweens tweens{loop, frames};
  DeclarativeTemplateHost host{loop, tweens};
};

void drive(TemplateInstance& t, const std::vector<std::string>& names) {
  for (size_t i = 1; i < names.size() && i < 16; ++i) {
    const std::string& name = names[i];
    const TemplateObject object = t.child(name);
    if (object != 0) {
      t.setText(object, name);
      t.setOpacity(object, 0.5);
      t.setVisible(object, i % 2 == 0);
      fuzz::require(t.opacity(object) >= 0 && t.opacity(object) <= 1);
      (void)t.topChild(object);
      t.fade({object}, 1, 0.2, [] {});
    }
    // A function returns names of the template's own fields, or nothing.
    if (t.hasFunction(name)) {
      for (const auto& field : t.call(name)) (void)t.child(field);
    } else {
      fuzz::require(t.call(name).empty());
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Rig rig;
  const auto fields = fuzz::fields(data, size);
  auto layer = std::make_shared<ContainerNode>("1");
  auto t = rig.host.loadText(fields[0], {.layer = "1", .container = layer, .width = kWidth, .height = kHeight});
  if (!t) {
    fuzz::require(layer->children().empty());
    return 0;
  }
  drive(*t, fields);
  runVirtualFor(rig.clock, rig.loop, 0.5);
  (void)Renderer::renderContent(*layer, kWidth, kHeight, 0x000000);
  t->unload();
  runVirtualFor(rig.clock, rig.loop, 0.1);
  return 0;
}
