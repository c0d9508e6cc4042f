#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/loop/LoopTasks.h"
#include "platform/web/WebView.h"

namespace krw {

// A message a scripted page posts through a host function, some time after it loaded.
struct ScriptedPageMessage {
  double afterSeconds = 0;
  std::vector<PageValue> arguments{};
  std::string function = "js_to_as";
};

// A load failure a scripted page reports: of the page itself, or of a part of it (url set).
struct ScriptedPageFailure {
  double afterSeconds = 0;
  int errorCode = -106;
  std::string errorText = "net::ERR_INTERNET_DISCONNECTED";
  std::string url{};  // "": the page's own address
};

// The page the view loaded: its address without the query, and the query's pairs.
struct ScriptedLoadedPage {
  std::string address;
  std::string fullAddress;
  std::map<std::string, std::string> query;

  std::string param(const std::string& key) const;
  double number(const std::string& key) const;  // 0 when absent or not a number
};

// What a scripted page does once loaded.
struct ScriptedPageBehaviour {
  // Member initialisers let a test name only what the page does.
  std::vector<ScriptedPageMessage> messages{};
  std::vector<ScriptedPageFailure> failures{};
  // The page's answer to a script the player evaluates in it: messages counted from the evaluation.
  std::function<std::vector<ScriptedPageMessage>(const std::string& script)> onScript{};
  // A page slow to come: until then the page before stays on screen, and scripts reach it.
  double commitAfterSeconds = 0;
};

using ScriptedPageScript = std::function<ScriptedPageBehaviour(const ScriptedLoadedPage&)>;

// The scripted web view (sim and headless). A test says what pages do; the view records what the player
// asked of it. Loading another page ends everything the previous page had still to do.
class ScriptedWebView : public WebView {
 public:
  explicit ScriptedWebView(EventLoop& loop) : tasks_(loop) {}

  void setHostFunction(const std::string& name, std::function<void(const HostCall&)> callback) override;
  void init(const Viewport& viewport, const WebViewSettings& settings, double scaleFactor,
            uint32_t backgroundArgb) override;
  bool initialised() const override { return initialised_; }
  void setLoadFailureListener(std::function<void(const LoadFailure&)> listener) override {
    failureListener_ = std::move(listener);
  }
  void loadUrl(const std::string& url) override;
  void loadLocalFile(const std::string& pathWithQuery, const LocalReadAccess& access) override;
  void loadHtml(const std::string& html) override;
  void evaluate(const std::string& script, std::function<void(const ScriptResult&)> onResult = nullptr) override;
  std::string pageAddress() const override { return page_.fullAddress; }
  void setVisible(bool visible) override;
  bool visible() const override { return visible_; }
  void setViewport(const Viewport& viewport) override;
  void capture(std::function<void(const std::optional<ArgbImage>&)> done) override;
  void showDeveloperTools() override;
  void dispose() override;
  bool disposed() const override { return disposed_; }

  // Scripting: pages whose address (without the query) ends with the key; the longest key wins.
  void scriptPage(const std::string& addressEnding, ScriptedPageScript script) {
    scripts_[addressEnding] = std::move(script);
  }
  void setCaptureFails(bool fails) { captureFails_ = fails; }
  // A message from the page on screen now, as if its script had called the host function.
  void post(const std::vector<PageValue>& arguments, const std::string& function = "js_to_as");

  // What the player did.
  struct Load {
    enum class Kind { Url, LocalFile, Html };
    Kind kind = Kind::Url;
    std::string address;  // the URL, the path with its query, or the HTML text
    LocalReadAccess access;
  };
  const std::vector<Load>& loads() const { return loads_; }
  const std::vector<std::string>& evaluated() const { return evaluated_; }
  int initCount() const { return initCount_; }
  const WebViewSettings& settings() const { return settings_; }
  double scaleFactor() const { return scaleFactor_; }
  uint32_t backgroundArgb() const { return background_; }
  const Viewport& viewport() const { return viewport_; }
  bool developerToolsShown() const { return devTools_; }
  // The page on screen now; empty address for an HTML text or before any load.
  const ScriptedLoadedPage& page() const { return page_; }

 private:
  bool usable() const { return initialised_ && !disposed_; }
  void open(Load load, ScriptedLoadedPage page);
  void commit(ScriptedLoadedPage page, ScriptedPageBehaviour behaviour);
  const ScriptedPageScript* scriptFor(const std::string& address) const;
  void deliver(const std::string& function, const std::vector<PageValue>& arguments);
  void schedule(const std::vector<ScriptedPageMessage>& messages);
  void schedule(const std::vector<ScriptedPageFailure>& failures);

  LoopTasks tasks_;
  std::map<std::string, std::function<void(const HostCall&)>> hostFunctions_;
  std::function<void(const LoadFailure&)> failureListener_;
  std::map<std::string, ScriptedPageScript> scripts_;
  ScriptedLoadedPage page_;
  ScriptedPageBehaviour behaviour_;
  int pageEpoch_ = 0;  // what an earlier page still had to do is dropped
  int loadEpoch_ = 0;  // a slow page that another load overtook never comes
  std::vector<Load> loads_;
  std::vector<std::string> evaluated_;
  WebViewSettings settings_;
  double scaleFactor_ = 1;
  uint32_t background_ = 0;
  Viewport viewport_;
  int initCount_ = 0;
  bool initialised_ = false;
  bool visible_ = false;
  bool devTools_ = false;
  bool captureFails_ = false;
  bool disposed_ = false;
};

}  // namespace krw
