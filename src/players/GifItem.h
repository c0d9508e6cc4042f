#pragma once
#include <optional>
#include <string>

#include "players/StillItem.h"

namespace krw {

// Kind "gif" drawn by the player: an animated picture. While it stands alone the stage runs at
// the animation's own rate.
class GifItem final : public StillItem {
 public:
  explicit GifItem(PlayerApp& app);

  // The slot rate from the record's frame rate: above 2 it is kept, otherwise (none too) 25.
  static double slotFrameRate(std::optional<double> recordRate);

 protected:
  double restingRate(const ItemSlot& slot) const override;
  void loaded(ItemSlot& slot, const PlayRecord& record) override;
};

}  // namespace krw
