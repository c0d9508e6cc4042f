/*
 * Turns what pages in the web view report into changes to the slot they belong to. jsToAsCallback
 * reads kind, event and slot number, checks that the page drives that slot, and passes the message
 * to the web video or local page handler. Those handlers end or retime the item through the slot's
 * own timers, so a forced end runs the same callbacks as a natural one. Load failures end an item
 * the same way. In the other direction, scripts run in the page start or stop a video and deliver
 * the slot's data object.
 */
#include <cmath>
#include <variant>

#include "engine/Engine.h"
#include "engine/ItemText.h"
#include "platform/web/WebView.h"
#include "playlist/Playlist.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"
#include "web/PageUrl.h"
#include "web/Web.h"

namespace krw {
namespace {

constexpr double kLiveCheckSeconds = 120;
constexpr double kEndAfterPlaylistChangeSeconds = 90;

// A missing or unsupported argument reads as empty text. Whole numbers lose their decimals, so a
// page may send live as 1 or "1" and both compare equal to "1"; 1.5 becomes "1.500000".
std::string textOf(const std::vector<PageValue>& args, size_t i) {
  if (i >= args.size()) return "";
  const PageValue& v = args[i];
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  if (const auto* d = std::get_if<double>(&v)) {
    if (std::isfinite(*d) && *d == std::floor(*d) && std::fabs(*d) < 1e15)
      return std::to_string(static_cast<long long>(*d));
    return std::to_string(*d);
  }
  if (const auto* b = std::get_if<bool>(&v)) return *b ? "true" : "false";
  return "";
}

double numberOf(const std::vector<PageValue>& args, size_t i) {
  if (i >= args.size()) return NAN;
  if (const auto* d = std::get_if<double>(&args[i])) return *d;
  if (const auto* s = std::get_if<std::string>(&args[i])) return numericValue(*s);
  return NAN;
}

// "Fire now": complete a live timer at once; one that has run already does not run again.
void fireNow(const Delay& timer) {
  if (isLive(timer)) timer->complete();
}

}  // namespace

void Web::jsToAsCallback(const HostCall& call) {
  if (!call.refusal.empty()) return refusedMessages_.refuse(call.pageAddress, "(not read)", call.refusal);
  Global_JS_to_AS_Calledback = true;
  const auto& args = call.arguments;
  const std::string kind = textOf(args, 0);
  const std::string event = textOf(args, 1);
  app_.shell.myTrace(kTraceInfo, "jsToAsCallback", call.functionName, call.callbackName, kind, event, textOf(args, 2),
                     textOf(args, 3), textOf(args, 4));
  const double slotNumber = numberOf(args, 2);
  const int count = app_.engine.Global_arrayChildrens_Limite;
  // Tested as a double before the cast to int: NaN, 1.5, -1 and count itself all stop here. With a
  // limit of 4, slots 0 to 3 pass.
  if (!std::isfinite(slotNumber) || slotNumber != std::floor(slotNumber) || slotNumber < 0 || slotNumber >= count)
    return;
  const int slot = static_cast<int>(slotNumber);
  ItemSlot& s = *slotAt(slot);
  if (!messageDrivesSlot(kind, call.pageAddress, s))
    return refusedMessages_.refuse(call.pageAddress, kind,
                                   "the message does not belong to slot " + std::to_string(slot));
  if (kind == "webvideo") {
    webVideoMessage(slot, event, numberOf(args, 3), textOf(args, 4));
  } else {
    localPageMessage(slot, event);
  }
}

// Any page shown in the view can call the host function; only the page loaded for a slot, of the
// slot's own kind, may end or re-time it.
bool Web::messageDrivesSlot(const std::string& kind, const std::string& pageAddress, const ItemSlot& s) const {
  // A webvideo message also needs the slot's webvideo flag. Addresses must match to the character,
  // query included, and the empty test keeps a slot with no page from matching an empty sender.
  const auto slotKind = itemKindOf(s);
  const bool kindMatches = (kind == "webvideo" && slotKind == ItemKind::Webview && s.webvideo) ||
                           (kind == "videoinwebview" && slotKind == ItemKind::VideoInWebview) ||
                           (kind == "gifinwebview" && slotKind == ItemKind::GifInWebview) ||
                           (kind == "entretenimento" && slotKind == ItemKind::Entertainment);
  return kindMatches && !s.pageAddress.empty() && s.pageAddress == pageAddress;
}

void Web::webVideoMessage(int slot, const std::string& event, double seconds, const std::string& live) {
  ItemSlot& s = *slotAt(slot);
  // Readiness is taken before the playing test, since a page can report it while its item is not
  // yet playing.
  if (event == "pronto") {
    s.webvideopronto = true;
    return;
  }
  if (s.playing != 1 || !s.delayedcall) return;
  if (event == "play") {
    // Once a play has retimed the end timer, later plays are dropped whole, live check included.
    // With forcelength the flag is not set here, so a repeated play still reaches the live test.
    if (s.delayedcall_updated) return;
    if (!s.delayedcall_killed && s.playingvideo == 0) {
      // The page's duration replaces the planned one unless the record forces its length: a finite
      // 95.5 goes to retime, a NaN leaves the timer as armed.
      if (!s.forcelength && std::isfinite(seconds)) {
        s.delayedcall->retime(seconds);
        s.delayedcall_updated = true;
      }
      s.playingvideo = 1;
      if (!s.delayedCall_SetMsgPutPlayerOnlineLog_called) fireNow(s.delayedCall_SetMsgPutPlayerOnlineLog);
    }
    if (live == "1") {
      s.ping_livevideo = false;
      armLiveCheck(slot);
    }
  } else if (event == "stop" || event == "error") {
    if (event == "error") s.url_failed_to_load = true;
    if (!s.delayedcall_killed) endItemNow(s, true);
  } else if (event == "ping") {
    // When the slot's UIDList differs from the main playlist's, a ping does not prolong the item.
    // The first one arms the delayed end, and _scheduled_to_end keeps later pings from arming
    // more.
    if (app_.playlist.Global_XMLPrincipal_UIDList != s.UIDList) {
      if (!s._scheduled_to_end) armEndAfterPlaylistChange(slot);
      s._scheduled_to_end = true;
    } else if (!s.forcelength) {
      s.ping_livevideo = true;
      if (!s.timeToOut_itemRodando_called && s.timeToOut_itemRodando_delayedCall)
        s.timeToOut_itemRodando_delayedCall->restart();
      app_.engine.Global_antiItemFreezerHandler_current_item_timing_reset = true;
    }
  }
}

void Web::localPageMessage(int slot, const std::string& event) {
  ItemSlot& s = *slotAt(slot);
  if (event == "pronto") {
    s.pronto = true;
    if (!s.carregar_no_play) return;
    if (itemKindOf(s) == ItemKind::Entertainment) {
      _entretenimento_evaluate_init_js(slot);  // once per slot
    } else {
      // A video or GIF page gets its data whenever it says it is ready, whatever was sent before.
      evaluate(pageCallWithObject("init", s.jsobj));
    }
  } else if (event == "stop" && itemKindOf(s) != ItemKind::Entertainment) {
    if (!s.delayedcall_killed) endItemNow(s, false);
  }
}

void Web::endItemNow(ItemSlot& s, bool almostOverToo) {
  // The flag goes up first because an almost-over callback armed with notWhenForced reads it and
  // then adds no item. That timer fires before the end timer, so the request for a next item
  // precedes the end callback.
  s.delayedcall_forcado = true;
  if (almostOverToo && !s.timeToOut_itemRodando_called) fireNow(s.timeToOut_itemRodando_delayedCall);
  fireNow(s.delayedcall);
}

// A live stream that stops pinging ends. The check is for the item that armed it: a later item
// in the same slot has an end timer of its own.
void Web::armLiveCheck(int slot) {
  app_.platform.timers.delayedCall(kLiveCheckSeconds, [this, slot, end = slotAt(slot)->delayedcall] {
    ItemSlot& s = *slotAt(slot);
    if (s.delayedcall != end || s.playing != 1) return;
    if (s.ping_livevideo) {
      s.ping_livevideo = false;
    } else if (!s.delayedcall_killed) {
      fireNow(s.delayedcall);
    }
  });
}

void Web::armEndAfterPlaylistChange(int slot) {
  app_.platform.timers.delayedCall(kEndAfterPlaylistChangeSeconds, [this, slot, end = slotAt(slot)->delayedcall] {
    ItemSlot& s = *slotAt(slot);
    if (s.delayedcall != end || s.delayedcall_killed || s.is_repeting) return;
    endItemNow(s, true);
  });
}

void Web::webview_url_failed_to_load(const LoadFailure& failure) {
  auto& engine = app_.engine;
  app_.shell.myTrace(kTraceError, "webview_url_failed_to_load", failure.url, failure.errorCode, failure.errorText);
  if (failure.url.find("favicon") != std::string::npos) return;
  const int n = engine.Global_arrayChildrens_indexAtualEmExecucao;
  if (n < 0) return;
  const int p = engine.getPreviousIndex_of_Global_arrayChildrens(n);
  const bool started = engine.Global_itensExecutados > 0 && Global_webview_carregou_conteudo_pelomenos_uma_vez;
  const bool connectionCode = failure.errorCode == -106 || failure.errorCode == -159;
  // Before the first item has run only the two connection codes count, so a 500 is ignored then.
  // Afterwards any code counts, provided the view has loaded content once.
  if (!started && !(engine.Global_itensExecutados == 0 && connectionCode)) return;
  if (slotAt(n)->url_to_load != failure.url) return;
  const auto playingPage = [](const ItemSlot& s) { return itemKindOf(s) == ItemKind::Webview && s.playing == 1; };
  // The current slot takes the failure unless it is not a playing web page while the previous slot
  // is: with slot 2 not playing and a web page playing in slot 1, slot 1 is ended.
  ItemSlot& target = !playingPage(*slotAt(n)) && playingPage(*slotAt(p)) ? *slotAt(p) : *slotAt(n);
  if (failure.errorCode == -106 || failure.errorCode == 500) {
    target.url_failed_to_load = true;
    target.delayedcall_forcado = true;
  } else if (failure.errorCode == -159) {
    target.url_failed_to_load = true;
  }
  if (!target.delayedcall_killed) endItemNow(target, true);
}

void Web::playWebviewVideo(int slot, bool repeat) {
  if (!viewReady()) return;
  evaluate("playTheVideo(" + std::to_string(slot) + "," + (repeat ? "true" : "false") + ");");
}

void Web::stopWebviewVideo() {
  if (viewReady()) evaluate("stopTheVideo();", false);
}

void Web::_entretenimento_evaluate_init_js(int slot, int idleAfterSeconds, bool evenHidden) {
  ItemSlot* s = slotAt(slot);
  if (!s || s->tipo.empty() || s->jsobj_init_called) return;
  const std::string call = pageCallWithObject("init", s->jsobj);
  if (evenHidden || webview_esta_exibindo()) {
    evaluate(call);
    // An entertainment page still loading leaves the one before on screen: an init that reached
    // that one does not count, so that the slot's own page gets its data when it says it is ready.
    s->jsobj_init_called = itemKindOf(*s) != ItemKind::Entertainment ||
                           (Global_webview && Global_webview->pageAddress() == s->pageAddress);
  } else {
    // Marked as called though it only waits: a second call then returns early, and the stored
    // script stays the one to run when the view shows.
    Global_webview_evaluateJavascript_onShown = call;
    s->jsobj_init_called = true;
  }
  // A missing length counts as 0, so only items longer than 2 seconds set the idle flag. The
  // callback tests playing again because the item may have ended meanwhile.
  if (idleAfterSeconds > 0 && s->length.value_or(0) > 2)
    app_.platform.timers.delayedCall(idleAfterSeconds, [this, slot] {
      if (slotAt(slot)->playing == 1) app_.engine.Global_imInIDLE = true;
    });
}

}  // namespace krw
