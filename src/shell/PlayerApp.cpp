#include "shell/PlayerApp.h"

namespace krw {

PlayerApp::PlayerApp(Platform& p, PlayerSettings s)
    : platform(p),
      settings(std::move(s)),
      shell(*this),
      store(*this),
      playlist(*this),
      engine(*this),
      players(*this),
      web(*this),
      upkeep(*this) {
  firstFrame_ = platform.frames.listen([this] {
    platform.frames.unlisten(std::exchange(firstFrame_, 0));
    shell.bootScript();
  });
}

PlayerApp::~PlayerApp() {
  if (firstFrame_) platform.frames.unlisten(firstFrame_);
}

}  // namespace krw
