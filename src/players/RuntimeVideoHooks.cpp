// The runtime video's hooks: play next, repeat, dispose, pause and resume, the volume rule,
// the container helper and the decoder stream.
#include "engine/Engine.h"
#include "platform/display/Tweens.h"
#include "players/Layers.h"
#include "players/Players.h"
#include "players/RuntimeVideoItem.h"
#include "players/RuntimeVideoRules.h"
#include "players/VideoSlotLoader.h"
#include "shell/DisplayLayers.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"
#include "upkeep/Upkeep.h"

namespace krw {
namespace {

constexpr double kNextAfterStillSeconds = 0.15;
constexpr double kRepeatStartSeconds = 0.15;
constexpr double kPlayLevel = 0.4;

// A slot is live only while disposed holds a negative number. An empty value and the 0 written by
// _video_dispose both count as not live.
bool live(const ItemSlot& s) { return s.disposed && *s.disposed < 0; }

}  // namespace

RuntimeVideoItem::~RuntimeVideoItem() {
  // These timers belong to no slot and their callbacks capture this object, so they have to be
  // stopped before it goes.
  for (auto& [slot, timer] : endTimers_) killAndClear(timer);
}

ItemSlot* RuntimeVideoItem::slotAt(int slot) { return app_.engine.slotAt(slot); }

VideoSlotLoader* RuntimeVideoItem::loaderOf(int slot) {
  ItemSlot* s = slotAt(slot);
  // The cast gives null for an empty slot and for a loader of another type, so callers test the
  // result before use.
  return s ? dynamic_cast<VideoSlotLoader*>(s->loader.get()) : nullptr;
}

VideoStream* RuntimeVideoItem::usableStream(int slot) {
  ItemSlot* s = slotAt(slot);
  VideoSlotLoader* loader = loaderOf(slot);
  return s && live(*s) && !s->paused_cleared && loader ? loader->stream() : nullptr;
}

// The weak pointer lets a delayed step recognise its item without keeping the loader alive.
std::weak_ptr<SlotLoader> RuntimeVideoItem::itemOf(int slot) {
  ItemSlot* s = slotAt(slot);
  return s ? s->loader : nullptr;
}

bool RuntimeVideoItem::holds(int slot, const std::weak_ptr<SlotLoader>& item) {
  const ItemSlot* s = slotAt(slot);
  const auto loader = item.lock();
  // Slot numbers are reused, so the loader's identity is compared: a step armed for an earlier
  // item fails here even if the slot is loaded again.
  return s && loader && s->loader == loader && s->carregado;
}

bool RuntimeVideoItem::decoderStream_Disponivel() const {
  const auto holder = streamHolder_.lock();
  // A destroyed loader and one whose stream is closed both count as free, so streamHolder_ never
  // has to be reset.
  return !holder || !holder->stream();
}

// The slot given is the one about to play; the item that ends is in the slot before it. An ending
// video that is still live is disposed, which also clears the slot before that one. Otherwise it
// is at most paused and cleared.
void RuntimeVideoItem::_video_play_proximo(int slot, bool idleWork, bool disposeEnding, bool pauseAndClear) {
  Engine& engine = app_.engine;
  const int e = engine.getPreviousIndex_of_Global_arrayChildrens(slot);
  ItemSlot& ending = *slotAt(e);
  // The kind is read before the dispose below, which blanks the slot's play record.
  const bool endingVideo = isVideoKind(itemKindOf(ending));
  if (disposeEnding && live(ending) && endingVideo) {
    _video_dispose(e, true);
  } else if (pauseAndClear && !ending.paused_cleared) {
    _video_pause_and_clear(e);
  }
  if (idleWork) app_.upkeep.chamar_IDLE_viaTimer();
  if (!endingVideo) {
    app_.platform.timers.delayedCall(kNextAfterStillSeconds, [&engine, slot] { engine.playProximoItem(slot); });
  } else {
    engine.playProximoItem(slot);
  }
}

// Returns true only when a replay has been scheduled. The stream is paused first, the start
// follows 0.15 s later, and the calls leading to the next item are armed again for the new
// showing.
bool RuntimeVideoItem::_video_repetir(int slot, bool idleWork) {
  Engine& engine = app_.engine;
  ItemSlot* s = slotAt(slot);
  if (!s) return false;
  if (!live(*s)) {
    // The end freed the stream for the next video: wait for that one instead of a replay.
    engine.playProximoItem_Interval(engine.getNextIndex_of_Global_arrayChildrens(slot));
    return false;
  }
  if (VideoStream* stream = usableStream(slot)) stream->pause();
  if (idleWork) app_.upkeep.chamar_IDLE_viaTimer();
  _videoitem_repeat(slot);
  app_.upkeep.SetMsgPutPlayerOnlineLog_do_indexAtualEmExecucao(slot);
  engine._re_set_delayedcalls_to_nextitem_in_item(slot);
  return true;
}

void RuntimeVideoItem::_videoitem_repeat(int slot) {
  slotAt(slot)->playing = 1;
  // The slot is marked as playing at once, but the video starts after the delay. If the slot loses
  // its item in between, the step does nothing.
  app_.platform.timers.delayedCall(kRepeatStartSeconds, [this, slot, item = itemOf(slot)] {
    if (!holds(slot, item)) return;
    startVideo(slot);
    _trazerContainer_doItemAtual_ParaFrente(slot);
  });
}

void RuntimeVideoItem::_video_dispose(int slot, bool cleanBefore) {
  Engine& engine = app_.engine;
  ItemSlot* s = slotAt(slot);
  if (!s) return;
  // This has to come before disposed becomes 0, because usableStream gives no stream for a slot
  // that is not live.
  if (!s->paused_cleared) _video_pause_and_clear(slot);
  // A second dispose stops here, so the record is not blanked again and the previous slot is not
  // cleared, even with cleanBefore set.
  if (!live(*s)) return;
  // Disposing the loader frees the decoder stream when this slot held it.
  if (s->loader && !s->loader->disposed()) s->loader->dispose();
  s->disposed = 0;
  s->carregado = false;
  engine.Global_XMLToPlay[static_cast<size_t>(s->indexItemXMLToPlay)] = {};
  if (cleanBefore) engine._dispose_Global_arrayChildren(engine.getPreviousIndex_of_Global_arrayChildrens(slot));
}

void RuntimeVideoItem::_video_pause_and_clear(int slot) {
  VideoStream* stream = usableStream(slot);
  if (!stream) return;
  stream->pause();
  stream->clearPicture();
  // While this flag is set usableStream returns null, so later pause, resume and volume calls on
  // the slot have no effect.
  slotAt(slot)->paused_cleared = true;
}

void RuntimeVideoItem::_video_pause(int slot) {
  if (VideoStream* stream = usableStream(slot)) stream->pause();
}

void RuntimeVideoItem::_video_play(int slot) {
  if (VideoStream* stream = usableStream(slot)) stream->resume();
}

void RuntimeVideoItem::_video_alterar_volume(int slot, double level) {
  if (VideoStream* stream = usableStream(slot))
    stream->setVolume(videoVolume(level, slotAt(slot)->volume, app_.players.Global_audioHabilitado_status));
}

void RuntimeVideoItem::_trazerContainer_doItemAtual_ParaFrente(int slot) {
  // Exactly the layer whose key equals the slot's container is shown and the other two are hidden;
  // if none matches, all three are hidden.
  const std::string own = slotAt(slot)->id_container;
  for (const char* key : {layers::kItemA, layers::kItemB, layers::kWebItems})
    own == key ? showLayer(app_, key) : hideLayer(app_, key);
}

}  // namespace krw
