// Resource locators of playlists and settings: a plain URL or a JSON object naming a host group.
#include <nlohmann/json.hpp>

#include "FuzzInput.h"
#include "shell/HostGroups.h"
#include "shell/ResourceUrls.h"

using namespace krw;

namespace {
struct Table {
  Table() { groups.buildBuiltIn("1_0"); }
  HostGroups groups{ShellContext{}};
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Table table;
  ResourceUrls urls(table.groups, ShellContext{});
  const std::string text = fuzz::text(data, size);
  const std::string url = urls.getURL(text);
  // A URL composed from an object locator never carries a control character or white space
  // into a request line, whatever its members hold (a plain URL is used as it stands).
  if (nlohmann::json::parse(text, nullptr, false).is_object())
    for (unsigned char c : url) fuzz::require(c > 0x20 && c != 0x7f);
  (void)urls.updateURLStatus(text, false);
  (void)urls.getURL(text);
  return 0;
}
