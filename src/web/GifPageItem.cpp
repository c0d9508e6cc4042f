#include "engine/EngineRecords.h"
#include "engine/ItemText.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"
#include "store/Store.h"
#include "upkeep/Upkeep.h"
#include "web/PageUrl.h"
#include "web/Web.h"
#include "web/WebItems.h"

namespace krw {

std::string GifPageItem::pageFile() const {
  return std::string("cache/entretenimentos/gifinwebview/") + (app_.upkeep.getTVVerticalStatus() ? "v" : "h") + ".html";
}

bool GifPageItem::pageInstalled() const { return app_.store.files.existeArquivo(pageFile()); }

std::optional<std::string> GifPageItem::pageAddress(int slot) {
  const ItemSlot& s = *slotAt(slot);
  // A size that is missing or no number makes the GIF count as not portrait.
  const bool portrait = s.width && s.height && *s.width < *s.height;
  return localPage(slot, pageFile(), packagePageQuery(slot, portrait));
}

void GifPageItem::keepRecord(ItemSlot& slot, const PlayRecord& record) {
  slot.width = record.width;
  slot.height = record.height;
}

bool GifPageItem::reusesPageOf(const ItemSlot& previous) const {
  return itemKindOf(previous) == ItemKind::GifInWebview && !previous.pageAddress.empty();
}

// The page that was loaded ahead gets its data when the view shows it.
void GifPageItem::initPreloadedPage(int slot) { app_.web._entretenimento_evaluate_init_js(slot); }

// Only a data object reaches the page on a repeat: any other text sends nothing.
void GifPageItem::updatePage(int slot) {
  const std::string& jsobj = slotAt(slot)->jsobj;
  if (holdsJsonObject(jsobj)) app_.web.evaluate(pageCallWithObject("update", jsobj));
}

void GifPageItem::playNext(int slot, bool idleCheck) {
  app_.shell.myTrace(kTraceInfo, "_gifwebview_play_proximo", slot, idleCheck);
  MediaPageItem::playNext(slot, idleCheck);
}

bool GifPageItem::repeat(int slot) {
  app_.shell.myTrace(kTraceInfo, "_gifwebview_repetir", slot);
  return MediaPageItem::repeat(slot);
}

void GifPageItem::dispose(int slot, bool alsoClearPrevious) {
  app_.shell.myTrace(kTraceInfo, "_gifwebview_dispose", slot, alsoClearPrevious);
  MediaPageItem::dispose(slot, alsoClearPrevious);
}

}  // namespace krw
