#pragma once
#include <cstdint>
#include <string>

#include "engine/ItemKinds.h"
#include "platform/display/ImageDecoder.h"

namespace krw {

class PlayerApp;
struct ItemSlot;
struct PlayRecord;

// What tells the photo and the GIF item apart; everything else they share.
struct StillItemTraits {
  bool animated = false;
  bool hideAllLayers = true;     // the cross-fade hides every layer first
  bool idleWhileShown = true;    // the engine counts as idle 1.2 s into the item and on a repeat
  const char* errorTag = "";     // the source tag of the final load failure's report
  uint32_t debugBackground = 0;  // the background in a debug run
  // The names under which the next, repeat and dispose hooks trace themselves; none traces.
  const char* nextHook = nullptr;
  const char* repeatHook = nullptr;
  const char* disposeHook = nullptr;
};

// A still or animated picture from the cache, full screen, for the item's length: the five
// operations of the photo and GIF item kinds.
class StillItem : public ItemKindPlayer {
 public:
  StillItem(PlayerApp& app, StillItemTraits traits) : app_(app), traits_(traits) {}

  void add(int recordPosition) override;
  void play(int slot) override;
  void playNext(int slot, bool idleCheck) override;
  bool repeat(int slot) override;
  void dispose(int slot, bool alsoClearPrevious) override;

 protected:
  // The frame rate once the item stands alone on screen.
  virtual double restingRate(const ItemSlot& slot) const = 0;
  virtual void loaded(ItemSlot&, const PlayRecord&) {}

  PlayerApp& app_;

 private:
  void attempt(int slot, int attemptNumber);
  void failedForGood(int slot, ImageError error, const std::string& message);
  template <typename... V>
  void traceHook(const char* hook, const V&... arguments);

  StillItemTraits traits_;
};

}  // namespace krw
