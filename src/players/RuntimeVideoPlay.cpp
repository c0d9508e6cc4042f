// The runtime video's play: the transition by the item before it, the start from 0 s, the
// proof of play, the restart check and the two timers.
#include <cmath>

#include "engine/Engine.h"
#include "platform/display/Stage.h"
#include "platform/display/Tweens.h"
#include "players/CrossFade.h"
#include "players/Players.h"
#include "players/RuntimeVideoItem.h"
#include "players/RuntimeVideoRules.h"
#include "players/VideoSlotLoader.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"
#include "upkeep/Upkeep.h"

namespace krw {
namespace {

constexpr double kFirstLogDelaySeconds = 1;
constexpr double kRestartCheckSeconds = 5;
constexpr double kPlayLevel = 0.4;

}  // namespace

// Does nothing when the app is closing or the slot has no record. Otherwise it starts the
// transition, logs the play and arms the timers, in that order.
void RuntimeVideoItem::playVideo(int slot) {
  Engine& engine = app_.engine;
  ItemSlot* s = slotAt(slot);
  if (app_.shell.Global_appIraFechar || !s) return;
  const int previous = engine.getPreviousIndex_of_Global_arrayChildrens(slot);
  engine.Global_imInIDLE = false;
  app_.platform.stage.setFrameRate(app_.players.Global_normalFramerate);
  transition(slot, previous);
  // The flag still describes the earlier run here, so a repeat clears that run's delayed calls
  // before armTimers sets new ones. The next line then makes the flag true exactly when the slot
  // is not marked loaded.
  if (s->repetir) engine._kill_all_sub_delayedcalls_in_item(slot);
  s->repetir = !s->carregado;
  app_.upkeep.Global_Status = "reproduzindo";
  if (engine.Global_itensExecutados == 0) {
    // The first play logs a second late, so the item captured now is checked again before the log
    // goes out.
    app_.platform.timers.delayedCall(kFirstLogDelaySeconds, [this, slot, item = itemOf(slot)] {
      if (holds(slot, item)) app_.upkeep.SetMsgPutPlayerOnlineLog_do_indexAtualEmExecucao(slot);
    });
  } else {
    app_.upkeep.SetMsgPutPlayerOnlineLog_do_indexAtualEmExecucao(slot);
  }
  // Raised after the test above, so that the first play still sees 0.
  engine.Global_itensExecutados += 1;
  armTimers(slot);
}

void RuntimeVideoItem::transition(int slot, int p) {
  const auto item = itemOf(slot);
  runCrossFade(app_, slot, p, Incoming::RuntimeVideo,
               {.holds = [this, slot, item] { return holds(slot, item); },
                .videoRate = [this, slot] { setVideoRate(slot); },
                .showVideo =
                    [this, slot] {
                      // Marked together with the content becoming visible, not by playVideo
                      // itself.
                      slotAt(slot)->playing = 1;
                      showContent(slot);
                    },
                .startVideo = [this, slot] { startVideo(slot); },
                .bringForward = [this, slot] { _trazerContainer_doItemAtual_ParaFrente(slot); }});
}

void RuntimeVideoItem::startVideo(int slot) {
  VideoStream* stream = loaderOf(slot) ? loaderOf(slot)->stream() : nullptr;
  if (!stream) return;
  // The seek comes before the resume, so play starts at 0 s wherever the stream stood.
  stream->seek(0);
  stream->resume();
  _video_alterar_volume(slot, kPlayLevel);
}

void RuntimeVideoItem::showContent(int slot) {
  if (VideoSlotLoader* loader = loaderOf(slot)) {
    // A tween still running on the surface could overwrite the full alpha set next.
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
  // Without a loader or stream the duration counts as 0, which skips the restart check and yields
  // no almost-over time.
  const double duration = loader && loader->stream() ? loader->stream()->duration() : 0;
  if (duration > kRestartCheckSeconds) {
    app_.platform.timers.delayedCall(kRestartCheckSeconds, [this, slot, item = itemOf(slot), id = s.id] {
      if (!holds(slot, item) || slotAt(slot)->id != id || app_.engine.Global_TimelinePausada) return;
      VideoStream* stream = loaderOf(slot)->stream();
      // Five seconds in, a position still under 1 s means the video has not got going: 0.9
      // restarts it, 1.0 does not. A changed item or id, or a paused timeline, leaves it alone.
      if (!stream || std::floor(stream->position()) != 0) return;
      stream->seek(0);
      stream->resume();
    });
  }
  if (const auto almostOver = videoAlmostOverSeconds(duration)) {
    s.timeToOut_itemRodando = *almostOver;
    s.timeToOut_itemRodando_called = false;
    s.timeToOut_itemRodando_delayedCall = app_.platform.timers.delayedCall(*almostOver, [&engine, slot] {
      // The slot is looked up again when the timer fires, and the flag keeps this step from
      // running twice for one arming.
      ItemSlot& item = engine.Global_arrayChildrens[static_cast<size_t>(slot)];
      if (item.timeToOut_itemRodando_called) return;
      item.timeToOut_itemRodando_called = true;
      engine.setGlobal_podeAddItem(1);
    });
  } else if (loader) {
    loader->shortFile = true;
  }
  const int next = engine.getNextIndex_of_Global_arrayChildrens(slot);
  // The end follows the slot's length, not the file's duration: a length of 30 ends the item after
  // 29 s.
  s.delayedcall_time = videoEndTimerSeconds(s.length);
  s.delayedcall_killed = false;
  s.delayedcall = app_.platform.timers.delayedCall(s.delayedcall_time,
                                                   [this, slot, next, id = s.id] { endOfItem(slot, next, id); });
}

}  // namespace krw
