#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/loop/Timers.h"
#include "shell/DisplayLayers.h"

namespace krw {

// One entry of the ring of play records: the play data of one chosen item, copied from its
// playlist element so that nothing reads the playlist again for it. A record without a type
// marks a free entry.
struct PlayRecord {
  std::string type;
  std::string hash;
  std::optional<std::string> subitem_hash;  // only for a sub-playlist item whose own hash differs
  bool carregado = false;
  std::string uida;
  std::string uidv;
  std::optional<double> width;  // pixels as the playlist gives them; none when not a number
  std::optional<double> height;
  std::optional<double> length;  // whole seconds; none when the element gives no leading integer
  bool forcelength = false;
  std::optional<double> framerate;  // none when not a number
  bool audio = true;                // false only when the element is "0"
  int index = 0;
  std::string folder;
  std::string cat;
  std::string name;
  std::string info;
  std::string cachename;
  std::string title;
  std::string description;
  std::string onlineresource;
  std::optional<std::string> resource;  // none for an entertainment page
  bool webvideo = false;                // "1": a web video
  bool webvideolivestream = false;      // "1": a live stream
  std::string cc;
  std::string jsobj;
  bool reuse_if_same_ent = true;
  std::string ent;
  std::string rotation;
  std::string fin;
  std::string fout;
  bool video_mediaplayer = false;
  std::optional<bool> videoinwebview;  // a video only, and only when it does not take the native player
  bool gifinwebview = false;

  bool empty() const { return type.empty(); }
};

// The delayed calls that drive the item of one slot, with their marks. A handle is either
// empty or holds the call armed for it; a fired one-shot call keeps its handle so that it can
// be restarted.
struct SlotTimers {
  Delay timeToOut_itemRodando_delayedCall;  // almost over
  double timeToOut_itemRodando = 0;
  bool timeToOut_itemRodando_called = false;
  Delay delayedcall;  // end of item
  double delayedcall_time = 0;
  bool delayedcall_killed = false;
  bool delayedcall_called = false;
  Delay delayedCall_SetMsgPutPlayerOnlineLog;  // delayed proof of play
  double delayedCall_SetMsgPutPlayerOnlineLog_time = 0;
  bool delayedCall_SetMsgPutPlayerOnlineLog_called = false;
  Delay _disposeItemAnterior_delayedCall;  // dispose of the previous item
  double _disposeItemAnterior_time = 0;
  bool _disposeItemAnterior_called = false;
  Delay delayedCall_ping_info;  // repeating ping of long pages
};

// What a slot's add operation loads its item with. Disposing it also takes what it loaded off
// the display.
class SlotLoader {
 public:
  virtual ~SlotLoader() = default;
  virtual void dispose() = 0;
  virtual bool disposed() const = 0;
};

// What the web item kinds and the page bridge keep in a slot.
struct WebSlotKeys {
  bool webvideo = false;
  bool webvideolivestream = false;
  std::string cc;
  std::string resource;
  std::string url_to_load;  // the remote address loaded for the item; load failures are matched with it
  std::string UIDList;      // the playlist's uidlist when the item was added
  std::string cat;
  std::string ent;
  std::string parent;
  bool forcelength = false;
  bool url_failed_to_load = false;
  bool webvideopronto = false;
  int playingvideo = 0;
  bool delayedcall_updated = false;
  bool is_repeting = false;
  bool ping_livevideo = false;
  bool _scheduled_to_end = false;
  bool pronto = false;
  bool carregar_no_play = false;
  bool jsobj_init_called = false;
  bool mesmo_entretenimento = false;
  // The page the web view shows for the item, as it was loaded; only its messages drive the slot.
  std::string pageAddress;
};

// One entry of the ring of item slots: an item being loaded, shown or kept for a repeat.
// A default record is a free slot.
struct ItemSlot : SlotTimers, WebSlotKeys {
  std::string tipo;
  std::string id;
  std::optional<double> length;  // seconds on screen; none when the playlist gives none
  std::string name;
  std::string hash;
  std::optional<std::string> subitem_hash;  // the sub-item's own hash, for its play count
  std::string info;
  bool carregado = false;
  int playing = 0;
  bool repetir = false;
  std::optional<int> disposed;  // -1 live, 0 disposed; none for a free slot
  int indexItemXMLToPlay = 0;
  std::string id_container;
  std::shared_ptr<SlotLoader> loader;
  double framerate = 0;  // an animated picture's own rate
  bool video_mediaplayer = false;
  bool videoinwebview = false;
  bool gifinwebview = false;
  bool delayedcall_forcado = false;
  bool reuse_if_same_ent = true;
  std::string jsobj;
  // runtime video
  double volume = 1;                      // the item's own audio: 0 when its record is muted
  bool aguardando_decoderStream = false;  // waits for the decoder stream before it opens its file
  bool aguardou_decoderStream = false;    // had to wait, so it is not primed
  int fails = 0;                          // load attempts that failed and were retried
  bool paused_cleared = false;            // its picture was stopped and cleared once

  // ---- a video in the native view: what the playlist says of the file and what the view reported
  std::optional<double> width;  // the item's size as its record gives it (GIF pages, native videos)
  std::optional<double> height;
  std::string resource;  // the cached file's location
  int repeticoes = 0;
  int alertInfo = 0;  // 1: the file is somewhat shorter than the item
  bool Already_SetMsgPutPlayerOnlineLog_do_indexAtualEmExecucao = false;
  bool Already_HasSomePlayingState = false;
  bool pode_usar_delayedcall_forcado = false;  // the file is much shorter than the item
  bool player_error = false;
  bool just_next = false;
  Delay _delayedCall_Check_if_NoErrors;  // the loaded watchdog
};

// The item added last, and the container alternation of the next one.
struct LastAddedItem {
  std::string tipo;
  std::string nome;
  std::optional<std::string> hash;  // none until the first add
  std::optional<std::string> subitem_hash;
  std::string id;
  std::string parent;
  std::string ent;
  std::string id_alternador = layers::kItemA;
  std::string id_antialternador = layers::kItemB;

  // The item container a new item of the two-container kinds loads into: the other one.
  std::string nextItemContainer() const { return id_alternador == layers::kItemA ? layers::kItemB : layers::kItemA; }
};

}  // namespace krw
