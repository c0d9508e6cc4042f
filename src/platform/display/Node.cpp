/*
 * Keeps the links of the display tree and reports changes to its root. Parents own their children
 * through shared pointers, while a child holds a plain pointer back, so whatever drops a child
 * also clears that pointer. Setters store the new value before markChanged climbs to the root and
 * calls the hook there; an equal value reports nothing.
 */
#include "platform/display/Node.h"

#include <algorithm>
#include <cmath>

namespace krw {

void Node::markChanged() const {
  const Node* top = this;
  while (top->parent_) top = top->parent_;
  if (top->changeHook_) top->changeHook_();
}

void Node::setAlpha(double alpha) {
  // NaN is caught first because clamp would let it through.
  alpha = std::isnan(alpha) ? 0.0 : std::clamp(alpha, 0.0, 1.0);
  if (alpha == alpha_) return;
  alpha_ = alpha;
  markChanged();
}

void Node::setVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  markChanged();
}

void Node::setPosition(double x, double y) {
  if (!std::isfinite(x) || !std::isfinite(y) || (x == x_ && y == y_)) return;
  x_ = x;
  y_ = y;
  markChanged();
}

void Node::setSize(double width, double height) {
  // Unlike setPosition, which ignores a non-finite value, this turns it into 0.
  const auto size = [](double v) { return std::isfinite(v) ? std::max(0.0, v) : 0.0; };
  width = size(width);
  height = size(height);
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  markChanged();
}

void Node::removeFromParent() {
  if (!parent_) return;
  // Find our owning pointer in the parent; it keeps us alive until the removal is done.
  for (const NodePtr& child : parent_->children()) {
    if (child.get() == this) {
      NodePtr keep = child;
      parent_->removeChild(keep);
      return;
    }
  }
}

ContainerNode::~ContainerNode() {
  // A child held elsewhere outlives the container and must not point back to it.
  for (const NodePtr& child : children_) child->parent_ = nullptr;
}

bool ContainerNode::addChild(const NodePtr& child) {
  if (!child) return false;
  for (const Node* n = this; n; n = n->parent()) {
    if (n == child.get()) return false;  // would make a cycle
  }
  // The reference may lie in the old parent's list, which the removal changes; the copy keeps the
  // child alive. Adding a present child again moves it to the top.
  NodePtr keep = child;
  keep->removeFromParent();
  children_.push_back(keep);
  keep->parent_ = this;
  markChanged();
  return true;
}

bool ContainerNode::removeChild(const NodePtr& child) {
  auto it = std::find(children_.begin(), children_.end(), child);
  if (it == children_.end()) return false;
  NodePtr keep = *it;
  children_.erase(it);
  keep->parent_ = nullptr;
  markChanged();
  return true;
}

void ContainerNode::removeAllChildren() {
  if (children_.empty()) return;
  // The list is emptied and every link cleared before the hook can run.
  auto old = std::move(children_);
  children_.clear();
  for (const NodePtr& child : old) child->parent_ = nullptr;
  markChanged();
}

NodePtr ContainerNode::childByName(const std::string& name) const {
  for (const NodePtr& child : children_) {
    if (child->name() == name) return child;
  }
  return nullptr;
}

}  // namespace krw
