/*
 * Creates the five item players, registers each with the engine under its item kind and gives the
 * picture cache a folder for its screen copies. The engine receives plain references, while
 * ownership stays in the unique pointers here.
 */
#include "players/Players.h"

#include "engine/Engine.h"
#include "players/ComposedScreen.h"
#include "players/GifItem.h"
#include "players/NativeVideoItem.h"
#include "players/PhotoItem.h"
#include "players/RuntimeVideoItem.h"
#include "shell/PlayerApp.h"
#include "store/Store.h"

namespace krw {

Players::Players(PlayerApp& app)
    : app_(app),
      photo_(std::make_unique<PhotoItem>(app)),
      gif_(std::make_unique<GifItem>(app)),
      runtimeVideo_(std::make_unique<RuntimeVideoItem>(app)),
      nativeVideo_(std::make_unique<NativeVideoItem>(app)),
      composedScreen_(std::make_unique<ComposedScreenItem>(app)) {
  app.engine.registerItemKind(ItemKind::Photo, *photo_);
  app.engine.registerItemKind(ItemKind::Gif, *gif_);
  app.engine.registerItemKind(ItemKind::RuntimeVideo, *runtimeVideo_);
  app.engine.registerItemKind(ItemKind::VideoMediaPlayer, *nativeVideo_);
  app.engine.registerItemKind(ItemKind::ComposedScreen, *composedScreen_);
  // The size passed is 64 << 20, or 67,108,864 bytes.
  pictures.keepCopiesIn(app.store.applicationDirectoryNativePath() + "/screen-copies", kScreenCopyBytes,
                        &app.platform.loop, &app.platform.offLoop);
}

ScaleMode Players::contentScaleMode() const {
  // The text is parsed on each call, so a changed setting counts from the next call on.
  return scaleModeNamed(Global_ContentScaleMode).value_or(ScaleMode::ProportionalInside);
}

// The body runs before the members are destroyed, so the view still exists when its listener is
// removed.
Players::~Players() {
  // The view's events must not reach a player that is gone.
  if (mediaPlayerView_) mediaPlayerView_->setListener({});
}

}  // namespace krw
