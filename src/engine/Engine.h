#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "engine/EngineRecords.h"
#include "engine/ItemKinds.h"
#include "platform/loop/Timers.h"

namespace krw {

class PlayerApp;
class PlaylistWalker;
struct SubPlaylistState;

// Subsystem 4, the playback engine: the two rings, the walker's position and lock, the timeline
// flags, the play counters and the anti-freeze watchdog.
class Engine {
 public:
  explicit Engine(PlayerApp& app);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  static constexpr int kNoSlot = -1;

  // ---- rings
  int Global_XMLToPlay_Limite = 30;
  std::vector<PlayRecord> Global_XMLToPlay = std::vector<PlayRecord>(30);
  int Global_arrayChildrens_Limite = 5;
  std::vector<ItemSlot> Global_arrayChildrens = std::vector<ItemSlot>(5);
  int Global_arrayChildrens_indexAtualEmExecucao = kNoSlot;

  // ---- walker
  int Global_XMLPrincipal_addDinamicItem_savedIndex = 0;
  int Global_XMLPrincipal_addDinamicItem_savedIndexSubItem = 0;
  int Global_podeAddItem = 1;  // 1: the walker may add
  bool Global_todosItensRequeremEstarOnline = true;
  bool Global_todosItensRequeremTimeSYNC = true;
  std::string Global_onListUpdateBehavior = "reset";
  std::optional<bool> Global_workinghoursStateBefore;  // none: working hours not evaluated yet
  std::map<std::string, int> Global_PlayListTotalItems{{"main", 0}};
  std::map<std::string, int> Global_items_TotalExibicoes;
  std::map<std::string, int> Global_items_LimiteExibicoes;
  LastAddedItem Global_UltimoItemExibido;

  // ---- counters and positions
  int Global_itensExecutados = 0;
  int Global_XMLToPlay_savedIndex_index = 0;
  double Global_TimePlayingTimeline = 0;
  double Global_appWorking_time = 0;
  double Global_foreground_time = 0;
  double Global_background_time = 0;
  int playNextPollSlot() const { return Global_playProximoItem_Interval_indexDoItem; }

  // ---- timeline flags
  bool Global_TimelineIniciada = false;
  bool Global_Timeline_Iniciou = false;
  bool Global_TimelinePausada = false;
  // Who holds the item on screen: a timeline hold, or the application-state path (HOME).
  enum class ItemHold { None, Timeline, AppState };
  ItemHold itemHold() const { return Global_itemHold; }
  bool Global_aguardandoWebviewInicial = false;
  bool Global_imInIDLE = false;
  bool Global_addDinamicItem_Rapidamente = false;

  // ---- anti-freeze watchdog
  int antiFreezeItemSeconds() const { return Global_antiItemFreezerHandler_current_item_timing_total; }
  int Global_antiItemFreezerHandler_itemtoupdate_index = 0;
  bool Global_antiItemFreezerHandler_current_item_timing_reset = false;
  bool Global_antiItemFreezerHandler_tryed_to_addDinamicItem = false;

  // ---- screensaver working modes
  std::optional<double> ScreenSaverTime;  // seconds; none until the playlist sets it
  std::string Global_appWorkingMode_SCREENSAVER_INTERACTIVE_url;
  bool Global_userPresent = false;

  // ---- timer handles
  Delay Global_trace_segundos_timeline_playing_delayedCall;

  // ---- services the start-up script uses
  void check_if_isAmazon();
  void trace_segundos_timeline_playing();
  void traceTimeline();

  // ---- the timeline start
  void createTimeline();
  void TimelineStarted();
  const Delay& createTimelineWait() const { return createTimeline_interval; }

  // ---- schedule rules: may the text play now, by the local time and the clock check
  bool agendamento_podeVeicularArquivo(std::string_view text, std::string_view mode = "in_or") const;

  // ---- the walker, its lock and the play counts
  void addDinamicItem();
  void setGlobal_podeAddItem(int value) { Global_podeAddItem = value; }
  // One play or repeat of the slot's item: raises the count under the slot's hash and, for a
  // sub-playlist item, under its own hash, so that every play limit reads the count it tests.
  void countPlay(int slot);

