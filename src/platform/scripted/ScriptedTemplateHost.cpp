/*
 * Plays a movie-template host by keeping object numbers, names and opacities, without drawing
 * anything. Loading looks up the scripted content by path and hands an instance to the callback in
 * a later loop task. The instance answers queries from that content and writes its calls as text
 * into the script it shares with the host, so one list holds the lines of both in call order.
 */
#include "platform/scripted/ScriptedTemplateHost.h"

#include "platform/scripted/ScriptedMediaFiles.h"

namespace krw {
namespace {

// Objects are numbered from 1: the root's children first, then the root itself, then every
// picture added.
class ScriptedTemplateInstance : public TemplateInstance {
 public:
  ScriptedTemplateInstance(EventLoop& loop, ScriptedTemplate content,
                           std::shared_ptr<ScriptedTemplateHost::Script> script)
      : tasks_(loop), content_(std::move(content)), script_(std::move(script)) {
    // The order fixes the numbers that child() works out from the list position: children a and b
    // become 1 and 2, and the root becomes 3.
    for (const auto& name : content_.children) add(name);
    root_ = add("root");
  }

  TemplateObject root() const override { return unloaded_ ? 0 : root_; }

  // Among children with the same name the first is found. Pictures are not searched; their numbers
  // come from loadPicture() or topChild().
  TemplateObject child(const std::string& name) const override {
    if (unloaded_) return 0;
    for (size_t i = 0; i < content_.children.size(); ++i)
      if (content_.children[i] == name) return static_cast<TemplateObject>(i + 1);
    return 0;
  }
  // Pictures are kept in the order they were added, so the last one is on top.
  TemplateObject topChild(TemplateObject clip) const override {
    auto it = clipChildren_.find(clip);
    return unloaded_ || it == clipChildren_.end() || it->second.empty() ? 0 : it->second.back();
  }
  void setText(TemplateObject field, const std::string& text) override {
    if (known(field)) log("setText " + names_[field] + " " + text);
  }
  void setOpacity(TemplateObject object, double opacity) override {
    if (!known(object)) return;
    opacity_[object] = opacity;
    log("setOpacity " + names_[object] + " " + scriptedNumber(opacity));
  }
  // An object whose opacity was never set counts as opaque. The number is not checked here, so
  // values set before an unload can still be read.
  double opacity(TemplateObject object) const override {
    auto it = opacity_.find(object);
    return it == opacity_.end() ? 1 : it->second;
  }
  void setVisible(TemplateObject object, bool visible) override {
    if (known(object)) log("setVisible " + names_[object] + (visible ? " on" : " off"));
  }
  // Opacity does not move in steps: it keeps its old value until the seconds are over, then jumps
  // to the target. The log line is written at the start.
  void fade(const std::vector<TemplateObject>& objects, double opacity, double seconds,
            std::function<void()> done) override {
    std::string line = "fade";
    for (TemplateObject o : objects)
      if (known(o)) line += " " + names_[o];
    log(line + " to " + scriptedNumber(opacity));
    // known() is asked again at the end, since the template may have been unloaded meanwhile. The
    // opacities then stay as they were, but done is still called.
    tasks_.after(seconds, [this, objects, opacity, done = std::move(done)] {
      for (TemplateObject o : objects)
        if (known(o)) opacity_[o] = opacity;
      if (done) done();
    });
  }
  // The picture gets its number, name and opacity before this returns, so topChild() finds it
  // before done runs. A failing path uses up no number, and done gets 0.
  void loadPicture(TemplateObject clip, const std::string& path, const PictureBox& box, bool startOpaque,
                   std::function<void(TemplateObject)> done) override {
    if (!known(clip)) return;
    log("loadPicture " + names_[clip] + " " + path + " at " + scriptedNumber(box.x) + "," + scriptedNumber(box.y) +
        " " + scriptedNumber(box.width) + "x" + scriptedNumber(box.height));
    // A picture that fails never joins its clip.
    TemplateObject picture = 0;
    if (!script_->failingPictures.count(path)) {
      // Later log lines show this name: p.png in clip a appears as a/p.png.
      picture = add(names_[clip] + "/" + path);
      clipChildren_[clip].push_back(picture);
      opacity_[picture] = startOpaque ? 1 : 0;
    }
    tasks_.after(0, [picture, done = std::move(done)] {
      if (done) done(picture);
    });
  }
  bool hasFunction(const std::string& name) const override { return !unloaded_ && content_.functions.count(name); }
  // An empty list means an unknown function or one scripted to return nothing; only the second is
  // logged.
  std::vector<std::string> call(const std::string& name) override {
    if (!hasFunction(name)) return {};
    log("call " + name);
    return content_.functions.at(name);
  }
  // Nothing is erased: the flag alone makes root() and child() give 0 and known() fail. A second
  // call adds no line to the log.
  void unload() override {
    if (unloaded_) return;
    unloaded_ = true;
    log("unload");
  }

 private:
  TemplateObject add(const std::string& name) {
    names_.push_back(name);
    return static_cast<TemplateObject>(names_.size() - 1);
  }
  // Valid numbers run from 1 to names_.size() - 1. Code that indexes names_ with a caller's number
  // relies on this check.
  bool known(TemplateObject o) const { return !unloaded_ && o > 0 && static_cast<size_t>(o) < names_.size(); }
  void log(const std::string& call) { script_->calls.push_back(call); }

  LoopTasks tasks_;
  ScriptedTemplate content_;
  // Shared ownership keeps the log valid for an instance that outlives the host.
  std::shared_ptr<ScriptedTemplateHost::Script> script_;
  TemplateObject root_ = 0;
  std::vector<std::string> names_{""};  // index 0: none
  std::map<TemplateObject, std::vector<TemplateObject>> clipChildren_;
  std::map<TemplateObject, double> opacity_;
  bool unloaded_ = false;
};

}  // namespace

void ScriptedTemplateHost::load(const std::string& path, const TemplateLoadOptions& options,
                                std::function<void(std::unique_ptr<TemplateInstance>)> done) {
  script_->calls.push_back("load " + path + " " + options.layer);
  std::unique_ptr<TemplateInstance> instance;
  // A failing path leaves the instance null, and done receives that. A path nobody scripted still
  // loads, as an empty template whose root is object 1.
  if (!script_->failing.count(path)) {
    auto it = script_->templates.find(path);
    instance = std::make_unique<ScriptedTemplateInstance>(
        tasks_.loop(), it == script_->templates.end() ? ScriptedTemplate{} : it->second, script_);
  }
  // Tasks are copyable: the instance travels in a shared holder.
  auto holder = std::make_shared<std::unique_ptr<TemplateInstance>>(std::move(instance));
  tasks_.after(0, [holder, done = std::move(done)] {
    if (done) done(std::move(*holder));
  });
}

}  // namespace krw
