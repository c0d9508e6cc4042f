#pragma once
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/loop/LoopTasks.h"
#include "platform/template/TemplateHost.h"

namespace krw {

// What a scripted template file holds: the names of its root's children and its functions
// with the names each returns.
struct ScriptedTemplate {
  std::vector<std::string> children;
  std::map<std::string, std::vector<std::string>> functions;
};

// The scripted movie-template host (sim and headless): templates and failing files are scripted by path,
// and every call on them is recorded in calls(): "load <path> <layer>", "setText <object> <text>",
// "setOpacity <object> <v>", "setVisible <object> on|off", "fade <objects...> to <v>",
// "loadPicture <clip> <path> at <x>,<y> <w>x<h>", "call <name>", "unload". The root is "root".
class ScriptedTemplateHost : public TemplateHost {
 public:
  explicit ScriptedTemplateHost(EventLoop& loop) : tasks_(loop) {}

  void load(const std::string& path, const TemplateLoadOptions& options,
            std::function<void(std::unique_ptr<TemplateInstance>)> done) override;

  void scriptTemplate(const std::string& path, ScriptedTemplate content) {
    script_->templates[path] = std::move(content);
  }
  void failLoading(const std::string& path) { script_->failing.insert(path); }
  void failPicture(const std::string& path) { script_->failingPictures.insert(path); }
  const std::vector<std::string>& calls() const { return script_->calls; }
  void clearCalls() { script_->calls.clear(); }

  // What the host and its loaded templates share.
  struct Script {
    std::map<std::string, ScriptedTemplate> templates;
    std::set<std::string> failing;
    std::set<std::string> failingPictures;
    std::vector<std::string> calls;
  };

 private:
  LoopTasks tasks_;
  std::shared_ptr<Script> script_ = std::make_shared<Script>();
};

}  // namespace krw
