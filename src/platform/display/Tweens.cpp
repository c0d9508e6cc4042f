/*
 * Runs linear alpha fades, held in a map keyed by node address. A frame listener interpolates the
 * alpha of each running fade, while a one-shot timer at the end time calls finish, which sets the
 * exact end value and runs the completion. The listener is registered only while the map holds a
 * fade, so whatever adds or erases an entry calls updateFrameListener afterwards.
 */
#include "platform/display/Tweens.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace krw {

Tweens::~Tweens() {
  for (auto& [key, fade] : fades_) loop_.cancel(fade.endTimer);
  if (frameListener_) frames_.unlisten(frameListener_);
}

void Tweens::applyEnd(Node& node, double to) {
  node.setAlpha(to);
  if (node.alpha() <= 0) node.setVisible(false);
}

void Tweens::fadeTo(const NodePtr& node, double alpha, double seconds, Task onComplete) {
  if (!node) return;
  kill(*node);
  alpha = std::isnan(alpha) ? 0.0 : std::clamp(alpha, 0.0, 1.0);
  if (alpha > 0) node->setVisible(true);
  if (!std::isfinite(seconds) || seconds <= 0) {
    applyEnd(*node, alpha);
    if (onComplete) onComplete();
    return;
  }
  const Node* key = node.get();
  Fade fade{node, node->alpha(), alpha, loop_.nowUs(), 0, std::move(onComplete)};
  // At least 1 us, so onFrame never divides by a zero span; 0.25 s gives 250000.
  fade.endUs = fade.startUs + std::max<int64_t>(1, std::llround(seconds * 1e6));
  fade.endTimer = loop_.at(fade.endUs, [this, key] { finish(key); });
  fades_.insert_or_assign(key, std::move(fade));
  updateFrameListener();
}

void Tweens::kill(const Node& node) {
  auto it = fades_.find(&node);
  if (it == fades_.end()) return;
  loop_.cancel(it->second.endTimer);
  fades_.erase(it);
  updateFrameListener();
}

bool Tweens::isFading(const Node& node) const {
  auto it = fades_.find(&node);
  // A new node may sit at a dead one's address, so the entry counts only if its weak pointer still
  // leads here.
  return it != fades_.end() && it->second.node.lock().get() == &node;
}

void Tweens::onFrame() {
  const int64_t now = loop_.nowUs();
  // Erasing within the loop would invalidate its iterator, so dead nodes are collected first.
  std::vector<const Node*> gone;
  for (auto& [key, fade] : fades_) {
    NodePtr node = fade.node.lock();
    if (!node) {
      gone.push_back(key);
      continue;
    }
    const double t =
        std::clamp(static_cast<double>(now - fade.startUs) / static_cast<double>(fade.endUs - fade.startUs), 0.0, 1.0);
    node->setAlpha(fade.from + (fade.to - fade.from) * t);
  }
  for (const Node* key : gone) {
    loop_.cancel(fades_[key].endTimer);
    fades_.erase(key);
  }
  updateFrameListener();
}

void Tweens::finish(const Node* key) {
  auto it = fades_.find(key);
  if (it == fades_.end()) return;
  // Taken out of the map before the completion runs, so a fadeTo made there adds its own entry
  // undisturbed.
  Fade fade = std::move(it->second);
  fades_.erase(it);
  updateFrameListener();
  NodePtr node = fade.node.lock();
  if (!node) return;
  applyEnd(*node, fade.to);
  if (fade.onComplete) fade.onComplete();  // last: it may start the next fade
}

void Tweens::updateFrameListener() {
  if (fades_.empty() && frameListener_) {
    frames_.unlisten(std::exchange(frameListener_, 0));
  } else if (!fades_.empty() && !frameListener_) {
    frameListener_ = frames_.listen([this] { onFrame(); });
  }
}

}  // namespace krw
