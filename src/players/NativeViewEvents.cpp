/*
 * Turns the events of the native video view into changes on the slot it plays. mediaPlayerEvent
 * passes each event to its handler, with _mediaPlayer_GENERAL taking the kinds that have none of
 * their own. A loaded event starts a watchdog there, and the playing state answers it by setting
 * Already_HasSomePlayingState, without which a completion is ignored. Failures count against the
 * cached file and end the item through endMediaPlayerItem, which also cancels its repeat; a normal
 * completion leaves repetir alone.
 */
#include "engine/Engine.h"
#include "platform/display/Stage.h"
#include "players/NativeVideoItem.h"
#include "players/Players.h"
#include "shell/DateText.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"
#include "store/Store.h"
#include "upkeep/Upkeep.h"

namespace krw {
namespace {

constexpr double kLoadedWatchdogSeconds = 10;
constexpr double kFirstLogDelaySeconds = 1;
constexpr double kNearEndPercent = 90;
constexpr int kToleratedFileErrors = 2;  // errors beyond this many delete the file at the next one

// The file against the item's length: much shorter lets the end poll force the next item early,
// somewhat shorter only marks it.
constexpr double kMuchShorterShare = 0.2;
constexpr double kMuchShorterSeconds = 5;
constexpr double kSomewhatShorterShare = 0.05;
constexpr double kSomewhatShorterSeconds = 3;

const char* eventName(MediaPlayerEventType type) {
  switch (type) {
    case MediaPlayerEventType::Stopped: return "stopped";
    case MediaPlayerEventType::Loading: return "loading";
    case MediaPlayerEventType::Loaded: return "loaded";
    case MediaPlayerEventType::FullscreenEnter: return "fullscreen enter";
    case MediaPlayerEventType::FullscreenExit: return "fullscreen exit";
    default: return "event";
  }
}

// An unset disposed value gives false, just as zero or more does; the slot counts as in use when
// the value is set and negative.
bool undisposed(const ItemSlot& slot) { return slot.disposed && *slot.disposed < 0; }

}  // namespace

void Players::mediaPlayerEvent(const MediaPlayerEvent& e) {
  switch (e.type) {
    case MediaPlayerEventType::Ready: return _mediaplayer_READY();
    case MediaPlayerEventType::Playing: return _mediaplayer_PLAYINGSTATE();
    case MediaPlayerEventType::Progress: return _mediaplayer_PROGRESS(e.current, e.total);
    case MediaPlayerEventType::Error: return _mediaplayer_ERROR(e.errorCode, e.errorDescription);
    case MediaPlayerEventType::Complete: return _mediaplayer_COMPLETE();
    default: return _mediaPlayer_GENERAL(e.type);
  }
}

void Players::handPendingVolume() {
  // The volume stays pending while there is no view and is cleared once handed over, so ready and
  // playing can both call this without setting it twice.
  if (!Global_MediaPlayer_setVolumePending || !mediaPlayerView_) return;
  mediaPlayerView_->setVolume(*Global_MediaPlayer_setVolumePending);
  Global_MediaPlayer_setVolumePending.reset();
}

void Players::_mediaplayer_READY() {
  if (!Global_MediaPlayer_setVolumePending) {
    app_.shell.myTrace(kTraceInfo, "_mediaplayer_READY");
    return;
  }
  handPendingVolume();
}

void Players::_mediaplayer_PROGRESS(double current, double total) {
  // A total of zero or less is turned away before the division. Of a total of 30, a current of 28
  // gives 93.3 and restores the video frame rate, while 27 gives 90 and does not.
  if (total <= 0 || current / total * 100 <= kNearEndPercent) return;
  if (app_.platform.stage.frameRate() != Global_videoMediaPlayerFramerate)
    setFrameRate(Global_videoMediaPlayerFramerate);
}

void Players::_mediaplayer_PLAYINGSTATE() {
  ItemSlot* slot = mediaPlayerSlot();
  if (!slot) return;
  slot->Already_HasSomePlayingState = true;
  const double duration = mediaPlayerView_ ? mediaPlayerView_->duration() : 0;
  if (duration > 1) {
    const double length = nativeVideoLength(slot->length);
    if (duration / length > kMuchShorterShare && length - duration > kMuchShorterSeconds) {
      slot->pode_usar_delayedcall_forcado = true;
    } else if (duration / length > kSomewhatShorterShare && length - duration > kSomewhatShorterSeconds) {
      slot->alertInfo = 1;
    }
  }
  handPendingVolume();
  setFrameRate(Global_videoMediaPlayerFramerateIDLE);
  if (slot->Already_SetMsgPutPlayerOnlineLog_do_indexAtualEmExecucao) return;
  if (app_.engine.Global_itensExecutados == 0) {
    // The index is read when the timer fires, not when it is set. The slot's flag is set at once
    // below, so another playing event meanwhile starts no second timer.
    app_.platform.timers.delayedCall(kFirstLogDelaySeconds, [this] {
      app_.upkeep.SetMsgPutPlayerOnlineLog_do_indexAtualEmExecucao(Global_MediaPlayerVideo_indexAtualEmExecucao);
    });
  } else {
    app_.upkeep.SetMsgPutPlayerOnlineLog_do_indexAtualEmExecucao(Global_MediaPlayerVideo_indexAtualEmExecucao);
  }
  slot->Already_SetMsgPutPlayerOnlineLog_do_indexAtualEmExecucao = true;
}

void Players::_mediaPlayer_GENERAL(MediaPlayerEventType type) {
  app_.shell.myTrace(kTraceInfo, "_mediaPlayer_GENERAL", eventName(type));
  if (type != MediaPlayerEventType::Loaded) return;
  // Autoplay is always on, so the view starts by itself; what is left is to notice a file that
  // loads and never plays.
  const int watched = Global_MediaPlayerVideo_indexAtualEmExecucao;
  ItemSlot* slot = mediaPlayerSlot();
  if (!slot) return;
  // The callback looks the slot up again, because the player may have moved to another item in
  // those ten seconds; a changed index ends the watch.
  slot->_delayedCall_Check_if_NoErrors = app_.platform.timers.delayedCall(kLoadedWatchdogSeconds, [this, watched] {
    const ItemSlot* now = mediaPlayerSlot();
    if (!now || watched != Global_MediaPlayerVideo_indexAtualEmExecucao) return;
    if (now->Already_HasSomePlayingState || !undisposed(*now) || now->player_error) return;
    _mediaplayer_ERROR_INTERNAL();
  });
}

void Players::endMediaPlayerItem(ItemSlot& slot) {
  // Cleared before the call is completed, so whatever the completion sets off already sees an item
  // that does not repeat.
  slot.repetir = false;
  if (isLive(slot.delayedcall)) slot.delayedcall->complete();
}

void Players::countDamagedFile(const PlayRecord& record) {
  auto& access = app_.store.cacheAccess;
  const std::string key = record.folder + "/" + record.cachename;
  // The count is read before this error is added: at 0, 1 or 2 it is raised, at 3 the file is
  // deleted.
  if (access.get_itemErrorsCount(key) > kToleratedFileErrors) {
    app_.store.cacheFiles.deleteResourceInCache(record.folder, record.cachename, record.onlineresource);
  } else {
    access.add_itemErrorsCount(key);
  }
}

void Players::_mediaplayer_ERROR_INTERNAL() {
  Global_mediaplayer_ERROR_INTERNAL_count += 1;
  // The counter is raised before this test, so the first failure, at 1, goes on to count the file
  // and end the item. From 2 on, while online and without the recreate mode, the slot is left
  // untouched.
  if (!Global_MediaPlayer_recriarOnPlay && Global_mediaplayer_ERROR_INTERNAL_count > 1 && app_.upkeep.Global_isOnline) {
    // A view that keeps failing silently asks for the recreate-on-play mode; the item plays on.
    app_.upkeep.PutPlayerOnlineCommand("set__video_player_recriar_on_play", {{"restart_on_success", "true"}});
    return;
  }
  ItemSlot* slot = mediaPlayerSlot();
  if (!slot) return;
  const PlayRecord& record = recordOf(*slot);
  countDamagedFile(record);
  app_.shell.errorReport.PutOnlineError("_mediaplayer_ERROR_INTERNAL",
                                        FormFields{{"uida", record.uida}, {"uidv", record.uidv}});
  slot->just_next = true;
  endMediaPlayerItem(*slot);
}

void Players::_mediaplayer_ERROR(int code, const std::string& description) {
  ItemSlot* slot = mediaPlayerSlot();
  if (!slot) return;
  ExceptionReport report;
  report.name = "mediaplayer";
  report.reason = std::to_string(code);
  report.report = description + " -> " + slot->resource;
  report.timestamp = localDateText(app_.platform.clock.wallMs());
  // Logged before the disposed check, so a late error on a disposed slot is still recorded but
  // neither counts against the file nor ends an item.
  app_.shell.exceptionLog.salvarLogException(report);
  if (!undisposed(*slot)) return;
  const PlayRecord& record = recordOf(*slot);
  countDamagedFile(record);
  app_.shell.errorReport.PutOnlineError("_mediaplayer_ERROR -> " + std::to_string(code) + "::" + description,
                                        FormFields{{"uida", record.uida}, {"uidv", record.uidv}});
  // Also makes a pending watchdog stand down, so the same failure is not handled a second time.
  slot->player_error = true;
  endMediaPlayerItem(*slot);
}

void Players::_mediaplayer_COMPLETE() {
  ItemSlot* slot = mediaPlayerSlot();
  if (!slot || !slot->Already_HasSomePlayingState) return;
  Global_MediaPlayer_isPaused = true;
  slot->playing = 0;
  if (isLive(slot->delayedcall)) slot->delayedcall->complete();
}

}  // namespace krw
