/*
 * Fits the shared still-item player to animated pictures. Loading stores a usable frame rate in
 * the slot, and the resting rate is read back from there, so it follows the record only once
 * loaded has run.
 */
#include "players/GifItem.h"

#include <cmath>

#include "engine/EngineRecords.h"
#include "engine/ItemText.h"
#include "shell/PlayerApp.h"

namespace krw {
namespace {
constexpr double kDefaultGifRate = 25;
constexpr double kLowestGifRate = 2;
}  // namespace

GifItem::GifItem(PlayerApp& app)
    : StillItem(app, {.animated = true,
                      .hideAllLayers = false,
                      .idleWhileShown = false,
                      .errorTag = "GIFLoader",
                      .debugBackground = 0x000000,
                      .nextHook = "_gif_play_proximo",
                      .repeatHook = "_gif_repetir",
                      .disposeHook = "_gif_dispose"}) {}

double GifItem::slotFrameRate(std::optional<double> recordRate) {
  // NaN, infinity and a missing rate fail the test as well; the bound is strict, so 2 becomes 25
  // while 2.5 stays 2.5.
  return recordRate && std::isfinite(*recordRate) && *recordRate > kLowestGifRate ? *recordRate : kDefaultGifRate;
}

// Rounded up, so a fractional rate never rests below the animation's own: 12.5 gives 13.
double GifItem::restingRate(const ItemSlot& slot) const { return std::ceil(slot.framerate); }

void GifItem::loaded(ItemSlot& slot, const PlayRecord& record) { slot.framerate = slotFrameRate(record.framerate); }

}  // namespace krw
