#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/media/NativeView.h"
#include "platform/web/LocalReadAccess.h"

namespace krw {

struct WebViewSettings {
  bool downloadsEnabled = false;
  bool pageCacheEnabled = false;
  std::string engineCacheFolder;
  std::map<std::string, std::string> engineSwitches;  // engine command-line switches, key to value
  bool contextMenuEnabled = false;
  bool mediaPlaybackRequiresUserGesture = false;
  bool scriptsMayOpenWindows = false;
  bool scrollBarsVisible = false;
};

// One argument a page passes to a host function.
using PageValue = std::variant<std::monostate, bool, double, std::string>;

// A page called a host function: its argument array, the function's name and the callback's name,
// and the page the view was showing: the address the player loaded it with (the path and query of a
// local page), or the page's own address once it has navigated elsewhere by itself. A call the
// view would not take (from a frame inside the page, too long, nested too deep) comes with no
// arguments and why it was refused, so that the player can say so.
struct HostCall {
  std::vector<PageValue> arguments;
  std::string functionName;
  std::string callbackName;
  std::string pageAddress;
  std::string refusal{};
};

struct ScriptResult {
  bool error = false;
  std::string result;
  std::string message;
  bool success = true;
};

struct LoadFailure {
  std::string url;
  int errorCode = 0;
  std::string errorText;
};

// The one shared embedded web view, drawn above the application's display.
// Results and events arrive as tasks on the event loop. Every call after dispose() does nothing.
class WebView {
 public:
  virtual ~WebView() = default;

  // Registered before init; pages call it by name.
  virtual void setHostFunction(const std::string& name, std::function<void(const HostCall&)> callback) = 0;
  virtual void init(const Viewport& viewport, const WebViewSettings& settings, double scaleFactor,
                    uint32_t backgroundArgb) = 0;
  virtual bool initialised() const = 0;
  virtual void setLoadFailureListener(std::function<void(const LoadFailure&)> listener) = 0;

  virtual void loadUrl(const std::string& url) = 0;
  // A local page (a path below access.root), optionally followed by "?" and a query; the page and
  // everything it fetches may read only what access allows.
  virtual void loadLocalFile(const std::string& pathWithQuery, const LocalReadAccess& access) = 0;
  virtual void loadHtml(const std::string& html) = 0;
  virtual void evaluate(const std::string& script, std::function<void(const ScriptResult&)> onResult = nullptr) = 0;

  // The address the main frame's document on screen is known by, as in HostCall: what a script
  // evaluated now reaches. Empty for an HTML text or before any page.
  virtual std::string pageAddress() const = 0;

  virtual void setVisible(bool visible) = 0;
  virtual bool visible() const = 0;
  virtual void setViewport(const Viewport& viewport) = 0;
  // A picture of the page as shown; nullopt when it could not be taken.
  virtual void capture(std::function<void(const std::optional<ArgbImage>&)> done) = 0;
  virtual void showDeveloperTools() = 0;
  virtual void dispose() = 0;
  virtual bool disposed() const = 0;
};

}  // namespace krw
