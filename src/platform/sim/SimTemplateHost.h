#pragma once
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/sim/SimTasks.h"
#include "platform/template/TemplateHost.h"

namespace krw {

// What a simulated template file holds: the names of its root's children and its functions
// with the names each returns.
struct SimTemplate {
  std::vector<std::string> children;
  std::map<std::string, std::vector<std::string>> functions;
};

// The movie-template host of the sim backend: templates are scripted by path, and every call on them
// is recorded in calls(): "load <path> <layer>", "setText <object> <text>", "setOpacity <object> <v>",
// "setVisible <object> on|off", "loadPicture <clip> <path>", "call <name>", "unload".
class SimTemplateHost : public TemplateHost {
 public:
  explicit SimTemplateHost(EventLoop& loop) : tasks_(loop) {}

  void load(const std::string& path, const TemplateLoadOptions& options,
            std::function<void(std::unique_ptr<TemplateInstance>)> done) override;

  void scriptTemplate(const std::string& path, SimTemplate content) { templates_[path] = std::move(content); }
  void failLoading(const std::string& path) { failing_.insert(path); }
  const std::vector<std::string>& calls() const { return *calls_; }

 private:
  SimTasks tasks_;
  std::map<std::string, SimTemplate> templates_;
  std::set<std::string> failing_;
  std::shared_ptr<std::vector<std::string>> calls_ = std::make_shared<std::vector<std::string>>();
};

}  // namespace krw
