#pragma once
#include <map>
#include <string>
#include <utility>

namespace krw {

class Shell;

// Page messages the bridge does not act on. The first of each page and kind is traced at once;
// the rest are only counted, and their number is traced when the page has gone, so that no page
// can fill the trace however much it sends.
class RefusedPageMessages {
 public:
  explicit RefusedPageMessages(Shell& shell) : shell_(shell) {}

  void refuse(const std::string& pageAddress, const std::string& kind, const std::string& why);
  // The view shows another page now: the counts so far are traced and forgotten.
  void pageChanged();

 private:
  Shell& shell_;
  std::map<std::pair<std::string, std::string>, int> counts_;  // page and kind: messages refused
};

}  // namespace krw
