#pragma once
#include <cstdint>
#include <map>
#include <memory>

#include "platform/display/Node.h"
#include "platform/loop/EventLoop.h"
#include "platform/loop/FrameClock.h"

namespace krw {

// Alpha fades. The alpha is set on every display frame from the time elapsed, so it is exact
// at any frame rate, and the fade ends exactly at its duration. Each fade also moves the
// visibility: a fade to above 0 shows the node when it starts, a fade to 0 hides it when it
// ends. A node has at most one fade: a new one replaces the old, whose completion never runs.
// A node that goes away mid-fade simply ends its fade.
class Tweens {
 public:
  Tweens(EventLoop& loop, FrameClock& frames) : loop_(loop), frames_(frames) {}
  ~Tweens();
  Tweens(const Tweens&) = delete;
  Tweens& operator=(const Tweens&) = delete;

  // From the node's current alpha to alpha over seconds (0 or less: at once, completion included).
  void fadeTo(const NodePtr& node, double alpha, double seconds, Task onComplete = {});
  void fadeIn(const NodePtr& node, double seconds, Task onComplete = {}) {
    fadeTo(node, 1, seconds, std::move(onComplete));
  }
  void fadeOut(const NodePtr& node, double seconds, Task onComplete = {}) {
    fadeTo(node, 0, seconds, std::move(onComplete));
  }

  // Stops the node's fade where it is; its completion never runs.
  void kill(const Node& node);
  bool isFading(const Node& node) const;

 private:
  struct Fade {
    std::weak_ptr<Node> node;
    double from;
    double to;
    int64_t startUs;
    int64_t endUs;
    Task onComplete;
    EventLoop::TimerId endTimer = 0;
  };

  static void applyEnd(Node& node, double to);
  void onFrame();
  void finish(const Node* key);
  void updateFrameListener();

  EventLoop& loop_;
  FrameClock& frames_;
  std::map<const Node*, Fade> fades_;
  FrameClock::ListenerId frameListener_ = 0;
};

}  // namespace krw
