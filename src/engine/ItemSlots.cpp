/*
 * Manages the ring of item slots, from taking a slot for a play record to arming the timers of the
 * item shown in it. beginItemSlot moves the shared ring pointer on and fills the slot there,
 * itemSlotLoaded marks it ready and records it in Global_UltimoItemExibido, and armItemTimers
 * schedules the request for a further item and then the item's end. Slot numbers wrap at
 * Global_arrayChildrens_Limite, so a number is reused once the ring comes round.
 */
#include "engine/Engine.h"
#include "engine/ItemTiming.h"
#include "shell/DisplayLayers.h"
#include "shell/PlayerApp.h"

namespace krw {
namespace {

constexpr double kIdleAfterStartSeconds = 1.2;
constexpr double kQuickAddBelowSeconds = 2;

}  // namespace

ItemSlot* Engine::slotAt(int slot) {
  if (slot < 0 || slot >= static_cast<int>(Global_arrayChildrens.size())) return nullptr;
  return &Global_arrayChildrens[static_cast<size_t>(slot)];
}

int Engine::getNextIndex_of_Global_arrayChildrens(int i) const {
  return i + 1 >= Global_arrayChildrens_Limite ? 0 : i + 1;
}

// With a limit of 4, the slot before 0 is 3, just as the slot after 3 is 0.
int Engine::getPreviousIndex_of_Global_arrayChildrens(int i) const {
  return i - 1 < 0 ? Global_arrayChildrens_Limite - 1 : i - 1;
}

int Engine::getNewIndex_to_Global_arrayChildrens() {
  Global_arrayChildrens_indexAtualEmExecucao =
      getNextIndex_of_Global_arrayChildrens(Global_arrayChildrens_indexAtualEmExecucao);
  return Global_arrayChildrens_indexAtualEmExecucao;
}

// Moves the pointer without touching a slot's contents; a step other than 1 or -1 leaves it where
// it is.
void Engine::reverse_getNewIndex_to_Global_arrayChildrens(int step) {
  auto& pointer = Global_arrayChildrens_indexAtualEmExecucao;
  if (step == 1) pointer = getNextIndex_of_Global_arrayChildrens(pointer);
  if (step == -1) pointer = getPreviousIndex_of_Global_arrayChildrens(pointer);
}

// Also gives 0 when no loaded slot is playing, so a 0 does not prove that slot 0 is on screen.
int Engine::getCurrentPlayingItem() const {
  for (size_t i = 0; i < Global_arrayChildrens.size(); ++i) {
    const auto& slot = Global_arrayChildrens[i];
    if (slot.carregado && slot.playing == 1) return static_cast<int>(i);
  }
  return 0;
}

void Engine::_dispose_Global_arrayChildren(int i) {
  // A negative index counts back from the end of the ring: -1 with a limit of 4 means slot 3.
  if (i < 0) i += Global_arrayChildrens_Limite;
  const ItemSlot* slot = slotAt(i);
  if (slot && slot->disposed && *slot->disposed < 1) _limparTudo_Global_arrayChildrens(i);
}

int Engine::beginItemSlot(int recordPosition, const std::string& container) {
  // Tested before the pointer moves, so a bad position uses up no slot.
  if (recordPosition < 0 || recordPosition >= static_cast<int>(Global_XMLToPlay.size())) return kNoSlot;
  const PlayRecord& record = Global_XMLToPlay[static_cast<size_t>(recordPosition)];
  const int index = getNewIndex_to_Global_arrayChildrens();
  ItemSlot slot;
  slot.tipo = record.type;
  slot.id = record.type + std::to_string(index);
  slot.length = record.length;
  slot.name = record.name;
  slot.hash = record.hash;
  slot.subitem_hash = record.subitem_hash;
  slot.info = record.info;
  slot.disposed = -1;
  slot.indexItemXMLToPlay = recordPosition;
  slot.id_container = !container.empty() ? container : Global_UltimoItemExibido.nextItemContainer();
  slot.video_mediaplayer = record.video_mediaplayer;
  slot.videoinwebview = record.videoinwebview.value_or(false);
  slot.gifinwebview = record.gifinwebview;
  slot.reuse_if_same_ent = record.reuse_if_same_ent;
  slot.jsobj = record.jsobj;
  // Replacing the whole slot keeps flags and timer marks of its former item from leaking into the
  // new one.
  Global_arrayChildrens[static_cast<size_t>(index)] = std::move(slot);
  return index;
}

void Engine::itemSlotLoaded(int slot) {
  ItemSlot* s = slotAt(slot);
  if (!s) return;
  s->playing = 0;
  s->carregado = true;
  auto& last = Global_UltimoItemExibido;
  // An item in another container leaves the alternation of the two item layers as it stands.
  if (s->id_container == layers::kItemA || s->id_container == layers::kItemB)
    std::swap(last.id_alternador, last.id_antialternador);
  const PlayRecord& record = Global_XMLToPlay[static_cast<size_t>(s->indexItemXMLToPlay)];
  last.tipo = s->tipo;
  last.nome = s->name;
  last.hash = s->hash;
  last.subitem_hash = s->subitem_hash;
  last.id = s->id;
  last.parent = "";
  last.ent = itemKindOf(*s) == ItemKind::Entertainment ? record.ent : "";
  Global_arrayChildrens[static_cast<size_t>(getPreviousIndex_of_Global_arrayChildrens(slot))].repetir = false;
}

void Engine::armItemTimers(int slot, Task onEnd, bool idleMark) {
  ItemSlot* s = slotAt(slot);
  if (!s) return;
  auto& timers = app_.platform.timers;
  // A 30 s item asks for more after 15 s and ends after 29.5 s.
  const double almostOver = almostOverDelay(s->length);
  s->timeToOut_itemRodando = almostOver;
  s->timeToOut_itemRodando_called = false;
  s->timeToOut_itemRodando_delayedCall = timers.delayedCall(almostOver, [this, slot, almostOver] {
    ItemSlot* item = slotAt(slot);
    if (!item || item->timeToOut_itemRodando_called) return;
    item->timeToOut_itemRodando_called = true;
    // The delay is either 1.1 or at least 5 s, so this picks out exactly the items that get 1.1.
    if (almostOver < kQuickAddBelowSeconds) {
      addDinamicItemRapidamente();
    } else {
      setGlobal_podeAddItem(1);
    }
  });
  if (idleMark && s->length.value_or(0) > 2)
    timers.delayedCall(kIdleAfterStartSeconds, [this] { Global_imInIDLE = true; });
  s->delayedcall_time = endDelay(s->length);
  s->delayedcall_killed = false;
  s->delayedcall_called = false;
  s->delayedcall = timers.delayedCall(s->delayedcall_time, [this, slot, onEnd = std::move(onEnd)] {
    // Set before onEnd runs, so code reached from there already sees this timer as fired.
    if (ItemSlot* item = slotAt(slot)) item->delayedcall_called = true;
    if (onEnd) onEnd();
  });
}

}  // namespace krw
