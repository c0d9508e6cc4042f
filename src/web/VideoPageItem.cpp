#include "engine/EngineRecords.h"
#include "players/Players.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"
#include "web/PageUrl.h"
#include "web/Web.h"
#include "web/WebItems.h"

namespace krw {

std::optional<std::string> VideoPageItem::pageAddress(int slot) {
  const ItemSlot& s = *slotAt(slot);
  PageUrlParameters q;
  q.add("index", slot)
      .add("transicoes", app_.players.Global_usarTransicao ? "1" : "0")
      .add("audio", static_cast<long long>(s.volume));
  const std::string page = app_.shell.Global_isAmazon ? "video_amazon.html" : "video.html";
  return localPage(slot, "cache/entretenimentos/videoinwebview/" + page, q.query());
}

void VideoPageItem::keepRecord(ItemSlot& slot, const PlayRecord& record) {
  // The page plays the item's own sound flag: the device's audio setting does not apply here.
  slot.volume = record.audio ? 1 : 0;
}

// The page that was loaded ahead gets its data at once, though the view may still be hidden.
void VideoPageItem::initPreloadedPage(int slot) { app_.web._entretenimento_evaluate_init_js(slot, 1, true); }

}  // namespace krw