  // ---- play records
  // `cachedFile`: the location of the item's cached file when the caller has just looked it up.
  PlayRecord _getitemData_fromXML_toXMLToPlay(const pugi::xml_node& element, int position,
                                              const std::string& itemHash = "", const std::string& subItemHash = "",
                                              const std::optional<std::string>& cachedFile = std::nullopt);

  // ---- the slot ring
  int getNextIndex_of_Global_arrayChildrens(int i) const;
  int getPreviousIndex_of_Global_arrayChildrens(int i) const;
  int getNewIndex_to_Global_arrayChildrens();
  void reverse_getNewIndex_to_Global_arrayChildrens(int step = 0);
  int getCurrent_indexAtualEmExecucao() const { return Global_arrayChildrens_indexAtualEmExecucao; }
  int getCurrentPlayingItem() const;
  void _dispose_Global_arrayChildren(int i);
  void _limparTudo_Global_arrayChildrens(int slot, bool reverse = false);
  // The add operations' shared steps: a new slot for the play record at that position (the
  // container "1" or "2" opposite to the last such add, unless the kind names its own; kNoSlot
  // for a position outside the ring), and the moment its item has loaded.
  int beginItemSlot(int recordPosition, const std::string& container = "");
  void itemSlotLoaded(int slot);
  // The play operations' shared timers: almost over (unlocks the walker, or a quick add for a
  // short item), the idle mark 1.2 s in, and the end of the item, which runs onEnd.
  void armItemTimers(int slot, Task onEnd, bool idleMark = true);

  // ---- dispatch by item kind
  void registerItemKind(ItemKind kind, ItemKindPlayer& player);
  ItemKindPlayer& itemKindPlayer(std::optional<ItemKind> kind);
  ItemKindPlayer& itemKindPlayerOfSlot(int slot);
  void addDinamicItemToTimeline(int position);
  void _item_play_proximo(int slot);
  void _item_repetir(int slot, bool clear = true);
  // A record that leads to no add: the walker may go on.
  void passOverRecord();
  void templateRecord(const PlayRecord& record, const SubPlaylistState& state);

  // ---- play next and the slot poll
  void playProximoItem(int slot);
  void playProximoItem_Interval(int slot);
  bool clear_playProximoItem_Interval(int slot = kNoSlot);
  void addDinamicItem_and_Play(bool force = false);
  void check_if_is_awaiting_to_Play(int slot);

  // ---- end of item, repeat and load failure
  void playProximo_or_repeat(int slot);
  void itemFail_to_Play_DoSomething(int slot);

  // ---- slot clean-up and the loader sweep
  void _limparLoader_Global_arrayChildrens(int slot);
  void _limparIDDoStage_Global_arrayChildrens(int slot);
  void _limparVariaveis_Global_arrayChildrens(int slot);
  void _limpar_Global_cacheResources_Status();
  // The sweep's first pass 1800 s from now; each pass schedules the next.
  void scheduleLoaderSweep();
  // The remote command "restarttimeline": the item on screen fades out, every slot is emptied, and
  // 2 s later the walk starts again at the first item of the main playlist, polled at once.
  void restartTimeline();

  // ---- quick add
  void addDinamicItemRapidamente(bool disposePrevious = true, bool async = true);
  void addDinamicItemRapidamente_setPodeAddItem(bool async = true);

