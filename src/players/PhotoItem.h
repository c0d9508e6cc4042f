#pragma once
#include "players/StillItem.h"

namespace krw {

// Kind "imagem": a still picture. While it stands alone the stage runs at the idle rate.
class PhotoItem final : public StillItem {
 public:
  explicit PhotoItem(PlayerApp& app);

 protected:
  double restingRate(const ItemSlot& slot) const override;
};

}  // namespace krw
