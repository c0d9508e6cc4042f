#include "players/Players.h"

#include "players/GifItem.h"
#include "players/PhotoItem.h"
#include "shell/PlayerApp.h"

namespace krw {

Players::Players(PlayerApp& app)
    : app_(app), photo_(std::make_unique<PhotoItem>(app)), gif_(std::make_unique<GifItem>(app)) {
  app.engine.registerItemKind(ItemKind::Photo, *photo_);
  app.engine.registerItemKind(ItemKind::Gif, *gif_);
}

Players::~Players() = default;

}  // namespace krw
