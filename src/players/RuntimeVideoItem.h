#pragma once
#include <map>
#include <memory>
#include <string>

#include "engine/EngineRecords.h"
#include "engine/ItemKinds.h"
#include "platform/loop/Timers.h"
#include "platform/media/RuntimeVideo.h"

namespace krw {

class PlayerApp;
class VideoSlotLoader;
struct ItemSlot;

// Kind "video" on the runtime's own decoder: the file is decoded into a surface of the item's
// container, so it fades and captures like a picture. One decoder stream serves every runtime
// video; it belongs to the slot that opened its file until that slot gives it back, at the end
// of its showing or when its loader is disposed.
class RuntimeVideoItem final : public ItemKindPlayer {
 public:
  explicit RuntimeVideoItem(PlayerApp& app) : app_(app) {}
  ~RuntimeVideoItem() override;
  RuntimeVideoItem(const RuntimeVideoItem&) = delete;
  RuntimeVideoItem& operator=(const RuntimeVideoItem&) = delete;

  // ---- the item-player contract
  void add(int recordPosition) override { video_addToTimeline(recordPosition); }
  void play(int slot) override { playVideo(slot); }
  void playNext(int slot, bool idleCheck) override { _video_play_proximo(slot, idleCheck); }
  bool repeat(int slot) override { return _video_repetir(slot); }
  void dispose(int slot, bool alsoClearPrevious) override { _video_dispose(slot, alsoClearPrevious); }
  void pause(int slot) override { _video_pause(slot); }
  void resume(int slot) override { _video_play(slot); }

  void video_addToTimeline(int indexXMLToPlay);
  void playVideo(int slot);
  void _video_play_proximo(int slot, bool idleWork = true, bool disposeEnding = true, bool pauseAndClear = true);
  bool _video_repetir(int slot, bool idleWork = true);
  void _videoitem_repeat(int slot);
  // Disposing frees the decoder stream when this slot holds it, whatever was added since.
  void _video_dispose(int slot, bool cleanBefore = false);
  void _video_pause_and_clear(int slot);
  void _video_pause(int slot);
  void _video_play(int slot);
  void _video_alterar_volume(int slot, double level);
  void _trazerContainer_doItemAtual_ParaFrente(int slot);

  // True when no slot holds the decoder stream.
  bool decoderStream_Disponivel() const;

 private:
  ItemSlot* slotAt(int slot);
  VideoSlotLoader* loaderOf(int slot);
  // The slot's stream while the slot is live, not yet paused and cleared, and open.
  VideoStream* usableStream(int slot);
  // What a later step of the slot's item checks the slot against.
  std::weak_ptr<SlotLoader> itemOf(int slot);
  // The slot still holds that item, loaded.
  bool holds(int slot, const std::weak_ptr<SlotLoader>& item);

  // add
  void waitForStream(int slot);
  void openStream(int slot);
  void onStreamEvent(int slot, const VideoStreamEvent& event);
  void loaded(int slot, double duration, double frameRate);
  void prime(int slot);
  void primeStep(int slot, const std::weak_ptr<SlotLoader>& item, int step);
  void loadFailed(int slot, const std::string& errorText, VideoErrorKind kind);

  // play
  void transition(int slot, int previous);
  void startVideo(int slot);
  void showContent(int slot);
  void setVideoRate(int slot);
  void armTimers(int slot);

  // end of item
  enum class HandOver { AfterTimer, AfterPolling };
  void endedBeforeItsDuration(int slot, double loadedDuration);
  void endOfItem(int s, int n, const std::string& id);
  void pollToEnd(int s, int n, double target);
  void fadeToEnd(int s, int n, double target, HandOver way);
  void handOverLoop(int s, int n, HandOver way);
  void handOver(int s, int n, HandOver way);
  void releaseStream(int s, int n);
  void pollForNext(int s, int n, bool afterTimer);
  void repeatLater(int s);

  PlayerApp& app_;
  std::weak_ptr<VideoSlotLoader> streamHolder_;
  // The end protocol's own timers, by slot: they outlive the slot's timers and its dispose.
  std::map<int, Delay> endTimers_;
};

}  // namespace krw
