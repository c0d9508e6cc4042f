// The hand-over sequence: runs the steps of one table row, each at its time.
#include "players/CrossFade.h"

#include <memory>
#include <string>

#include "engine/Engine.h"
#include "platform/display/Stage.h"
#include "players/Layers.h"
#include "players/Players.h"
#include "shell/DisplayLayers.h"
#include "shell/PlayerApp.h"
#include "web/Web.h"

namespace krw {
namespace {

// Steps on the incoming item's own layer, rate or video.
bool onIncoming(const FadeStep& step) {
  // perform skips these steps when the holds hook answers false. Fade, Show and Hide count only on
  // the Own layer, so steps on the previous item's layer still run.
  switch (step.act) {
    case Act::RestRate:
    case Act::VideoRate:
    case Act::ShowVideo:
    case Act::StartVideo:
    case Act::BringForward: return true;
    case Act::Fade:
    case Act::Show:
    case Act::Hide: return step.layer == Layer::Own;
    default: return false;
  }
}

void call(const std::function<void()>& hook) {
  if (hook) hook();
}

// One hand-over in progress; its delayed steps keep it alive.
class Sequence : public std::enable_shared_from_this<Sequence> {
 public:
  Sequence(PlayerApp& app, int slot, int p, const CrossFadeRow& row, CrossFadeHooks hooks)
      : app_(app), p_(p), row_(row), hooks_(std::move(hooks)) {
    // Layer keys and length are copied at the start, so delayed steps keep using them even if the
    // slots are refilled meanwhile.
    const ItemSlot* incoming = app.engine.slotAt(slot);
    const ItemSlot* before = app.engine.slotAt(p);
    ownLayer_ = incoming ? incoming->id_container : "";
    previousLayer_ = before ? before->id_container : "";
    length_ = incoming ? incoming->length.value_or(0) : 0;
  }

  // Runs, or schedules, every step anchored to `anchor`, in the row's order.
  void runFrom(int anchor) {
    for (int i = 0; i < static_cast<int>(row_.steps.size()); ++i) {
      const FadeStep& step = row_.steps[static_cast<size_t>(i)];
      if (step.anchor != anchor) continue;
      // The delay is a fixed part plus a share of the item's length: with seconds -1 and ofLength
      // 1, an item of 10 seconds gives 9. An item without a length counts as 0, which here gives
      // -1, and the step runs at once.
      const double seconds = step.after.seconds + step.after.ofLength * length_;
      auto& timers = app_.platform.timers;
      // A delay in frames takes precedence over one in seconds.
      if (step.after.frames > 0) {
        timers.delayedCallFrames(step.after.frames, [self = shared_from_this(), i] { self->perform(i); });
      } else if (seconds > 0) {
        timers.delayedCall(seconds, [self = shared_from_this(), i] { self->perform(i); });
      } else {
        perform(i);
      }
    }
  }

 private:
  void perform(int i) {
    const FadeStep& step = row_.steps[static_cast<size_t>(i)];
    // Tested when the step is due, not when it is scheduled. A Fade skipped here never completes,
    // so the steps anchored to it do not run either.
    if (onIncoming(step) && hooks_.holds && !hooks_.holds()) return;
    switch (step.act) {
      case Act::Fade:
        fadeLayerTo(app_, layerKey(step.layer), step.alpha, step.seconds,
                    [self = shared_from_this(), i] { self->runFrom(i); });
        return;
      case Act::Show: return showLayer(app_, layerKey(step.layer));
      case Act::Hide: return hideLayer(app_, layerKey(step.layer));
      case Act::HideAll: return app_.players._enviarContainers_ParaTras();
      case Act::NormalRate: return app_.platform.stage.setFrameRate(app_.players.Global_normalFramerate);
      case Act::IdleRate: return app_.platform.stage.setFrameRate(app_.players.Global_idleFramerate);
      case Act::RestRate: return call(hooks_.restRate);
      case Act::VideoRate: return call(hooks_.videoRate);
      case Act::ShowView: return app_.web.mostrar_webview();
      case Act::HideView: return app_.web.ocultar_webview();
      case Act::ShowVideo: return call(hooks_.showVideo);
      case Act::StartVideo: return call(hooks_.startVideo);
      case Act::BringForward: return call(hooks_.bringForward);
      case Act::Stop:
      case Act::Unload:
      case Act::Dispose: return onBefore(step.act);
    }
  }

  void onBefore(Act act) {
    // Disposal goes to the engine by slot number; the other two acts change the slot directly and
    // so need it to exist.
    if (act == Act::Dispose) return app_.engine._dispose_item(p_);
    ItemSlot* before = app_.engine.slotAt(p_);
    if (!before) return;
    if (act == Act::Stop) before->playing = 0;
    if (act == Act::Unload) before->carregado = false;
  }

  const std::string& layerKey(Layer layer) const {
    // Static because the method returns a reference, which must stay valid after the call.
    // Layer::Nothing gives the empty key.
    static const std::string none, web = layers::kWebItems;
    switch (layer) {
      case Layer::Own: return ownLayer_;
      case Layer::Previous: return previousLayer_;
      case Layer::Web: return web;
      case Layer::Nothing: break;
    }
    return none;
  }

  PlayerApp& app_;
  int p_;
  // Held by reference, so the row has to outlive every delayed step.
  const CrossFadeRow& row_;
  CrossFadeHooks hooks_;
  std::string ownLayer_;
  std::string previousLayer_;
  double length_ = 0;
};

}  // namespace

void runCrossFade(PlayerApp& app, int slot, int p, Incoming incoming, CrossFadeHooks hooks) {
  const ItemSlot* before = app.engine.slotAt(p);
  const ItemSlot* own = app.engine.slotAt(slot);
  // Both slots must exist; if either is missing, or the table has no row for the pair, no step
  // runs and no hook is called.
  if (!before || !own) return;
  const bool transitions = app.players.Global_usarTransicao;
  const CrossFadeRow* row = crossFadeRow(beforeOf(app, *before, own->repetir), incoming, transitions);
  if (!row) return;
  // shared_from_this needs an object owned by a shared_ptr, hence make_shared. Nothing here keeps
  // that pointer: the sequence lives on through its pending steps and goes with the last of them.
  std::make_shared<Sequence>(app, slot, p, *row, std::move(hooks))->runFrom(kAtStart);
}

}  // namespace krw
