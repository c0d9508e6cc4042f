/*
 * Configures the shared still-item behaviour for a picture without animation and gives the app's
 * idle frame rate as its resting rate, whatever the slot.
 */
#include "players/PhotoItem.h"

#include "players/Players.h"
#include "shell/PlayerApp.h"

namespace krw {

PhotoItem::PhotoItem(PlayerApp& app)
    : StillItem(app, {.animated = false,
                      .hideAllLayers = true,
                      .idleWhileShown = true,
                      .errorTag = "PictureFetcher",
                      .debugBackground = 0x00fff6}) {}

double PhotoItem::restingRate(const ItemSlot&) const { return app_.players.Global_idleFramerate; }

}  // namespace krw
