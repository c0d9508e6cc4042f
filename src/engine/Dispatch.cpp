/*
 * Routes items to the player registered for their kind. A play record chosen for the timeline goes
 * to the template path, is passed over, or is added through its kind's player, at once or after a
 * short delay; play-next and repeat requests find the player through the slot instead. Whatever
 * resolves to no kind ends at the pass-over player, so callers need no null check.
 */
#include <cmath>
#include <cstdlib>

#include "engine/Engine.h"
#include "players/Players.h"
#include "playlist/Playlist.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"

namespace krw {
namespace {

constexpr double kDelayedAddSeconds = 0.5;
constexpr double kWalkerRetrySeconds = 1.5;

// Null object for records and slots without a usable kind: adding unlocks the walker, and the
// other operations do nothing.
class PassOverKind final : public ItemKindPlayer {
 public:
  explicit PassOverKind(Engine& engine) : engine_(engine) {}
  void add(int) override { engine_.passOverRecord(); }
  void play(int) override {}
  void playNext(int, bool) override {}
  bool repeat(int) override { return false; }
  void dispose(int, bool) override {}

 private:
  Engine& engine_;
};

}  // namespace

std::unique_ptr<ItemKindPlayer> passOverKind(Engine& engine) { return std::make_unique<PassOverKind>(engine); }

void Engine::registerItemKind(ItemKind kind, ItemKindPlayer& player) {
  // Only the address is kept, so the player must outlive its use here; registering a kind again
  // replaces the earlier entry.
  itemKinds_[static_cast<size_t>(kind)] = &player;
}

ItemKindPlayer& Engine::itemKindPlayer(std::optional<ItemKind> kind) {
  // The table entry is never null unless overwritten, because the constructor points each one at
  // the pass-over player.
  return kind ? *itemKinds_[static_cast<size_t>(*kind)] : *passOver_;
}

ItemKindPlayer& Engine::itemKindPlayerOfSlot(int slot) {
  const ItemSlot* s = slotAt(slot);
  // A slot outside the ring and a free slot, whose type is empty, both resolve to the pass-over
  // player.
  return itemKindPlayer(s ? itemKindOf(*s) : std::nullopt);
}

void Engine::passOverRecord() {
  setGlobal_podeAddItem(1);
  // Before playback no engine tick runs the walker, so it looks again by itself.
  if (!Global_TimelineIniciada) app_.platform.timers.delayedCall(kWalkerRetrySeconds, [this] { addDinamicItem(); });
}

void Engine::addDinamicItemToTimeline(int position) {
  if (app_.shell.Global_appIraFechar) return;
  if (position < 0 || position >= static_cast<int>(Global_XMLToPlay.size())) {
    // Without this unlock a bad position would leave the walker barred from adding.
    setGlobal_podeAddItem(1);
    Global_addDinamicItem_Rapidamente = false;
    return;
  }
  const PlayRecord& record = Global_XMLToPlay[static_cast<size_t>(position)];
  const SubPlaylistState* state = app_.playlist.subPlaylistState(record.hash);
  const auto kind = addKindOf(record);
  // Tested before the kind, so a template record is handled even when its own type maps to none.
  if (state && !state->loader.empty()) {
    templateRecord(record, *state);
  } else if (!kind) {
    passOverRecord();
  } else if (Global_imInIDLE || !Global_TimelineIniciada || Global_addDinamicItem_Rapidamente) {
    itemKindPlayer(kind).add(position);
  } else {
    // The call captures the position, not the record reference, since the ring entry may change
    // before it fires.
    app_.platform.timers.delayedCall(kDelayedAddSeconds,
                                     [this, kind, position] { itemKindPlayer(kind).add(position); });
  }
  // A quick-add request serves one record, even one that was passed over.
  Global_addDinamicItem_Rapidamente = false;
  if (!Global_TimelineIniciada) createTimeline();
}

// A record of a sub-playlist that names a movie template waits for the template, then goes to
// the template items.
void Engine::templateRecord(const PlayRecord& record, const SubPlaylistState& state) {
  if (!state.loadercarregado) {
    app_.shell.myTrace(kTraceDebug, "addDinamicItemToTimeline: template not ready", record.hash, record.name);
    passOverRecord();
    return;
  }
  const std::string path = state.loaderpath.value_or("");
  // Either a template path or the record's own resource is enough to go on.
  if (path.empty() && record.resource.value_or("").empty()) {
    passOverRecord();
    return;
  }
  // Text without leading digits gives 0, so the total below becomes 0, not none; "4" items of 10 s
  // give 40.
  const int numitems = std::atoi(state.numitems.c_str());
  const TemplateItem item{record.index,
                          record.hash,
                          path,
                          record.width,
                          record.height,
                          record.length,
                          record.name,
                          record.title,
                          record.description,
                          record.resource.value_or(""),
                          record.cachename,
                          state.numitems,
                          record.length ? std::optional<double>(std::round(numitems * *record.length)) : std::nullopt};
  // The same hash as the item added last means its template is changed in place of a new add.
  if (Global_UltimoItemExibido.nome == record.hash) {
    app_.players.loader_changeTimeline(item);
  } else {
    app_.players.loader_addToTimeline(item);
  }
}

void Engine::_item_play_proximo(int slot) { itemKindPlayerOfSlot(slot).playNext(slot, true); }

void Engine::_item_repetir(int slot, bool clear) {
  // A kind's own end may still decide on a repeat while the timeline restart empties the ring.
  if (timelineRestarting_) return;
  // Cleared before the player runs, so one request gives one repeat and a flag the player sets
  // anew survives.
  if (ItemSlot* s = slotAt(slot); s && clear) s->repetir = false;
  itemKindPlayerOfSlot(slot).repeat(slot);
  // A repeat stays in the same slot, so the watchdog would not notice it and would keep draining
  // the old budget.
  Global_antiItemFreezerHandler_current_item_timing_reset = true;
}

}  // namespace krw