  // ---- slot timers and slot dispose
  void _kill_timeoutitemrodando_delayedcall_in_item(int slot);
  void _kill_delayedcall_delayedcall_in_item(int slot);
  void _kill_delayedcall_SetMsgPutPlayerOnlineLog_in_item(int slot);
  void _kill_all_sub_delayedcalls_in_item(int slot, bool staggered = false);
  void _re_set_timeToOut_itemRodando_delayedCall_in_item(int slot);
  void _re_set_delayedcall_delayedcall_in_item(int slot);
  void _re_set_delayedcall_SetMsgPutPlayerOnlineLog_in_item(int slot);
  void _re_set_delayedcalls_to_nextitem_in_item(int slot);
  void _pause_timeToOut_itemRodando_delayedCall_in_item(int slot);
  void _pause_delayedcall_delayedcall_in_item(int slot);
  void _pause_delayedcall_SetMsgPutPlayerOnlineLog_in_item(int slot);
  void _pause_delayedcalls_to_nextitem_in_item(int slot);
  void _resume_timeToOut_itemRodando_delayedCall_in_item(int slot);
  void _resume_delayedcall_delayedcall_in_item(int slot);
  void _resume_delayedcall_SetMsgPutPlayerOnlineLog_in_item(int slot);
  void _resume_delayedcalls_to_nextitem_in_item(int slot);
  void _dispose_item(std::optional<int> indexAtualEmExecucao);

  // ---- holding the timeline
  void pauseTimeline(bool hide = true);
  void resumeTimeline();
  void _pause_current_item(bool hide = true);
  void _resume_current_item();
  void activate_anti_freeze_pause_handler(double seconds = 5);
  void desactivate_anti_freeze_pause_handler();

  // ---- the anti-freeze watchdog
  void anti_item_freeze_handler_start();
  void anti_item_freeze_handler_loop();

  // ---- screensaver working modes: the presence switch of every engine tick
  void screensaverPresenceSwitch();
  // Seconds since the user's last input to the window; infinite before the first.
  double userIdleSeconds() const;

  // The container of the slot on screen shown (alpha 1) or hidden (alpha 0).
  void showContainerOnScreen(bool shown);

  // The slot at that index of the ring; none outside it. Every item kind finds its slots here.
  ItemSlot* slotAt(int slot);

 private:
  // A restart asked for at the next item change: true when it is carried out now, after the
  // layer (if any) has faded out; otherwise the request is dropped and playback goes on.
  bool restartAtItemChange(const std::string& fadingLayer, bool normalRateFirst);
  void firstStart();
  void holdSlot(bool hide);
  void screensaverArrival(int mode);
  void screensaverDeparture(int mode);
  void releaseSlot();
  static bool usesWebViewWhileHeld(std::optional<ItemKind> kind);
  // The item on screen, cut short by the start of another: its end poll and end timers stop.
  void endCutShort(int slot);
  void handOverFromWebview(int previous, int next, bool toNativeVideo);
  void emptyAllSlots();
  void startTimelineOver();

  // Only the subsystem's own code reads and writes these.
  int Global_playProximoItem_Interval_i = 0;
  int playProximo_or_repeat_count_tentativas = 0;
  int playProximo_or_repeat_indexAtualEmExecucao = 0;
  int playProximo_or_repeat_next_indexAtualEmExecucao = 0;
  int Global_paused_indexAtualEmExecucao = 0;
  bool addDinamicItem_and_Play_ForcarPLAY = false;
  int Global_antiItemFreezerHandlerInterval = 3;
  int Global_antiItemFreezerHandler_current_item_index = kNoSlot;
  Delay Global_playProximoItem_Interval;
  Delay playProximo_or_repeat_interval;
  Delay firstStart_interval;            // the first start's wait for the web view's warm-up
  Delay Global_antiFreeHandler;         // the resume 5 s after an activation
  Delay Global_antiItemFreezerHandler;  // the anti-freeze watchdog
  int Global_playProximoItem_Interval_indexDoItem = 0;
  ItemHold Global_itemHold = ItemHold::None;
  int Global_antiItemFreezerHandler_current_item_timing_total = 60;
  Delay createTimeline_interval;  // the wait for ring slot 0 to finish loading

  PlayerApp& app_;
  bool timelineRestarting_ = false;  // from a timeline restart until its walk starts over
  // The slot whose final load failure is being recovered from, until its replacement is asked
  // for: an end of item waiting for that slot does not give up on it meanwhile.
  int slotBeingReplaced_ = kNoSlot;
  std::unique_ptr<PlaylistWalker> walker_;
  std::unique_ptr<ItemKindPlayer> passOver_;
  std::array<ItemKindPlayer*, kItemKindCount> itemKinds_{};
};

}  // namespace krw
