// The runtime video's end: wait for the file's real end, fade the sound and the container out,
// then hand the screen to the next item (releasing the decoder stream to it when it waits) or
// repeat.
#include "engine/Engine.h"
#include "platform/display/Stage.h"
#include "platform/display/Tweens.h"
#include "players/Layers.h"
#include "players/Players.h"
#include "players/RuntimeVideoItem.h"
#include "players/VideoSlotLoader.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"

namespace krw {
namespace {

constexpr int kEndPollMs = 333;
constexpr int kHandOverMs = 50;
constexpr int kShortFileHandOverMs = 125;
constexpr int kHandOverTicks = 20;
constexpr double kLongFileSeconds = 10;
constexpr int kNextPollMs = 75;
constexpr int kNextPollMisses = 25;
constexpr double kRepeatAfterSeconds = 0.75;
constexpr double kEndLevel = 0.05;
// A stream that ends this much before the duration its file gave has a header that lied.
constexpr double kEndedEarlySeconds = 2;

double fadeTime(double left) { return left > 0 ? left : 1; }

}  // namespace

// A file whose header promises more than its stream holds would stand on its last picture until
// the end timer armed from that promise. Its item ends now through the usual end, which asks for
// the next item as after a short file when the almost-over call has not done so. A playlist
// length beyond a true duration still holds the last picture: that stream ends where it said.
void RuntimeVideoItem::endedBeforeItsDuration(int slot, double loadedDuration) {
  ItemSlot* s = slotAt(slot);
  VideoSlotLoader* loader = loaderOf(slot);
  VideoStream* stream = loader ? loader->stream() : nullptr;
  if (!s || !stream || s->playing != 1 || loadedDuration - stream->duration() < kEndedEarlySeconds) return;
  app_.shell.myTrace(kTraceInfo, "video", s->id, "ended at", stream->duration(), "s of the", loadedDuration,
                     "s its file gave: the item ends");
  if (isLive(s->timeToOut_itemRodando_delayedCall) && !s->timeToOut_itemRodando_called) {
    app_.engine._kill_timeoutitemrodando_delayedcall_in_item(slot);
    loader->shortFile = true;
  }
  if (isLive(s->delayedcall)) s->delayedcall->complete();
}

void RuntimeVideoItem::endOfItem(int s, int n, const std::string& id) {
  const double target = app_.players.Global_usarTransicao ? 0 : 1;
  ItemSlot* ending = slotAt(s);
  VideoSlotLoader* loader = loaderOf(s);
  VideoStream* stream = loader ? loader->stream() : nullptr;
  if (!ending || !ending->carregado || ending->id != id || !stream) return app_.engine.playProximo_or_repeat(s);
  if (stream->position() >= stream->duration() - 1) {
    _video_alterar_volume(s, kEndLevel);
    fadeToEnd(s, n, target, HandOver::AfterTimer);
  } else {
    pollToEnd(s, n, target);
  }
}

void RuntimeVideoItem::pollToEnd(int s, int n, double target) {
  VideoStream* stream = loaderOf(s)->stream();
  const double left = stream->duration() - stream->position();
  auto counter = std::make_shared<double>(0);
  killAndClear(endTimers_[s]);
  endTimers_[s] = app_.platform.timers.intervalMs(kEndPollMs, [this, s, n, target, left, counter] {
    VideoStream* stream = loaderOf(s) ? loaderOf(s)->stream() : nullptr;
    if (!stream) return killAndClear(endTimers_[s]);
    const double duration = stream->duration();
    if (stream->position() >= duration - 1 || *counter > 1.5 * left) {
      killAndClear(endTimers_[s]);
      return fadeToEnd(s, n, target, HandOver::AfterPolling);
    }
    *counter += duration - stream->position() != left ? 0.5 : 1;
  });
}

void RuntimeVideoItem::fadeToEnd(int s, int n, double target, HandOver way) {
  VideoStream* stream = loaderOf(s)->stream();
  const double seconds = fadeTime(stream->duration() - stream->position());
  fadeLayerTo(app_, slotAt(s)->id_container, target, seconds, [this, s, n, way, item = itemOf(s)] {
    if (!item.lock()) return;  // emptied by the clean-up meanwhile: the watchdog takes over
    if (way == HandOver::AfterPolling) _video_alterar_volume(s, kEndLevel);
    app_.platform.stage.setFrameRate(app_.players.Global_normalFramerate);
    handOverLoop(s, n, way);
  });
}

void RuntimeVideoItem::handOverLoop(int s, int n, HandOver way) {
  VideoSlotLoader* loader = loaderOf(s);
  if (!loader || !loader->stream()) return;
  const double startDuration = loader->stream()->duration();
  auto ticks = std::make_shared<int>(0);
  killAndClear(endTimers_[s]);
  endTimers_[s] = app_.platform.timers.intervalMs(
      loader->shortFile ? kShortFileHandOverMs : kHandOverMs, [this, s, n, way, startDuration, ticks] {
        VideoSlotLoader* loader = loaderOf(s);
        VideoStream* stream = loader ? loader->stream() : nullptr;
        if (!stream) return killAndClear(endTimers_[s]);
        const bool ready = startDuration >= kLongFileSeconds || stream->paused() || *ticks > kHandOverTicks;
        *ticks += 1;
        if (!ready) return;
        ItemSlot& ending = *slotAt(s);
        if (loader->shortFile) {
          ending.repetir = false;
          loader->shortFile = false;
          app_.engine.addDinamicItemRapidamente();
        }
        killAndClear(endTimers_[s]);
        if (ending.repetir) return app_.engine._item_repetir(s);
        handOver(s, n, way);
      });
}

void RuntimeVideoItem::handOver(int s, int n, HandOver way) {
  Engine& engine = app_.engine;
  const bool nextLoaded = slotAt(n)->carregado;
  const bool mayLeave = !slotAt(s)->repetir || !nextLoaded;
  if (!mayLeave) {
    if (way == HandOver::AfterPolling && slotAt(s)->carregado) _video_alterar_volume(s, kEndLevel);
    return repeatLater(s);
  }
  if (way == HandOver::AfterPolling) releaseStream(s, n);
  if (nextLoaded) {
    // Faded out and at its end, the video gives the stream up now, not when the next item's
    // play disposes its slot a second or more later.
    if (VideoSlotLoader* loader = loaderOf(s)) loader->closeStream();
    return engine.playProximo_or_repeat(s);
  }
  pollForNext(s, n, way == HandOver::AfterTimer);
}

void RuntimeVideoItem::releaseStream(int s, int n) {
  ItemSlot& next = *slotAt(n);
  if (!next.aguardando_decoderStream) return;
  _video_dispose(s, true);
  next.aguardando_decoderStream = false;
}

void RuntimeVideoItem::pollForNext(int s, int n, bool afterTimer) {
  auto misses = std::make_shared<int>(0);
  killAndClear(endTimers_[s]);
  endTimers_[s] = app_.platform.timers.intervalMs(kNextPollMs, [this, s, n, afterTimer, misses, item = itemOf(s)] {
    // Emptied by the clean-up or a timeline restart meanwhile: nothing of this showing is left.
    if (item.expired() || slotAt(s)->loader != item.lock()) return killAndClear(endTimers_[s]);
    // On every tick: the next video may be added only after the poll has begun, as it is for a
    // file too short to have asked for it before its end.
    releaseStream(s, n);
    if (slotAt(n)->carregado) {
      killAndClear(endTimers_[s]);
      // After the timer path the next item takes this one as not loaded, so its play would never
      // dispose it: it is disposed here, and gives its stream up with it.
      if (afterTimer) _video_dispose(s, true);
      return app_.engine.playProximo_or_repeat(s);
    }
    if (++*misses <= kNextPollMisses) return;
    killAndClear(endTimers_[s]);
    slotAt(s)->repetir = true;
    app_.engine._item_repetir(s);
  });
}

void RuntimeVideoItem::repeatLater(int s) {
  killAndClear(endTimers_[s]);
  endTimers_[s] = app_.platform.timers.delayedCall(kRepeatAfterSeconds, [this, s] { app_.engine._item_repetir(s); });
}

}  // namespace krw
