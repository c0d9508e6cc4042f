#pragma once
#include <functional>
#include <memory>
#include <string>

#include "engine/EngineRecords.h"
#include "platform/display/Geometry.h"
#include "platform/display/ImageDecoder.h"
#include "platform/display/Node.h"
#include "platform/loop/EventLoop.h"

namespace krw {

class AnimatedBitmapNode;
class PictureCache;

// Loads one cached picture, still or animated, into a full-screen node of its own: a filled
// background with the picture fitted to it by the scale mode, centred. The node waits
// hidden (alpha 0) in its container until show(). Each load decodes in a task of its own, so
// its outcome never arrives inside the call that asked for it.
class PictureLoader final : public SlotLoader, public std::enable_shared_from_this<PictureLoader> {
 public:
  struct Options {
    std::string name;
    std::string path;  // a native file path
    int width = 0;
    int height = 0;
    uint32_t background = 0x000000;
    bool animated = false;
    ScaleMode scaleMode = ScaleMode::ProportionalInside;
    PictureCache* cache = nullptr;  // where a picture's decode is kept for its next load
  };
  // ok, and when not ok why and the decoder's text.
  using Done = std::function<void(bool ok, ImageError error, const std::string& message)>;

  PictureLoader(EventLoop& loop, Options options);
  ~PictureLoader() override;

  const std::shared_ptr<ContainerNode>& node() const { return node_; }
  // The animation's own frame rate; 0 for a still picture.
  double frameRate() const;

  void load(Done done);
  void show();
  void dispose() override;
  bool disposed() const override { return disposed_; }

 private:
  void decode(const Done& done);
  void decodeAnimation(const Done& done);
  void decodeStill(const Done& done);
  PixelRect place(const NodePtr& picture, double width, double height);

  EventLoop& loop_;
  Options options_;
  std::shared_ptr<ContainerNode> node_;
  std::shared_ptr<AnimatedBitmapNode> animation_;
  bool disposed_ = false;
};

// The native path of a cached file's location ("file:///..."), as the store gives it.
std::string nativePathOf(const std::string& location);

}  // namespace krw
