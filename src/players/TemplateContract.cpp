/*
 * Reads a loaded template through its named children and optional functions, and works out names
 * and offsets for its elements. Lookups and calls first check that the template is not released,
 * so afterwards they yield 0 or an empty list without reaching the instance.
 */
#include "players/TemplateContract.h"

#include <map>

namespace krw {

std::string secondSetName(const std::string& name) {
  const auto first = name.find("_1");
  if (first == std::string::npos) return name + "_2";
  // Just the two characters found are replaced, so "news_12" becomes "news_22".
  return name.substr(0, first) + "_2" + name.substr(first + 2);
}

namespace {
double alignedOffset(const std::map<std::string, double>& factors, const std::string& align, double size) {
  const auto it = factors.find(align);
  return it == factors.end() ? 0 : it->second * size;
}
}  // namespace

double horizontalOffset(const std::string& h_align, double width) {
  static const std::map<std::string, double> factors{
      {"left", -1}, {"left_center", -0.5}, {"center", 0}, {"right_center", 0.5}, {"right", 1}};
  return alignedOffset(factors, h_align, width);
}

double verticalOffset(const std::string& v_align, double height) {
  static const std::map<std::string, double> factors{
      {"top", -1}, {"top_center", -0.5}, {"center", 0}, {"bottom_center", 0.5}, {"bottom", 1}};
  return alignedOffset(factors, v_align, height);
}

TemplateObject TemplateContract::find(const std::string& name) const { return released_ ? 0 : instance_->child(name); }

std::vector<std::string> TemplateContract::names(const std::string& function) {
  // Asked first because a template may lack the function; that gives an empty list.
  if (released_ || !instance_->hasFunction(function)) return {};
  return instance_->call(function);
}

void TemplateContract::addIfPresent(std::vector<TemplateObject>& out, const std::string& name) const {
  if (const TemplateObject object = find(name)) out.push_back(object);
}

std::vector<TemplateObject> TemplateContract::leaving(bool firstSetOnScreen) {
  std::vector<TemplateObject> out;
  for (const auto& name : names("get_staticos")) {
    const std::string onScreen = firstSetOnScreen ? name : secondSetName(name);
    addIfPresent(out, onScreen);
    // The mask's name builds on the set's name: "logo" in the second set gives "logo_2", then
    // "logo_2_mask".
    addIfPresent(out, onScreen + "_mask");
  }
  for (const auto& name : names("get_resources")) {
    const TemplateObject clip = find(name);
    // A missing clip, or one with no top child, adds nothing.
    if (const TemplateObject top = clip ? instance_->topChild(clip) : 0) out.push_back(top);
  }
  return out;
}

void TemplateContract::release() {
  if (released_ || !instance_) return;
  // The template's own cleanup has to run while it is still loaded, hence before unload.
  if (instance_->hasFunction("dispose")) instance_->call("dispose");
  instance_->unload();
  released_ = true;
}

}  // namespace krw
