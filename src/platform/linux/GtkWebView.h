#pragma once
#include <memory>

#include "platform/web/WebView.h"

namespace Gtk {
class Overlay;
}  // namespace Gtk

namespace krw {

class EventLoop;

// The web view on WebKitGTK: one WebKitWebView in the window's layer stack, above the drawn
// stage. Local pages are served through a URI scheme of our own that opens only what their
// LocalReadAccess allows. Page messages, script results and load failures reach the core as
// tasks on its loop.
class GtkWebView : public WebView {
 public:
  explicit GtkWebView(EventLoop& loop);
  ~GtkWebView() override;
  GtkWebView(const GtkWebView&) = delete;
  GtkWebView& operator=(const GtkWebView&) = delete;

  // The layer stack the view goes into at init; set before the view is initialised.
  void setLayers(Gtk::Overlay& layers);

  void setHostFunction(const std::string& name, std::function<void(const HostCall&)> callback) override;
  void init(const Viewport& viewport, const WebViewSettings& settings, double scaleFactor,
            uint32_t backgroundArgb) override;
  bool initialised() const override;
  void setLoadFailureListener(std::function<void(const LoadFailure&)> listener) override;
  void loadUrl(const std::string& url) override;
  void loadLocalFile(const std::string& pathWithQuery, const LocalReadAccess& access) override;
  void loadHtml(const std::string& html) override;
  void evaluate(const std::string& script, std::function<void(const ScriptResult&)> onResult = nullptr) override;
  std::string pageAddress() const override;
  void setVisible(bool visible) override;
  bool visible() const override;
  void setViewport(const Viewport& viewport) override;
  void capture(std::function<void(const std::optional<ArgbImage>&)> done) override;
  void showDeveloperTools() override;
  void dispose() override;
  bool disposed() const override;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// How a failure of WebKitGTK becomes the code the player's load-failure rules test: no network
// or no such host -106, a TLS or certificate failure -159, an HTTP error status of the page 500,
// anything else -1. A load cancelled by the next load is no failure: none.
std::optional<int> webFailureCode(unsigned domainQuark, int code);

}  // namespace krw
