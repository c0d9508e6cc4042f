#pragma once
#include <map>
#include <string>
#include <vector>

#include "shell/ShellContext.h"

namespace krw {

// Every text the player shows to people, in Portuguese, English, Spanish, French, Indonesian and
// Italian. The language follows the device at every lookup; there is no fallback between languages.
class MessageTable {
 public:
  explicit MessageTable(ShellContext ctx);

  // Language code ("pt", "en", "es", "fr", "id", "it") to message key to text.
  std::map<std::string, std::map<std::string, std::string>> texts;

  // The 42 message keys in table order.
  static const std::vector<std::string>& messageKeys();

  // The language for a device language and the first of its preferred languages ("" when none).
  static std::string chooseLanguage(const std::string& deviceLanguage, const std::string& firstPreferred);

  // The text of key in the device's language; "" when that language holds none.
  std::string get_Locale_String(const std::string& key) const;

 private:
  ShellContext ctx_;
};

}  // namespace krw
