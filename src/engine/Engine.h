#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/EngineRecords.h"
#include "platform/loop/Timers.h"

namespace krw {

class PlayerApp;

// Subsystem 4, the playback engine: the two rings, the walker's position and lock, the timeline
// flags, the play counters and the anti-freeze watchdog.
class Engine {
 public:
  explicit Engine(PlayerApp& app) : app_(app) {}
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
  std::map<std::string, bool> Global_SubXMLMultiElementsCarregados;
  LastAddedItem Global_UltimoItemExibido;
  LastSubItem Global_UltimoSubItemExibido;

  // ---- counters and positions
  int Global_itensExecutados = 0;
  int Global_XMLToPlay_savedIndex_index = 0;
  int Global_indexItemAtualXMLToPlay = 0;
  int Global_indexChaveAtualXMLToPlay = 0;
  double Global_TimePlayingTimeline = 0;
  double Global_appWorking_time = 0;
  double Global_foreground_time = 0;
  double Global_background_time = 0;
  int Global_indexMemoryFromArrayChilds = 0;
  int Global_playProximoItem_Interval_indexDoItem = 0;
  int Global_playProximoItem_Interval_i = 0;
  int playProximo_or_repeat_count_tentativas = 0;
  int playProximo_or_repeat_indexAtualEmExecucao = 0;
  int playProximo_or_repeat_next_indexAtualEmExecucao = 0;
  int Global_paused_indexAtualEmExecucao = 0;

  // ---- timeline flags
  bool Global_TimelineIniciada = false;
  bool Global_Timeline_Iniciou = false;
  bool Global_TimelinePausada = false;
  bool Global_aguardandoWebviewInicial = false;
  bool Global_estaAddItem = false;
  bool Global_itemRodando = false;
  bool Global_imInIDLE = false;
  bool Global_addDinamicItem_Rapidamente = false;
  bool addDinamicItem_and_Play_ForcarPLAY = false;
  bool Global_allItemsDisposed = false;
  bool Global_allItemsDisposed_TextosDisposed = false;

  // ---- anti-freeze watchdog
  int Global_antiItemFreezerHandlerInterval = 3;
  int Global_antiItemFreezerHandler_current_item_timing_total = 60;
  int Global_antiItemFreezerHandler_current_item_index = kNoSlot;
  int Global_antiItemFreezerHandler_itemtoupdate_index = 0;
  bool Global_antiItemFreezerHandler_current_item_timing_reset = false;
  bool Global_antiItemFreezerHandler_tryed_to_addDinamicItem = false;

  // ---- screensaver working modes
  std::optional<double> ScreenSaverTime;  // seconds; none until the playlist sets it
  std::string Global_appWorkingMode_SCREENSAVER_INTERACTIVE_url;

  // ---- timer handles
  Delay Global_playProximoItem_Interval;
  Delay playProximo_or_repeat_interval;
  Delay Global_trace_segundos_timeline_playing_delayedCall;

  // ---- services the start-up script uses
  void check_if_isAmazon();
  void trace_segundos_timeline_playing();
  void traceTimeline();

  // ---- the walker and the timeline start, as far as the start-up flow calls them
  void addDinamicItem();
  void createTimeline();
  void TimelineStarted();
  Delay createTimeline_interval;  // the wait for ring slot 0 to finish loading

 private:
  PlayerApp& app_;
};

}  // namespace krw
