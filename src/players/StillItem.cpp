/*
 * Carries a picture item through an engine slot, from loading to disposal. Adding it claims a
 * slot, stores a loader there and starts the first load attempt; success tells the engine the slot
 * is ready, while repeated failure is reported and handed back to the engine. Playing runs the
 * cross-fade, logs the play and arms the item's timers, whose end callback lets the engine repeat
 * or move on. Delayed work carries the slot number and looks the slot up again, because it may
 * have changed in the meantime.
 */
#include "players/StillItem.h"

#include "engine/Engine.h"
#include "players/LoadFailure.h"
#include "players/PictureLoader.h"
#include "players/Players.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"
#include "upkeep/Upkeep.h"

namespace krw {
namespace {

// Counts the first load too, so there are at most two retries, each 1.1 s after a failure.
constexpr int kLoadAttempts = 3;
constexpr double kRetrySeconds = 1.1;
constexpr double kFailureHandOffSeconds = 0.5;
constexpr double kFirstLogDelaySeconds = 1;

ItemSlot* slotOf(Engine& engine, int slot) {
  if (slot < 0 || slot >= static_cast<int>(engine.Global_arrayChildrens.size())) return nullptr;
  return &engine.Global_arrayChildrens[static_cast<size_t>(slot)];
}

}  // namespace

void StillItem::add(int recordPosition) {
  Engine& engine = app_.engine;
  if (app_.shell.Global_appIraFechar) return;
  const int slot = engine.beginItemSlot(recordPosition);
  ItemSlot* s = slotOf(engine, slot);
  if (!s) return;
  const PlayRecord& record = engine.Global_XMLToPlay[static_cast<size_t>(recordPosition)];
  PictureLoader::Options options;
  options.name = s->id;
  options.path = nativePathOf(record.resource.value_or(""));
  options.width = app_.upkeep.get_screen_width();
  options.height = app_.upkeep.get_screen_height();
  options.background = app_.shell.isDebug ? traits_.debugBackground : 0x000000;
  options.animated = traits_.animated;
  options.scaleMode = app_.players.contentScaleMode();
  options.cache = &app_.players.pictures;
  auto loader = std::make_shared<PictureLoader>(app_.platform.loop, options);
  // Without a container of that id the picture still loads, but its node is attached to no layer.
  if (const auto layer = app_.shell.Global_Containers.find(s->id_container);
      layer != app_.shell.Global_Containers.end())
    layer->second->addChild(loader->node());
  // Stored before the first attempt, because attempt takes the loader from the slot.
  s->loader = loader;
  attempt(slot, 1);
}

void StillItem::attempt(int slot, int attemptNumber) {
  ItemSlot* s = slotOf(app_.engine, slot);
  if (!s) return;
  auto loader = std::dynamic_pointer_cast<PictureLoader>(s->loader);
  if (!loader) return;
  loader->load(
      [this, slot, attemptNumber, weak = std::weak_ptr(loader)](bool ok, ImageError error, const std::string& message) {
        Engine& engine = app_.engine;
        ItemSlot* item = slotOf(engine, slot);
        const auto loader = weak.lock();
        // The slot was disposed or given to another item meanwhile.
        if (!item || !loader || item->loader != loader) return;
        if (ok) {
          // The subclass hook runs before the engine hears of the load, so what it sets on the
          // slot is in place if a waiting play starts at once.
          loaded(*item, engine.Global_XMLToPlay[static_cast<size_t>(item->indexItemXMLToPlay)]);
          engine.itemSlotLoaded(slot);
          engine.check_if_is_awaiting_to_Play(slot);
        } else if (attemptNumber < kLoadAttempts) {
          app_.platform.timers.delayedCall(kRetrySeconds,
                                           [this, slot, attemptNumber] { attempt(slot, attemptNumber + 1); });
        } else {
          failedForGood(slot, error, message);
        }
      });
}

void StillItem::failedForGood(int slot, ImageError error, const std::string& message) {
  Engine& engine = app_.engine;
  const ItemSlot& s = *slotOf(engine, slot);
  const PlayRecord& record = engine.Global_XMLToPlay[static_cast<size_t>(s.indexItemXMLToPlay)];
  reportLoadFailedForGood(app_, record, traits_.errorTag, message, error == ImageError::UnknownType);
  // The report goes out at once; the engine takes over half a second later.
  app_.platform.timers.delayedCall(kFailureHandOffSeconds,
                                   [&engine, slot] { engine.itemFail_to_Play_DoSomething(slot); });
}

void StillItem::play(int slot) {
  Engine& engine = app_.engine;
  ItemSlot* s = slotOf(engine, slot);
  if (!s || app_.shell.Global_appIraFechar) return;
  engine.Global_imInIDLE = false;
  s->playing = 1;
  // Read before the cross-fade and the reset below, so the decision rests on the state in which
  // play was called.
  const bool wasRepeat = s->repetir;
  app_.players.stillItemCrossFade(slot, traits_.hideAllLayers, restingRate(*s));
  // Clears what the earlier run left behind, ahead of armItemTimers, so the new timers are not
  // caught by it.
  if (wasRepeat) engine._kill_all_sub_delayedcalls_in_item(slot);
  s->repetir = false;
  app_.upkeep.Global_Status = "reproduzindo";
  if (engine.Global_itensExecutados == 0) {
    app_.platform.timers.delayedCall(
        kFirstLogDelaySeconds, [this, slot] { app_.upkeep.SetMsgPutPlayerOnlineLog_do_indexAtualEmExecucao(slot); });
  } else {
    app_.upkeep.SetMsgPutPlayerOnlineLog_do_indexAtualEmExecucao(slot);
  }
  engine.Global_itensExecutados += 1;
  engine.armItemTimers(
      slot, [&engine, slot] { engine.playProximo_or_repeat(slot); }, traits_.idleWhileShown);
}

template <typename... V>
void StillItem::traceHook(const char* hook, const V&... arguments) {
  if (hook) app_.shell.myTrace(kTraceInfo, hook, arguments...);
}

void StillItem::playNext(int slot, bool idleCheck) {
  traceHook(traits_.nextHook, slot, idleCheck);
  if (idleCheck) app_.upkeep.chamar_IDLE_viaTimer();
  app_.engine.playProximoItem(slot);
}

bool StillItem::repeat(int slot) {
  traceHook(traits_.repeatHook, slot);
  ItemSlot* s = slotOf(app_.engine, slot);
  // A negative value marks a live item. An empty one or 0, which dispose sets, gives false and no
  // repeat is logged.
  if (!s || !s->disposed || *s->disposed >= 0) return false;
  if (traits_.idleWhileShown) app_.upkeep.chamar_IDLE_viaTimer();
  app_.upkeep.SetMsgPutPlayerOnlineLog_do_indexAtualEmExecucao(slot);
  if (traits_.idleWhileShown) app_.engine.Global_imInIDLE = true;
  // A repeat keeps the loaded picture and just sets the timers to the next item again.
  app_.engine._re_set_delayedcalls_to_nextitem_in_item(slot);
  return true;
}

void StillItem::dispose(int slot, bool alsoClearPrevious) {
  traceHook(traits_.disposeHook, slot, alsoClearPrevious);
  Engine& engine = app_.engine;
  ItemSlot* s = slotOf(engine, slot);
  // A second call stops here, since the first leaves the value at 0.
  if (!s || !s->disposed || *s->disposed >= 0) return;
  if (s->loader) s->loader->dispose();
  // With the loader gone from the slot, a load answer still on its way no longer matches and is
  // dropped.
  s->loader.reset();
  s->disposed = 0;
  s->carregado = false;
  // The playlist entry is blanked rather than erased, so the positions held by other slots stay
  // valid.
  engine.Global_XMLToPlay[static_cast<size_t>(s->indexItemXMLToPlay)] = {};
  // Comes last: this slot is already marked disposed should the engine come back to it.
  if (alsoClearPrevious) engine._dispose_Global_arrayChildren(engine.getPreviousIndex_of_Global_arrayChildrens(slot));
}

}  // namespace krw
