#pragma once
#include <set>
#include <string>

#include "platform/loop/CallbackScope.h"
#include "platform/web/WebView.h"

namespace krw {

// One owner's use of the shared web view: its host functions, load-failure listener, script results
// and captures reach it only while it lives, and when it goes it takes its host functions and
// the listener back (it is their one user). Everything else is the shared view's.
class OwnedWebView final : public WebView {
 public:
  explicit OwnedWebView(WebView& view) : view_(view) {}
  ~OwnedWebView() override;
  OwnedWebView(const OwnedWebView&) = delete;
  OwnedWebView& operator=(const OwnedWebView&) = delete;

  void setHostFunction(const std::string& name, std::function<void(const HostCall&)> callback) override;
  void init(const Viewport& viewport, const WebViewSettings& settings, double scaleFactor,
            uint32_t backgroundArgb) override {
    view_.init(viewport, settings, scaleFactor, backgroundArgb);
  }
  bool initialised() const override { return view_.initialised(); }
  void setLoadFailureListener(std::function<void(const LoadFailure&)> listener) override;

  void loadUrl(const std::string& url) override { view_.loadUrl(url); }
  void loadLocalFile(const std::string& pathWithQuery, const LocalReadAccess& access) override {
    view_.loadLocalFile(pathWithQuery, access);
  }
  void loadHtml(const std::string& html) override { view_.loadHtml(html); }
  void evaluate(const std::string& script, std::function<void(const ScriptResult&)> onResult = nullptr) override {
    view_.evaluate(script, scope_.wrap(std::move(onResult)));
  }
  std::string pageAddress() const override { return view_.pageAddress(); }

  void setVisible(bool visible) override { view_.setVisible(visible); }
  bool visible() const override { return view_.visible(); }
  void setViewport(const Viewport& viewport) override { view_.setViewport(viewport); }
  void capture(std::function<void(const std::optional<ArgbImage>&)> done) override {
    view_.capture(scope_.wrap(std::move(done)));
  }
  void showDeveloperTools() override { view_.showDeveloperTools(); }
  void dispose() override { view_.dispose(); }
  bool disposed() const override { return view_.disposed(); }

 private:
  WebView& view_;
  CallbackScope scope_;
  std::set<std::string> hostFunctions_;
};

}  // namespace krw
