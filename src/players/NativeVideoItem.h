#pragma once
#include <optional>

#include "engine/ItemKinds.h"
#include "platform/loop/Timers.h"

namespace krw {

class PlayerApp;
struct ItemSlot;

// The item's length for the native video's timers, in seconds. A length that is not a number
// reads as 60 s, as the anti-freeze watchdog reads it, so no timer is armed without a delay;
// the view's complete event still ends a shorter file.
double nativeVideoLength(std::optional<double> length);

// Kind "video" in the native media-player view. The add loads nothing: the file goes into the
// view when the item plays, and the view's events end it through the end-of-item timer, whose
// own delay is only a safety end.
class NativeVideoItem final : public ItemKindPlayer {
 public:
  explicit NativeVideoItem(PlayerApp& app) : app_(app) {}

  void add(int recordPosition) override;
  void play(int slot) override;
  void playNext(int slot, bool idleCheck) override;
  bool repeat(int slot) override;
  void dispose(int slot, bool alsoClearPrevious) override;
  // The engine's hold of the timeline holds the view too.
  void pause(int slot) override;
  void resume(int slot) override;

 private:
  void armDisposePrevious(int slot, int previous, double length);
  void armAlmostOver(int slot, double length);
  void armEnd(int slot, int next, double length);
  void endAction(int slot, int next);
  // Whether the end action is done after a failure; false when the end poll is to wait.
  bool recoverFromFailure(ItemSlot& s);
  void startEndPoll(int slot, int next);
  bool mayForceNext(const ItemSlot& s) const;
  ItemSlot* slotAt(int slot);

  PlayerApp& app_;
  Delay endPoll_;  // belongs to the end action, not to the slot: the slot's kills leave it
};

}  // namespace krw
