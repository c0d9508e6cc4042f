/*
 * Tears down a playback slot in steps that work on one shared ItemSlot record, and separately
 * releases finished download loaders in a sweep that re-arms itself every 1800 seconds.
 */
#include "engine/Engine.h"
#include "platform/display/Stage.h"
#include "shell/PlayerApp.h"
#include "store/Store.h"

namespace krw {
namespace {
constexpr double kLoaderSweepSeconds = 1800;
}  // namespace

void Engine::_limparLoader_Global_arrayChildrens(int slot) {
  ItemSlot* s = slotAt(slot);
  if (!s || !s->loader) return;
  if (!s->loader->disposed()) s->loader->dispose();
  s->loader.reset();
}

void Engine::_limparIDDoStage_Global_arrayChildrens(int slot) {
  const ItemSlot* s = slotAt(slot);
  if (!s || s->id.empty()) return;
  if (const auto node = app_.platform.stage.root()->childByName(s->id)) node->removeFromParent();
}

void Engine::_limparVariaveis_Global_arrayChildrens(int slot) {
  ItemSlot* s = slotAt(slot);
  if (!s) return;
  // Both timers are killed while the record still holds their handles; the blank record assigned
  // below no longer has them.
  _kill_timeoutitemrodando_delayedcall_in_item(slot);
  _kill_delayedcall_delayedcall_in_item(slot);
  // A new record drops whatever the kind kept in the old one.
  *s = ItemSlot{};
}

void Engine::_limparTudo_Global_arrayChildrens(int slot, bool reverse) {
  if (!slotAt(slot)) return;
  // The order matters: the loader and the stage id are read from the record, so both steps run
  // before the variables are wiped.
  _limparLoader_Global_arrayChildrens(slot);
  _limparIDDoStage_Global_arrayChildrens(slot);
  _limparVariaveis_Global_arrayChildrens(slot);
  clear_playProximoItem_Interval(slot);
  if (reverse) reverse_getNewIndex_to_Global_arrayChildrens(-1);
}

void Engine::_limpar_Global_cacheResources_Status() {
  // A download still under way keeps its object; a finished one is released once.
  for (auto& [resource, record] : app_.store.cacheFiles.Global_cacheResources_Status) {
    if (!record.loader || record.loader_disposed || record.caching) continue;
    record.loader.reset();
    record.loader_disposed = true;
  }
}

void Engine::scheduleLoaderSweep() {
  app_.platform.timers.delayedCall(kLoaderSweepSeconds, [this] {
    _limpar_Global_cacheResources_Status();
    // Re-armed only after the sweep has run, so one call keeps a single chain of sweeps going.
    scheduleLoaderSweep();
  });
}

}  // namespace krw
