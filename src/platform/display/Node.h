#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

typedef struct _cairo cairo_t;

namespace krw {

class ContainerNode;
class Node;
using NodePtr = std::shared_ptr<Node>;

// One object of the display tree. Position is relative to the parent; alpha (0 to 1) and
// visibility multiply down the tree. Every change that alters the picture is reported to the
// owner of the tree's root (see setChangeHook), so a window redraws only when needed.
class Node {
 public:
  virtual ~Node() = default;
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }

  double alpha() const { return alpha_; }
  void setAlpha(double alpha);  // clamped to 0..1
  bool visible() const { return visible_; }
  void setVisible(bool visible);

  double x() const { return x_; }
  double y() const { return y_; }
  void setX(double x) { setPosition(x, y_); }
  void setY(double y) { setPosition(x_, y); }
  void setPosition(double x, double y);

  // The size the node is drawn at.
  double width() const { return width_; }
  double height() const { return height_; }

  ContainerNode* parent() const { return parent_; }
  void removeFromParent();

  // Called on every visible change anywhere below this node while it is a tree's root.
  void setChangeHook(std::function<void()> hook) { changeHook_ = std::move(hook); }

  // Draws the node's own content at the origin; the renderer has applied position and alpha.
  virtual void paint(cairo_t* cr, double alpha) const = 0;

 protected:
  Node() = default;
  // Only for the kinds whose size can be chosen (each re-exports it); a text measures itself.
  void setSize(double width, double height);
  void markChanged() const;

 private:
  friend class ContainerNode;
  std::string name_;
  double alpha_ = 1;
  bool visible_ = true;
  double x_ = 0;
  double y_ = 0;
  double width_ = 0;
  double height_ = 0;
  ContainerNode* parent_ = nullptr;
  std::function<void()> changeHook_;
};

// Holds other nodes, drawn in order (the last one on top). Its size is only what its owner
// sets; it does not clip.
class ContainerNode : public Node {
 public:
  ContainerNode() = default;
  explicit ContainerNode(std::string name) { setName(std::move(name)); }
  ~ContainerNode() override;

  using Node::setSize;

  // Appends on top, taking the child from its old parent. Refuses null, itself and its ancestors.
  bool addChild(const NodePtr& child);
  bool removeChild(const NodePtr& child);
  void removeAllChildren();
  // The first direct child of that name, or null.
  NodePtr childByName(const std::string& name) const;
  const std::vector<NodePtr>& children() const { return children_; }

  void paint(cairo_t*, double) const override {}

 private:
  std::vector<NodePtr> children_;
};

}  // namespace krw
