#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/template/TemplateHost.h"

namespace krw {

// The second-set form of a first-set object's name: its first "_1" becomes "_2", or "_2" is
// appended when it holds none ("news_1" -> "news_2", "logo" -> "logo_2", "a_1_b_1" -> "a_2_b_1").
std::string secondSetName(const std::string& name);

// The offset of a picture's box from the origin of its clip, by the element's alignment text:
// "left" -1, "left_center" -1/2, "center" 0, "right_center" +1/2, "right" +1 times the width
// ("top" ... "bottom" likewise for the height). An absent or unknown text gives 0.
double horizontalOffset(const std::string& h_align, double width);
double verticalOffset(const std::string& v_align, double height);

// A loaded movie template seen through what it offers the player: children of its root found by
// name, functions that are all optional, and its release. The template is untrusted content; the
// player takes from it only objects by name and lists of texts.
class TemplateContract {
 public:
  explicit TemplateContract(std::unique_ptr<TemplateInstance> instance) : instance_(std::move(instance)) {}
  ~TemplateContract() { release(); }
  TemplateContract(const TemplateContract&) = delete;
  TemplateContract& operator=(const TemplateContract&) = delete;

  TemplateInstance& instance() { return *instance_; }
  // The named child of the root; 0 when the template lacks it or is released.
  TemplateObject find(const std::string& name) const;
  // What the named function returns; nothing when the template does not offer it.
  std::vector<std::string> names(const std::string& function);
  // What leaves the screen when the next sub-item comes in: the objects that `get_staticos`
  // names, in the set on screen, each followed by its "_mask" companion, then the top picture of
  // every clip that `get_resources` names. Names of nothing are passed over.
  std::vector<TemplateObject> leaving(bool firstSetOnScreen);
  // Calls the template's own `dispose` when it offers one, then unloads it; only the first time.
  void release();
  bool released() const { return released_; }

 private:
  void addIfPresent(std::vector<TemplateObject>& out, const std::string& name) const;

  std::unique_ptr<TemplateInstance> instance_;
  bool released_ = false;
};

}  // namespace krw
