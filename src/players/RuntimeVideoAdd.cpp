// The runtime video's add: the slot, the wait for the decoder stream, the paused and muted load,
// the length from the file, the priming, and the failures.
#include "engine/Engine.h"
#include "players/LoadFailure.h"
#include "players/PictureLoader.h"
#include "players/Players.h"
#include "players/RuntimeVideoItem.h"
#include "players/RuntimeVideoRules.h"
#include "players/VideoSlotLoader.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"
#include "upkeep/Upkeep.h"

namespace krw {
namespace {

constexpr int kStreamCheckMs = 100;
constexpr int kRetriedFailures = 2;  // three attempts in all
constexpr double kRetrySeconds = 1.1;
constexpr double kOnScreenFailureSeconds = 1;
constexpr double kPrimingStepSeconds = 0.75;
constexpr int kUnknownFrameRate = 60;

}  // namespace

void RuntimeVideoItem::video_addToTimeline(int indexXMLToPlay) {
  Engine& engine = app_.engine;
  if (app_.shell.Global_appIraFechar) return;
  const int slot = engine.beginItemSlot(indexXMLToPlay);
  ItemSlot* s = slotAt(slot);
  if (!s) return;
  const PlayRecord& record = engine.Global_XMLToPlay[static_cast<size_t>(indexXMLToPlay)];
  s->volume = record.audio ? 1 : 0;
  // The stream is waited for while any slot holds it, not only the one before, so that a video
  // still leaving the screen behind a picture never has a second stream opened beside it; the
  // wait ends as soon as the stream is free (see waitForStream).
  const bool wait = !decoderStream_Disponivel();
  s->aguardando_decoderStream = wait;
  s->aguardou_decoderStream = wait;
  engine.Global_arrayChildrens[static_cast<size_t>(engine.getPreviousIndex_of_Global_arrayChildrens(slot))].repetir =
      false;

  auto surface = std::make_shared<VideoSurfaceNode>(app_.upkeep.get_screen_width(), app_.upkeep.get_screen_height());
  surface->setName(s->id);
  surface->setScaleMode(app_.players.contentScaleMode());
  surface->setAlpha(0);
  surface->setVisible(false);
  if (const auto layer = app_.shell.Global_Containers.find(s->id_container);
      layer != app_.shell.Global_Containers.end())
    layer->second->addChild(surface);
  s->loader = std::make_shared<VideoSlotLoader>(surface);
  waitForStream(slot);
}

void RuntimeVideoItem::waitForStream(int slot) {
  VideoSlotLoader* loader = loaderOf(slot);
  if (!loader) return;
  // Bound to this item's loader: it dies with the loader, so it can never open a file in a
  // slot that has been disposed, cleared or given to another item.
  loader->waitCheck = app_.platform.timers.intervalMs(kStreamCheckMs, [this, slot, item = itemOf(slot)] {
    const auto alive = item.lock();
    ItemSlot* s = slotAt(slot);
    if (!alive || !s || s->loader != alive || app_.shell.Global_appIraFechar) return;
    // Whatever the mark says, a file is opened only while no other slot holds the stream, so two
    // checks on one tick never open two.
    if (!decoderStream_Disponivel()) return;
    s->aguardando_decoderStream = false;
    openStream(slot);
  });
}

void RuntimeVideoItem::openStream(int slot) {
  ItemSlot& s = *slotAt(slot);
  auto* loader = static_cast<VideoSlotLoader*>(s.loader.get());
  if (loader->stream()) return;
  const PlayRecord& record = app_.engine.Global_XMLToPlay[static_cast<size_t>(s.indexItemXMLToPlay)];
  s.fails = 0;
  killAndClear(loader->waitCheck);
  VideoStreamOptions options;
  options.volume = 0;
  options.bufferSeconds = videoBufferSeconds(record.framerate);
  options.surface = loader->surface();
  loader->open(app_.platform.runtimeVideo.createStream(record.resource.value_or(""), options));
  // The stream is held from its opening, loaded or not, until the slot gives it back.
  streamHolder_ = std::static_pointer_cast<VideoSlotLoader>(s.loader);
  loader->stream()->setListener([this, slot, item = itemOf(slot)](const VideoStreamEvent& e) {
    if (item.lock() == slotAt(slot)->loader) onStreamEvent(slot, e);
  });
  loader->stream()->load();
}

void RuntimeVideoItem::onStreamEvent(int slot, const VideoStreamEvent& e) {
  if (e.type == VideoStreamEventType::Metadata) loaded(slot, e.duration, e.frameRate);
  if (e.type == VideoStreamEventType::Error) loadFailed(slot, e.errorText, e.errorKind);
  if (e.type == VideoStreamEventType::Complete) endedBeforeItsDuration(slot, e.duration);
}

void RuntimeVideoItem::loaded(int slot, double duration, double frameRate) {
  Engine& engine = app_.engine;
  ItemSlot& s = *slotAt(slot);
  s.length = videoLengthOnLoad(s.length, duration);
  s.framerate = frameRate > 0 ? frameRate : kUnknownFrameRate;
  const ItemSlot& before =
      engine.Global_arrayChildrens[static_cast<size_t>(engine.getPreviousIndex_of_Global_arrayChildrens(slot))];
  const bool primeIt =
      engine.Global_itensExecutados != 0 && !s.aguardou_decoderStream && isVideoKind(itemKindOf(before));
  engine.itemSlotLoaded(slot);
  if (primeIt) prime(slot);
  engine.check_if_is_awaiting_to_Play(slot);
}

void RuntimeVideoItem::prime(int slot) { primeStep(slot, itemOf(slot), 0); }

void RuntimeVideoItem::primeStep(int slot, const std::weak_ptr<SlotLoader>& item, int step) {
  // A video that follows a video is paused, moved to 1 s and back before it starts, so that the
  // decoder has its first pictures ready; each step stops once the slot has lost its item.
  loaderOf(slot)->own(app_.platform.timers.delayedCall(kPrimingStepSeconds, [this, slot, item, step] {
    VideoStream* stream = holds(slot, item) ? loaderOf(slot)->stream() : nullptr;
    if (!stream) return;
    if (step == 0) {
      if (slotAt(slot)->playing != 0) return;
      stream->pause();
    } else {
      stream->seek(step == 1 ? 1 : 0);
    }
    if (step < 2) primeStep(slot, item, step + 1);
  }));
}

void RuntimeVideoItem::loadFailed(int slot, const std::string& errorText, VideoErrorKind kind) {
  ItemSlot& s = *slotAt(slot);
  s.carregado = false;
  VideoSlotLoader* loader = loaderOf(slot);
  if (s.fails < kRetriedFailures) {
    s.fails += 1;
    loader->own(app_.platform.timers.delayedCall(kRetrySeconds, [this, slot, item = itemOf(slot)] {
      // The stream is gone once the item has handed the screen over meanwhile.
      VideoStream* stream = item.lock() == slotAt(slot)->loader ? loaderOf(slot)->stream() : nullptr;
      if (stream) stream->load();
    }));
    return;
  }
  const PlayRecord& record = app_.engine.Global_XMLToPlay[static_cast<size_t>(s.indexItemXMLToPlay)];
  reportLoadFailedForGood(app_, record, "ClipFetcher", errorText, kind != VideoErrorKind::Other);
  Engine& engine = app_.engine;
  if (s.playing == 1) {
    app_.platform.timers.delayedCall(kOnScreenFailureSeconds,
                                     [&engine, slot] { engine.itemFail_to_Play_DoSomething(slot); });
  } else {
    engine.itemFail_to_Play_DoSomething(slot);
  }
}

}  // namespace krw
