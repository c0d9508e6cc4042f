/*
 * Supplies the steps that web item kinds share: filling a slot, loading its page, starting play,
 * timing its end and disposing of it. beginSlot prepares the slot with no end timer, startPlay
 * marks it playing, and armAlmostOver and armEnd set the two timers that ask for another item and
 * end this one. State lives in the engine's ItemSlot, which the page bridge also reads and
 * changes, so the timer flags set here are the ones it relies on.
 */
#include <cmath>

#include "engine/Engine.h"
#include "platform/display/Stage.h"
#include "platform/display/Tweens.h"
#include "players/Players.h"
#include "shell/DisplayLayers.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"
#include "store/Store.h"
#include "upkeep/Upkeep.h"
#include "web/PageUrl.h"
#include "web/Web.h"
#include "web/WebItems.h"

namespace krw {
namespace {
constexpr double kFirstProofSeconds = 1;
constexpr double kQuickAddBelowSeconds = 2;
}  // namespace

ItemSlot* WebItemBase::slotAt(int slot) const { return app_.engine.slotAt(slot); }

// A slot is live only while disposed holds a negative number; an unset value and the 0 written by
// dispose both give null.
ItemSlot* WebItemBase::liveSlot(int slot) const {
  ItemSlot* s = slotAt(slot);
  return s && s->disposed && *s->disposed < 0 ? s : nullptr;
}

ItemSlot& WebItemBase::previousOf(int slot) const {
  return *slotAt(app_.engine.getPreviousIndex_of_Global_arrayChildrens(slot));
}

int WebItemBase::beginSlot(int recordPosition) {
  if (app_.shell.Global_appIraFechar) return Engine::kNoSlot;
  Engine& engine = app_.engine;
  const int slot = engine.beginItemSlot(recordPosition, layers::kWebItems);
  ItemSlot* s = slotAt(slot);
  if (!s) return Engine::kNoSlot;
  const PlayRecord& record = engine.Global_XMLToPlay[static_cast<size_t>(recordPosition)];
  // Counts as killed until armEnd runs, so page messages do not try to end an item that has no end
  // timer yet.
  s->delayedcall_killed = true;
  s->forcelength = record.forcelength;
  int volume = record.audio ? 1 : 0;
  const int audio = app_.players.Global_audioHabilitado_status;
  // The device setting overrides the record: a record without sound still gets volume 1 under
  // SEMPREATIVO, and DESABILITADO gives 0 whatever the record says.
  if (audio == Global_audioHabilitado_status_DESABILITADO) volume = 0;
  if (audio == Global_audioHabilitado_status_SEMPREATIVO) volume = 1;
  s->volume = volume;
  return slot;
}

void WebItemBase::finishAdd(int slot, const std::string& ent) {
  Engine& engine = app_.engine;
  engine.itemSlotLoaded(slot);
  auto& last = engine.Global_UltimoItemExibido;
  last.tipo = "webview";
  last.id = "webview" + std::to_string(slot);
  last.ent = ent;
  engine.check_if_is_awaiting_to_Play(slot);
}

// address is called only when loading ahead, so its side effects, such as localPage reporting a
// missing file, do not occur otherwise. With no address, nothing is loaded and pageAddress stays
// as it was.
void WebItemBase::loadPageAheadOrAtPlay(int slot, bool ahead,
                                        const std::function<std::optional<std::string>()>& address) {
  ItemSlot& s = *slotAt(slot);
  if (!ahead) {
    s.carregar_no_play = true;
  } else if (const auto page = address()) {
    s.pageAddress = *page;
    app_.web.carregar_local_webview(*page);
  }
  // Once an item has run, a set length grows by one, so 10 becomes 11; an unset one stays unset.
  if (app_.engine.Global_itensExecutados != 0 && s.length) *s.length += 1;
}

ItemSlot* WebItemBase::startPlay(int slot) {
  ItemSlot* s = slotAt(slot);
  if (!s || app_.shell.Global_appIraFechar) return nullptr;
  Engine& engine = app_.engine;
  engine.Global_imInIDLE = false;
  s->playing = 1;
  // Read before pageStep runs and before repetir is rewritten below, so every test in this start
  // uses the same answer.
  const bool repeating = s->repetir;
  if (!repeating) normalRate();
  pageStep(slot);
  if (!repeating) runCrossFade(app_, slot, engine.getPreviousIndex_of_Global_arrayChildrens(slot), crossFadeKind(), {});
  if (repeating) engine._kill_all_sub_delayedcalls_in_item(slot);
  s->repetir = !s->carregado;
  app_.upkeep.Global_Status = "reproduzindo";
  return s;
}

void WebItemBase::later(double seconds, std::function<void()> task) {
  app_.platform.timers.delayedCall(seconds, std::move(task));
}

void WebItemBase::normalRate() { app_.platform.stage.setFrameRate(app_.players.Global_normalFramerate); }
void WebItemBase::sendProof(int slot) {
  auto& upkeep = app_.upkeep;
  if (app_.engine.Global_itensExecutados == 0) {
    later(kFirstProofSeconds, [&upkeep, slot] { upkeep.SetMsgPutPlayerOnlineLog_do_indexAtualEmExecucao(slot); });
  } else {
    upkeep.SetMsgPutPlayerOnlineLog_do_indexAtualEmExecucao(slot);
  }
}

void WebItemBase::armAlmostOver(int slot, double seconds, bool notWhenForced) {
  ItemSlot& s = *slotAt(slot);
  s.timeToOut_itemRodando = seconds;
  s.timeToOut_itemRodando_called = false;
  s.timeToOut_itemRodando_delayedCall = app_.platform.timers.delayedCall(seconds, [this, slot, seconds, notWhenForced] {
    ItemSlot& item = *slotAt(slot);
    if (item.timeToOut_itemRodando_called) return;
    // Raised before the forced test, so a forced end uses up this timer even when no item is
    // added.
    item.timeToOut_itemRodando_called = true;
    if (notWhenForced && item.delayedcall_forcado) return;
    // Uses the lead time given at arming: 1.5 seconds takes the quick add, 2 or more gives the
    // engine permission to add.
    if (seconds < kQuickAddBelowSeconds) {
      app_.engine.addDinamicItemRapidamente();
    } else {
      app_.engine.setGlobal_podeAddItem(1);
    }
  });
}

void WebItemBase::armEnd(int slot, double seconds, std::function<void(int)> onEnd) {
  ItemSlot& s = *slotAt(slot);
  s.delayedcall_time = seconds;
  // Clearing killed opens the item to forced ends from the page bridge; clearing called lets onEnd
  // run once for this arming.
  s.delayedcall_killed = false;
  s.delayedcall_called = false;
  if (!onEnd) onEnd = [this](int ending) { app_.engine.playProximo_or_repeat(ending); };
  s.delayedcall = app_.platform.timers.delayedCall(seconds, [this, slot, onEnd = std::move(onEnd)] {
    ItemSlot& item = *slotAt(slot);
    if (item.delayedcall_called) return;
    item.delayedcall_called = true;
    onEnd(slot);
  });
}

std::string WebItemBase::packagePageQuery(int slot, bool portraitItem) const {
  const ItemSlot& s = *slotAt(slot);
  const auto& upkeep = app_.upkeep;
  const bool portraitScreen = upkeep.get_screen_height() > upkeep.get_screen_width();
  // All three must hold for rotate to be sent empty; a landscape item on a portrait screen still
  // sends Global_orientation.
  const bool upright = upkeep.Global_TVVerticalForcible && portraitScreen && portraitItem;
  PageUrlParameters q;
  q.add("windows", "0")
      .add("amazon", app_.shell.Global_isAmazon ? "1" : "0")
      .add("index", slot)
      .add("transicoes", app_.players.Global_usarTransicao ? "1" : "0")
      .add("length", static_cast<long long>(std::lround(s.length.value_or(0))))
      .add("lang", app_.web.Global_TVLang)
      .add("w", upkeep.get_screen_width())
      .add("h", upkeep.get_screen_height())
      .add("rotate", upright ? "" : upkeep.Global_orientation);
  return q.query();
}

std::optional<std::string> WebItemBase::localPage(int slot, const std::string& relative, const std::string& query) {
  auto& files = app_.store.files;
  const auto native = files.existeArquivo(relative) ? files.arquivoNativePath(relative) : std::nullopt;
  if (native) return *native + "?" + query;
  // A missing file marks the slot as failed and is reported, and the empty result tells the caller
  // there is no page to load.
  ItemSlot& s = *slotAt(slot);
  s.url_failed_to_load = true;
  app_.shell.errorReport.PutOnlineError("webview: the page " + relative + " is missing", FormFields{{"item", s.name}});
  return std::nullopt;
}

void WebItemBase::playNext(int slot, bool idleCheck) {
  if (idleCheck) app_.upkeep.chamar_IDLE_viaTimer();
  app_.engine.playProximoItem(slot);
}

void WebItemBase::dispose(int slot, bool alsoClearPrevious) {
  Engine& engine = app_.engine;
  ItemSlot* s = liveSlot(slot);
  if (!s) return;
  // No longer negative, so liveSlot turns away a second dispose of the same slot.
  s->disposed = 0;
  s->carregado = false;
  engine.Global_XMLToPlay[static_cast<size_t>(s->indexItemXMLToPlay)] = {};
  if (alsoClearPrevious) engine._dispose_Global_arrayChildren(engine.getPreviousIndex_of_Global_arrayChildrens(slot));
}

}  // namespace krw
