/*
 * Plays remote web pages, web videos and live streams as timeline items. A slot is either loaded
 * into the hidden view when it is added or marked to load when it plays; the start of play then
 * runs the page step and arms the proof, ping, almost-over and end timers from the slot's length.
 * The steps share their state through flags on the slot, which a repeat resets before it runs the
 * page step again. A refused address is never loaded and only runs to its short end.
 */
#include <cmath>

#include "engine/Engine.h"
#include "engine/ItemTiming.h"
#include "players/Players.h"
#include "playlist/Playlist.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"
#include "upkeep/Upkeep.h"
#include "web/PageUrl.h"
#include "web/Web.h"
#include "web/WebItems.h"

namespace krw {
namespace {

constexpr double kIdleAfterSeconds = 1.2;
constexpr double kPingPeriodSeconds = 300;
constexpr int kReadyPollMs = 500;
constexpr int kRetryTicks = 40, kGiveUpTicks = 60;
constexpr int kAmazonRetryTicks = 80, kAmazonGiveUpTicks = 120;

bool isWebVideo(const ItemSlot& s) { return s.webvideo; }

// Only remote pages are items of this kind: a local file is never loaded, whatever the playlist says.
bool refusedAddress(const ItemSlot& s) { return !isRemotePageAddress(s.resource); }

// Seconds from the start of play to the proof of play; a missing length counts as 0. A plain page
// of 11 s gives 5, one of 10 s gives 1. A web video waits for half its length, rounded down: 31 s
// gives 15, while 9 s gives 4, which is below 5 and becomes 1. Above 70 s the wait is a flat 70.
double proofDelay(const ItemSlot& s) {
  const double l = s.length.value_or(0);
  if (!isWebVideo(s)) return l > 10 ? 5 : 1;
  if (l > 70) return 70;
  const double half = std::floor(l / 2);
  return half < 5 ? 1 : half;
}

}  // namespace

std::string WebPageItem::webVideoAddress(int slot, bool atPlay) const {
  const ItemSlot& s = *slotAt(slot);
  PageUrlParameters q;
  if (atPlay) q.add("autoplay", "1");
  const std::string& orientation = app_.upkeep.Global_orientation;
  q.add("windows", "0")
      .add("amazon", app_.shell.Global_isAmazon ? "1" : "0")
      .add("index", slot)
      .add("livestream", s.webvideolivestream ? "1" : "0")
      .add("audio", s.volume)
      .add("cc", s.cc)
      .add("rotate", orientation == "default" ? "" : orientation);
  // The wall time makes the address differ at each load, so a debug run is not served a cached
  // page.
  if (app_.shell.isDebug) q.add("nocache", static_cast<long long>(app_.platform.clock.wallMs()));
  return q.appendTo(s.resource);
}

void WebPageItem::add(int recordPosition) {
  const int slot = beginSlot(recordPosition);
  if (slot == Engine::kNoSlot) return;
  ItemSlot& s = *slotAt(slot);
  const PlayRecord& record = app_.engine.Global_XMLToPlay[static_cast<size_t>(recordPosition)];
  s.webvideo = record.webvideo;
  s.webvideolivestream = record.webvideolivestream;
  s.cc = record.cc;
  s.resource = record.resource.value_or("");
  s.url_to_load = s.resource;
  s.UIDList = app_.playlist.Global_XMLPrincipal_UIDList;
  const bool first = app_.engine.Global_itensExecutados == 0;
  // Two cases load ahead: nothing has been executed yet, or a web video follows a photo. Otherwise
  // carregar_no_play leaves the load to loadOrStart.
  const bool preload = first || (itemKindOf(previousOf(slot)) == ItemKind::Photo && isWebVideo(s));
  if (refusedAddress(s)) {
    // A load failure: the item gives way at once, without proof of play.
    app_.shell.myTrace(kTraceError,
                       "webview_addToTimeline: only http and https pages are shown, passed over:", s.resource);
    s.url_failed_to_load = true;
    s.carregar_no_play = true;
  } else if (preload) {
    if (isWebVideo(s)) s.url_to_load = webVideoAddress(slot, false);
    s.pageAddress = s.url_to_load;
    app_.web.carregar_webview(s.url_to_load);
  } else {
    s.carregar_no_play = true;
  }
  // Must precede finishAdd, which may start play, where the timers are computed from this length:
  // 10 s becomes 11, and a plain page's proof moves from 1 s to 5.
  if (!first && s.length) *s.length += 1;
  finishAdd(slot);
}

void WebPageItem::play(int slot) {
  ItemSlot* s = startPlay(slot);
  if (!s) return;
  Engine& engine = app_.engine;
  s->delayedCall_SetMsgPutPlayerOnlineLog_time = proofDelay(*s);
  s->delayedCall_SetMsgPutPlayerOnlineLog_called = false;
  s->delayedCall_SetMsgPutPlayerOnlineLog =
      app_.platform.timers.delayedCall(s->delayedCall_SetMsgPutPlayerOnlineLog_time, [this, slot] {
        ItemSlot& item = *slotAt(slot);
        // Both flags are read when the timer fires, so a failure flagged after the start still
        // withholds the proof.
        if (item.delayedCall_SetMsgPutPlayerOnlineLog_called || item.url_failed_to_load) return;
        item.delayedCall_SetMsgPutPlayerOnlineLog_called = true;
        app_.upkeep.SetMsgPutPlayerOnlineLog_do_indexAtualEmExecucao(slot);
      });
  armPings(slot);
  engine.Global_itensExecutados += 1;
  const double almostOver = almostOverDelay(refusedAddress(*s) ? 0 : s->length);
  armAlmostOver(slot, almostOver, false);
  if (!isWebVideo(*s) && almostOver > kIdleAfterSeconds)
    later(kIdleAfterSeconds, [&engine] { engine.Global_imInIDLE = true; });
  const double l = s->length.value_or(0);
  // Ends half a second before the length is up, so 11 s gives 10.5; a length of 2 s or less, a
  // missing one or a failed load gives 2.
  armEnd(slot, l > 2 && !s->url_failed_to_load ? l - 0.5 : 2);
}

void WebPageItem::armPings(int slot) {
  ItemSlot& s = *slotAt(slot);
  const double l = s.length.value_or(0);
  const bool live = s.webvideolivestream;
  if (l <= 600 && !live) return;
  // One ping less than the whole periods in the length: 900 s holds three, so pings go out at 300
  // and 600 s and none at the very end.
  const int count = live ? 0 : static_cast<int>(std::floor(l / kPingPeriodSeconds)) - 1;
  if (!live && count <= 0) return;
  s.delayedCall_ping_info = app_.platform.timers.repeatCall(
      kPingPeriodSeconds,
      [this, slot] { app_.upkeep.SetMsgPutPlayerOnlineLog_do_indexAtualEmExecucao_for_LastLog(slot); }, count);
}

void WebPageItem::loadOrStart(int slot) {
  ItemSlot& s = *slotAt(slot);
  Web& web = app_.web;
  if (refusedAddress(s)) return;
  // A repeat passes over this branch even for a slot loaded at play, because repeat sets repetir
  // first.
  if (s.carregar_no_play && !s.repetir) {
    if (isWebVideo(s)) s.url_to_load = webVideoAddress(slot, true);
    s.pageAddress = s.url_to_load;
    web.carregar_webview(s.url_to_load, true);
    return;
  }
  web.mostrar_webview();
  if (isWebVideo(s)) {
    // repeat has cleared webvideopronto, so a reloaded video goes through readyWait until its page
    // is ready again.
    if (s.repetir) {
      s.pageAddress = s.url_to_load;
      web.carregar_webview(s.url_to_load, true);
      s.repetir = false;
    }
    if (s.webvideopronto) {
      web.playWebviewVideo(slot, s.repetir);
    } else {
      readyWait(slot);
    }
  } else if (s.is_repeting) {
    s.pageAddress = s.url_to_load;
    web.carregar_webview(s.url_to_load, true);
  }
}

// Looks every 500 ms for the page's ready flag. Past 40 ticks, at 20.5 s, it loads the address
// once more in the autoplay form; past 60, at 30.5 s, it stops looking. With the Amazon limits
// these fall at 40.5 and 60.5 s. The counters are shared pointers because they outlive this call.
void WebPageItem::readyWait(int slot) {
  const bool amazon = app_.shell.Global_isAmazon;
  const int retryAt = amazon ? kAmazonRetryTicks : kRetryTicks;
  const int giveUpAt = amazon ? kAmazonGiveUpTicks : kGiveUpTicks;
  auto ticks = std::make_shared<int>(0);
  auto retried = std::make_shared<bool>(false);
  auto wait = std::make_shared<Delay>();
  *wait = app_.platform.timers.intervalMs(kReadyPollMs, [this, slot, ticks, retried, wait, retryAt, giveUpAt] {
    ItemSlot& s = *slotAt(slot);
    const auto stop = [wait] { killAndClear(*wait); };
    // Another item has started since: its screen is not ours to change.
    if (app_.engine.Global_antiItemFreezerHandler_itemtoupdate_index != slot) return stop();
    if (s.webvideopronto || s.playingvideo == 1) {
      stop();
      // A video already playing needs no second play call; only the polling ends.
      if (s.playingvideo == 0) app_.web.playWebviewVideo(slot, s.repetir);
      return;
    }
    ++*ticks;
    if (*ticks > giveUpAt && *retried) return stop();
    if (*ticks > retryAt && !*retried) {
      *retried = true;
      s.url_to_load = s.pageAddress = webVideoAddress(slot, true);
      app_.web.carregar_webview(s.url_to_load, true);
    }
  });
}

bool WebPageItem::repeat(int slot) {
  ItemSlot* s = liveSlot(slot);
  if (!s) return false;
  // These flags must be set before loadOrStart, which picks the reload by them.
  s->webvideopronto = false;
  s->repetir = true;
  s->is_repeting = true;
  s->delayedcall_updated = false;
  s->playingvideo = 0;
  loadOrStart(slot);
  // A failure of the earlier run is forgotten, as the page was loaded anew; a refused address
  // stays failed and so gives no proof.
  s->url_failed_to_load = refusedAddress(*s);
  app_.engine._re_set_delayedcalls_to_nextitem_in_item(slot);
  return true;
}

}  // namespace krw
