/*
 * Acts as a web view without rendering: loads are recorded, a test's script chosen by address says
 * what the page does, and its messages and failures become timed loop tasks. A load goes through
 * open(), which asks the script at once, and then commit(), which makes the page current
 * immediately or after the scripted delay. Two counters drop stale work: one for slow pages that
 * were overtaken, one for what a replaced page still had to do. Loads, evaluations and posted
 * messages are ignored before init() and after dispose().
 */
#include "platform/scripted/ScriptedWebView.h"

#include <cstdlib>

namespace krw {
namespace {

// "page.html?a=1&b=2" -> address and pairs. A second "?" (an address that had a query of its own)
// separates pairs like "&".
ScriptedLoadedPage parseAddress(const std::string& full) {
  ScriptedLoadedPage page;
  page.fullAddress = full;
  const size_t q = full.find('?');
  page.address = full.substr(0, q);
  if (q == std::string::npos) return page;
  std::string rest = full.substr(q + 1);
  size_t start = 0;
  // For a=1?b=2 the rounds start at 0 and 4, and start = 8 ends the loop. A text ending in a
  // separator gets one more round at its very end, where substr still accepts the position and the
  // empty pair is skipped.
  while (start <= rest.size()) {
    size_t end = rest.find_first_of("&?", start);
    if (end == std::string::npos) end = rest.size();
    const std::string pair = rest.substr(start, end - start);
    const size_t eq = pair.find('=');
    // A repeated key keeps its last value. Only the first = splits, so a=b=c gives a the value
    // b=c. Text is stored as written, with no percent decoding.
    if (!pair.empty()) page.query[pair.substr(0, eq)] = eq == std::string::npos ? "" : pair.substr(eq + 1);
    start = end + 1;
  }
  return page;
}

}  // namespace

std::string ScriptedLoadedPage::param(const std::string& key) const {
  auto it = query.find(key);
  return it == query.end() ? "" : it->second;
}

double ScriptedLoadedPage::number(const std::string& key) const {
  const std::string text = param(key);
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // The whole text must be a number: 12 gives 12, but 12px leaves end on the p and gives 0.
  return text.empty() || *end != '\0' ? 0 : v;
}

void ScriptedWebView::setHostFunction(const std::string& name, std::function<void(const HostCall&)> callback) {
  if (!disposed_) hostFunctions_[name] = std::move(callback);
}

// A repeated call replaces the settings and raises the count, but leaves the page and its waiting
// tasks alone.
void ScriptedWebView::init(const Viewport& viewport, const WebViewSettings& settings, double scaleFactor,
                           uint32_t backgroundArgb) {
  if (disposed_) return;
  ++initCount_;
  initialised_ = true;
  viewport_ = viewport;
  settings_ = settings;
  scaleFactor_ = scaleFactor;
  background_ = backgroundArgb;
}

const ScriptedPageScript* ScriptedWebView::scriptFor(const std::string& address) const {
  const ScriptedPageScript* best = nullptr;
  size_t bestLength = 0;
  for (const auto& [key, script] : scripts_) {
    const bool ends =
        address.size() >= key.size() && address.compare(address.size() - key.size(), key.size(), key) == 0;
    // With keys index.html and a/index.html, the address x/a/index.html takes the second.
    // Different keys of equal length cannot both end one address, so there are no ties. Testing
    // best lets an empty key, of length 0, serve as a fallback.
    if (ends && (!best || key.size() > bestLength)) {
      best = &script;
      bestLength = key.size();
    }
  }
  return best;
}

void ScriptedWebView::open(Load load, ScriptedLoadedPage page) {
  if (!usable()) return;
  loads_.push_back(std::move(load));
  // Raised for each accepted load, even one that commits at once, so a slow page still waiting is
  // dropped.
  ++loadEpoch_;
  // HTML text comes with an empty address, so it gets no script and commits at once with default
  // behaviour.
  const ScriptedPageScript* script = page.address.empty() ? nullptr : scriptFor(page.address);
  ScriptedPageBehaviour behaviour = script ? (*script)(page) : ScriptedPageBehaviour{};
  // Without a delay the commit happens inside the load call, so pageAddress() already gives the
  // new page when that returns.
  if (behaviour.commitAfterSeconds <= 0) return commit(std::move(page), std::move(behaviour));
  tasks_.after(behaviour.commitAfterSeconds, [this, page = std::move(page), behaviour, epoch = loadEpoch_]() mutable {
    if (epoch == loadEpoch_ && usable()) commit(std::move(page), std::move(behaviour));
  });
}

void ScriptedWebView::commit(ScriptedLoadedPage page, ScriptedPageBehaviour behaviour) {
  // Raised before the scheduling below, so the new tasks carry the new number and those of the
  // previous page no longer match. Delays count from here: a page that commits after 2 s and has a
  // message at 1 s delivers it 3 s after the load.
  ++pageEpoch_;
  page_ = std::move(page);
  behaviour_ = std::move(behaviour);
  schedule(behaviour_.messages);
  schedule(behaviour_.failures);
}

void ScriptedWebView::loadUrl(const std::string& url) { open({Load::Kind::Url, url, {}}, parseAddress(url)); }

void ScriptedWebView::loadLocalFile(const std::string& pathWithQuery, const LocalReadAccess& access) {
  open({Load::Kind::LocalFile, pathWithQuery, access}, parseAddress(pathWithQuery));
}

void ScriptedWebView::loadHtml(const std::string& html) { open({Load::Kind::Html, html, {}}, ScriptedLoadedPage{}); }

// Each task copies its message, since behaviour_ may be replaced while it waits and evaluate()
// passes a temporary list.
void ScriptedWebView::schedule(const std::vector<ScriptedPageMessage>& messages) {
  for (const auto& m : messages)
    tasks_.after(m.afterSeconds, [this, m, epoch = pageEpoch_] {
      if (epoch == pageEpoch_ && usable()) deliver(m.function, m.arguments);
    });
}

void ScriptedWebView::post(const std::vector<PageValue>& arguments, const std::string& function) {
  if (usable()) tasks_.after(0, [this, arguments, function] { deliver(function, arguments); });
}

// The callback is looked up on delivery, so one set after the message was scheduled still gets it.
// A message for an unregistered name is dropped.
void ScriptedWebView::deliver(const std::string& function, const std::vector<PageValue>& arguments) {
  auto it = hostFunctions_.find(function);
  if (it != hostFunctions_.end() && it->second) it->second({arguments, function, "", page_.fullAddress});
}

void ScriptedWebView::schedule(const std::vector<ScriptedPageFailure>& failures) {
  for (const auto& f : failures)
    tasks_.after(f.afterSeconds, [this, f, epoch = pageEpoch_] {
      if (epoch != pageEpoch_ || !usable() || !failureListener_) return;
      failureListener_({f.url.empty() ? page_.fullAddress : f.url, f.errorCode, f.errorText});
    });
}

void ScriptedWebView::evaluate(const std::string& script, std::function<void(const ScriptResult&)> onResult) {
  if (!usable()) return;
  evaluated_.push_back(script);
  // These replies carry the current page's number, so committing another page drops them. The
  // result below is not tied to the page; only disposal stops it.
  if (behaviour_.onScript) schedule(behaviour_.onScript(script));
  if (onResult)
    tasks_.after(0, [this, onResult = std::move(onResult)] {
      if (usable()) onResult({false, "", "", true});
    });
}

void ScriptedWebView::setVisible(bool visible) {
  if (usable()) visible_ = visible;
}

void ScriptedWebView::setViewport(const Viewport& viewport) {
  if (usable()) viewport_ = viewport;
}

// The image is a plain fill of the background, made during the call, so later viewport changes do
// not affect it. Before init(), or when failure is scripted, done still runs but gets no image.
void ScriptedWebView::capture(std::function<void(const std::optional<ArgbImage>&)> done) {
  if (disposed_ || !done) return;
  std::optional<ArgbImage> image;
  if (initialised_ && !captureFails_) image = ArgbImage::filled(viewport_.width, viewport_.height, background_);
  tasks_.after(0, [image = std::move(image), done = std::move(done)] { done(image); });
}

void ScriptedWebView::showDeveloperTools() {
  if (usable()) devTools_ = true;
}

// Recorded loads, scripts and the last page stay readable. Clearing the host functions also
// silences a posted message still waiting, as post() checks usable() only when called.
void ScriptedWebView::dispose() {
  if (disposed_) return;
  disposed_ = true;
  visible_ = false;
  ++pageEpoch_;
  behaviour_ = {};
  hostFunctions_.clear();
  failureListener_ = nullptr;
}

}  // namespace krw
