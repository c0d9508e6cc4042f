/*
 * Sets up the web subsystem: creates the four item kinds shown in the web view, registers them
 * with the engine, and decides whether videos and GIFs may use the view. It also reloads a slot's
 * page and polls for a page's ready signal, which the page bridge records in the slot's pronto.
 */
#include "web/Web.h"

#include "engine/Engine.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"
#include "web/WebItems.h"

namespace krw {
namespace {
constexpr int kWatchPollMs = 500;
}  // namespace

Web::Web(PlayerApp& app)
    : app_(app),
      refusedMessages_(app.shell),
      webPage_(std::make_unique<WebPageItem>(app)),
      entertainment_(std::make_unique<EntertainmentItem>(app)),
      videoPage_(std::make_unique<VideoPageItem>(app)),
      gifPage_(std::make_unique<GifPageItem>(app)) {
  app.engine.registerItemKind(ItemKind::Webview, *webPage_);
  app.engine.registerItemKind(ItemKind::Entertainment, *entertainment_);
  app.engine.registerItemKind(ItemKind::VideoInWebview, *videoPage_);
  app.engine.registerItemKind(ItemKind::GifInWebview, *gifPage_);
}

// Defined here, where the item types are complete, because the unique_ptr members need them to
// delete.
Web::~Web() = default;

bool Web::useVideoInWebview() const {
  return Global_webview_ativado && Global_usarVideoInWebview && Global_canUse_VideoInWebview;
}

// Without the package's GIF page the application's own GIF player shows the GIF.
bool Web::useGifInWebview() const {
  return Global_webview_ativado && Global_useGifInWebview && Global_canUse_GifInWebview && gifPage_->pageInstalled();
}

void Web::reloadSlotPage(int slot) {
  ItemSlot* s = slotAt(slot);
  if (!s) return;
  // Both flags are reset before the load: the ready message sends the data only with
  // carregar_no_play set, and an entertainment init runs only while jsobj_init_called is false.
  s->carregar_no_play = true;
  s->jsobj_init_called = false;
  if (itemKindOf(*s) == ItemKind::Entertainment) {
    const auto address = entertainment_->pageAddress(slot);
    if (!address) return;
    s->pageAddress = *address;
  }
  carregar_local_webview(s->pageAddress, true);
}

void Web::_webviewentretenimento_init_wait_js_binding(int slot, int seconds, bool force) {
  // Two polls a second: seconds = 2 starts the count at 4, which reaches -1 after five polls, so
  // the sixth gives up, 3 seconds in. A negative value counts as 2.
  auto count = std::make_shared<int>(2 * (seconds < 0 ? 2 : seconds));
  clear_webviewentretenimento_init_wait_js_binding();
  Global_webviewentretenimento_init_wait_js_binding_interval_aguardar_htmlpronto =
      app_.platform.timers.intervalMs(kWatchPollMs, [this, slot, count, force] {
        ItemSlot* s = slotAt(slot);
        if (!s || s->jsobj.empty()) return clear_webviewentretenimento_init_wait_js_binding();
        if (s->pronto) {
          clear_webviewentretenimento_init_wait_js_binding();
          _entretenimento_evaluate_init_js(slot);
          return;
        }
        if (*count < 0) {
          app_.shell.myTrace(kTraceInfo, "Sem comunicacao do webviewentretenimento com o AS!!!! - chamando init logo!",
                             slot);
          clear_webviewentretenimento_init_wait_js_binding();
          if (force) _entretenimento_evaluate_init_js(slot);
          return;
        }
        --*count;
      });
}

void Web::clear_webviewentretenimento_init_wait_js_binding() {
  killAndClear(Global_webviewentretenimento_init_wait_js_binding_interval_aguardar_htmlpronto);
}

}  // namespace krw
