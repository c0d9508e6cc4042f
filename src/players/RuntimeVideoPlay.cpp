// The runtime video's play: the transition by the item before it, the start from 0 s, the
// proof of play, the restart check and the two timers.
#include <cmath>

#include "engine/Engine.h"
#include "platform/display/Stage.h"
#include "platform/display/Tweens.h"
#include "players/Players.h"
#include "players/RuntimeVideoItem.h"
#include "players/RuntimeVideoRules.h"
#include "players/VideoSlotLoader.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"
#include "upkeep/Upkeep.h"

namespace krw {
namespace {

constexpr double kFadeSeconds = 1;
constexpr double kStartAfterPictureSeconds = 0.15;
constexpr double kStartAfterVideoSeconds = 0.175;
constexpr double kFadeInAfterVideoSeconds = 0.333;
constexpr double kFirstLogDelaySeconds = 1;
constexpr double kRestartCheckSeconds = 5;
constexpr double kPlayLevel = 0.4;

}  // namespace

void RuntimeVideoItem::playVideo(int slot) {
  Engine& engine = app_.engine;
  ItemSlot* s = slotAt(slot);
  if (app_.shell.Global_appIraFechar || !s) return;
  const int previous = engine.getPreviousIndex_of_Global_arrayChildrens(slot);
  engine.Global_imInIDLE = false;
  app_.platform.stage.setFrameRate(app_.players.Global_normalFramerate);
  transition(slot, previous);
  if (s->repetir) engine._kill_all_sub_delayedcalls_in_item(slot);
  s->repetir = !s->carregado;
  app_.upkeep.Global_Status = "reproduzindo";
  if (engine.Global_itensExecutados == 0) {
    app_.platform.timers.delayedCall(kFirstLogDelaySeconds, [this, slot, item = itemOf(slot)] {
      if (holds(slot, item)) app_.upkeep.SetMsgPutPlayerOnlineLog_do_indexAtualEmExecucao(slot);
    });
  } else {
    app_.upkeep.SetMsgPutPlayerOnlineLog_do_indexAtualEmExecucao(slot);
  }
  engine.Global_itensExecutados += 1;
  armTimers(slot);
}

void RuntimeVideoItem::transition(int slot, int p) {
  Engine& engine = app_.engine;
  ItemSlot& s = *slotAt(slot);
  ItemSlot& before = *slotAt(p);
  const bool transitions = app_.players.Global_usarTransicao;
  const bool started = engine.Global_itensExecutados > 0;
  const bool afterLoaded = started && before.carregado;
  const auto item = itemOf(slot);
  const auto startAndBringForward = [this, slot, item] {
    if (!holds(slot, item)) return;
    startVideo(slot);
    _trazerContainer_doItemAtual_ParaFrente(slot);
  };
  const auto shown = [this, slot] {
    setVideoRate(slot);
    slotAt(slot)->playing = 1;
    showContent(slot);
  };

  if (afterLoaded && before.tipo != "video" && !s.repetir && !isWebKind(itemKindOf(before))) {
    // A1: the picture fades out, then the video comes
    fadeContainer(before.id_container, 0, transitions ? kFadeSeconds : 0,
                  [this, slot, item, p, shown, startAndBringForward, transitions] {
                    if (holds(slot, item)) shown();
                    app_.engine._dispose_item(p);
                    if (!transitions) return startAndBringForward();
                    app_.platform.timers.delayedCall(kStartAfterPictureSeconds, startAndBringForward);
                  });
    before.playing = 0;
  } else if (afterLoaded && before.tipo != "video" && !s.repetir) {
    // A2: the web view's item goes at once, its black layer fades over the start
    shown();
    engine._dispose_item(p);
    if (transitions) fadeContainer(before.id_container, 0, kFadeSeconds);
    app_.platform.timers.delayedCall(transitions ? kFadeSeconds : kStartAfterPictureSeconds, startAndBringForward);
    before.playing = 0;
  } else if (afterLoaded) {
    // B: after a video still loaded, or a replay: the new video fades in over it
    shown();
    app_.platform.timers.delayedCall(kStartAfterVideoSeconds, [this, slot, item] {
      if (holds(slot, item)) startVideo(slot);
    });
    app_.platform.timers.delayedCall(kFadeInAfterVideoSeconds, [this, slot, item] {
      if (!holds(slot, item)) return;
      fadeContainer(slotAt(slot)->id_container, 1, kFadeSeconds, [this, slot, item] {
        if (holds(slot, item)) _trazerContainer_doItemAtual_ParaFrente(slot);
      });
    });
    before.playing = 0;
  } else {
    // C: the first item, or nothing loaded before it
    setVideoRate(slot);
    if (started && !s.repetir) {
      if (transitions && before.tipo != "video") {
        fadeContainer(before.id_container, 0, kFadeSeconds);
      } else {
        hideContainer(before.id_container);
      }
    }
    s.playing = 1;
    startVideo(slot);
    showContent(slot);
    app_.platform.timers.delayedCallFrames(1, [this, slot, item] {
      if (holds(slot, item)) _trazerContainer_doItemAtual_ParaFrente(slot);
    });
  }
}

void RuntimeVideoItem::startVideo(int slot) {
  VideoStream* stream = loaderOf(slot) ? loaderOf(slot)->stream() : nullptr;
  if (!stream) return;
  stream->seek(0);
  stream->resume();
  _video_alterar_volume(slot, kPlayLevel);
}

void RuntimeVideoItem::showContent(int slot) {
  if (VideoSlotLoader* loader = loaderOf(slot)) {
    app_.platform.tweens.kill(*loader->surface());
    loader->surface()->setAlpha(1);
    loader->surface()->setVisible(true);
  }
}

void RuntimeVideoItem::setVideoRate(int slot) {
  app_.platform.stage.setFrameRate(videoStageRate(slotAt(slot)->framerate, app_.players.Global_videoFramerate));
}

void RuntimeVideoItem::armTimers(int slot) {
  Engine& engine = app_.engine;
  ItemSlot& s = *slotAt(slot);
  VideoSlotLoader* loader = loaderOf(slot);
  const double duration = loader && loader->stream() ? loader->stream()->duration() : 0;
  if (duration > kRestartCheckSeconds) {
    app_.platform.timers.delayedCall(kRestartCheckSeconds, [this, slot, item = itemOf(slot), id = s.id] {
      if (!holds(slot, item) || slotAt(slot)->id != id || app_.engine.Global_TimelinePausada) return;
      VideoStream* stream = loaderOf(slot)->stream();
      if (!stream || std::floor(stream->position()) != 0) return;
      stream->seek(0);
      stream->resume();
    });
  }
  if (const auto almostOver = videoAlmostOverSeconds(duration)) {
    s.timeToOut_itemRodando = *almostOver;
    s.timeToOut_itemRodando_called = false;
    s.timeToOut_itemRodando_delayedCall = app_.platform.timers.delayedCall(*almostOver, [&engine, slot] {
      ItemSlot& item = engine.Global_arrayChildrens[static_cast<size_t>(slot)];
      if (item.timeToOut_itemRodando_called) return;
      item.timeToOut_itemRodando_called = true;
      engine.setGlobal_podeAddItem(1);
    });
  } else if (loader) {
    loader->shortFile = true;
  }
  const int next = engine.getNextIndex_of_Global_arrayChildrens(slot);
  s.delayedcall_time = videoEndTimerSeconds(s.length);
  s.delayedcall_killed = false;
  s.delayedcall = app_.platform.timers.delayedCall(s.delayedcall_time,
                                                   [this, slot, next, id = s.id] { endOfItem(slot, next, id); });
}

void RuntimeVideoItem::fadeContainer(const std::string& key, double alpha, double seconds, Task onComplete) {
  const auto& layers = app_.shell.Global_Containers;
  const auto layer = layers.find(key);
  if (layer == layers.end()) {
    if (onComplete) onComplete();
    return;
  }
  app_.platform.tweens.fadeTo(layer->second, alpha, seconds, std::move(onComplete));
}

void RuntimeVideoItem::hideContainer(const std::string& key) {
  const auto& layers = app_.shell.Global_Containers;
  if (const auto layer = layers.find(key); layer != layers.end()) {
    app_.platform.tweens.kill(*layer->second);
    layer->second->setAlpha(0);
    layer->second->setVisible(false);
  }
}

}  // namespace krw
