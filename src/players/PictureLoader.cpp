/*
 * Decodes a picture into a hidden node and reports the outcome through the caller's callback. The
 * path runs from load, which posts to the loop, to decode, which picks the animated or still
 * branch; both ask the cache first, store a fresh decode there, and let place position the result
 * over the background. show then reveals the node and starts an animation, and dispose takes it
 * all down and silences callbacks still pending.
 */
#include "players/PictureLoader.h"

#include "platform/display/AnimatedBitmapNode.h"
#include "platform/display/BitmapNode.h"
#include "platform/display/Geometry.h"
#include "platform/display/RectNode.h"
#include "players/PictureCache.h"

namespace krw {

std::string nativePathOf(const std::string& location) {
  constexpr std::string_view kScheme = "file:///";
  if (!location.starts_with(kScheme)) return location;
  const std::string rest = location.substr(kScheme.size());
  return rest.starts_with('/') ? rest : "/" + rest;
}

PictureLoader::PictureLoader(EventLoop& loop, Options options)
    : loop_(loop), options_(std::move(options)), node_(std::make_shared<ContainerNode>(options_.name)) {
  node_->setSize(options_.width, options_.height);
  node_->addChild(std::make_shared<RectNode>(options_.width, options_.height, options_.background));
  node_->setAlpha(0);
  node_->setVisible(false);
}

PictureLoader::~PictureLoader() {
  if (animation_) animation_->stop();
}

// Gives 0 also before an animation has been decoded and after dispose.
double PictureLoader::frameRate() const { return animation_ ? animation_->frameRate() : 0; }

void PictureLoader::load(Done done) {
  // The weak pointer needs the loader to be owned by a shared_ptr, and lets it go away before the
  // task runs. When it is gone or disposed, done is not called at all.
  loop_.post([weak = weak_from_this(), done = std::move(done)] {
    if (auto self = weak.lock(); self && !self->disposed_) self->decode(done);
  });
}

void PictureLoader::decode(const Done& done) {
  if (options_.animated) return decodeAnimation(done);
  // A copy made ahead for this screen is read rather than the whole file beside it.
  const auto again = [weak = weak_from_this(), done] {
    if (auto self = weak.lock(); self && !self->disposed_) self->decodeStill(done);
  };
  // True means the cache has taken over the continuation and will run it later; decoding here as
  // well would call done twice.
  if (options_.cache && options_.cache->afterPrepared(options_.path, options_.width, options_.height, again)) return;
  decodeStill(done);
}

PixelRect PictureLoader::place(const NodePtr& picture, double width, double height) {
  // A still picture is decoded to fit inside the screen; the other modes scale that decode.
  const PixelRect box = fitPicture(options_.scaleMode, width, height, options_.width, options_.height);
  picture->setPosition(box.x, box.y);
  node_->addChild(picture);
  return box;
}

void PictureLoader::decodeAnimation(const Done& done) {
  AnimationPtr animation = options_.cache ? options_.cache->findAnimation(options_.path) : nullptr;
  if (!animation) {
    DecodedAnimation decoded = decodeAnimationFile(options_.path);
    // On failure no picture is added and nothing goes into the cache, so a later load tries the
    // file again.
    if (!decoded.ok()) return done(false, decoded.error, decoded.message);
    animation = decoded.animation;
    if (options_.cache) options_.cache->keepAnimation(options_.path, animation);
  }
  animation_ = std::make_shared<AnimatedBitmapNode>(loop_, animation);
  const PixelRect box = place(animation_, animation->width(), animation->height());
  animation_->setSize(box.width, box.height);
  done(true, ImageError::None, "");
}

void PictureLoader::decodeStill(const Done& done) {
  BitmapPtr bitmap = options_.cache ? options_.cache->find(options_.path, options_.width, options_.height) : nullptr;
  if (!bitmap) {
    DecodedImage decoded = decodeImageFile(options_.path, options_.width, options_.height);
    if (!decoded.ok()) return done(false, decoded.error, decoded.message);
    bitmap = decoded.bitmap;
    if (options_.cache) options_.cache->keep(options_.path, options_.width, options_.height, bitmap);
  }
  auto picture = std::make_shared<BitmapNode>(bitmap);
  const PixelRect box = place(picture, bitmap->width(), bitmap->height());
  picture->setSize(box.width, box.height);
  done(true, ImageError::None, "");
}

void PictureLoader::show() {
  node_->setAlpha(1);
  node_->setVisible(true);
  // The playing check keeps a repeated show from starting a running animation again.
  if (animation_ && !animation_->playing()) animation_->play();
}

void PictureLoader::dispose() {
  // A second call does nothing. The flag is set before the teardown, so tasks already posted see
  // it and give up.
  if (disposed_) return;
  disposed_ = true;
  if (animation_) animation_->stop();
  animation_.reset();
  node_->removeFromParent();
  node_->removeAllChildren();
}

}  // namespace krw
