#pragma once
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "WebRig.h"
#include "engine/Engine.h"
#include "upkeep/Upkeep.h"
#include "web/Web.h"

namespace krw::test {

inline constexpr const char* kVideoPage = "cache/entretenimentos/videoinwebview/video.html";
inline constexpr const char* kGifPage = "cache/entretenimentos/gifinwebview/h.html";

inline std::string mediaItem(const std::string& type, const std::string& name, int length,
                             const std::string& extra = "") {
  std::string item = PictureShow::item(name, type, length);
  return item.replace(item.find("</item>"), 7, "<jsobj>{\"n\":\"" + name + "\"}</jsobj>" + extra + "</item>");
}
inline std::string videoItem(const std::string& name, int length, const std::string& extra = "") {
  return mediaItem("video", name, length, extra);
}
inline std::string gifItem(const std::string& name, int length, const std::string& extra = "") {
  return mediaItem("gif", name, length, extra);
}
inline std::string webItem(const std::string& name, const std::string& url, int length, const std::string& extra = "") {
  return "<item><type>webview</type><hash>h-" + name + "</hash><name>" + name + "</name><resource>" + url +
         "</resource><length>" + std::to_string(length) + "</length><info>play of " + name + "</info>" + extra +
         "</item>";
}

inline std::string entItem(const std::string& name, const std::string& cat, int length, const std::string& jsobj) {
  return "<item><type>entretenimentowebview</type><hash>h-" + name + "</hash><name>" + name + "</name><cat>" + cat +
         "</cat><length>" + std::to_string(length) + "</length><info>play of " + name + "</info><jsobj>" + jsobj +
         "</jsobj></item>";
}

inline std::string dataOf(const std::string& name) { return "{\"n\":\"" + name + "\"}"; }

// The player with its web view active, no native video player, and the package's video and GIF
// pages in place (unless a test removes them); every item's file is cached.
struct PagesRig : WebRig {
  PagesRig() {
    app().upkeep.updateVideoPlayerDecoder(Global_videoPlayerDecoder_RUNTIME);
    app().web.Global_usarVideoInWebview = true;
    web().ativar_webview();
    videoPage = page(kVideoPage);
    gifPage = page(kGifPage);
    for (const char* name : {"a", "b"}) show.cachePicture(name, 0xFF00FF00);
    for (const char* name : {"v", "g", "g2", "m", "p", "s"}) show.cache(name, std::string("bytes of ") + name);
  }
  // What a page does: messages of its kind after it loaded, with the index it was given.
  void pageSays(const std::string& page, const std::string& kind, std::vector<std::pair<double, std::string>> events) {
    view().scriptPage(page, [kind, events](const ScriptedLoadedPage& p) {
      ScriptedPageBehaviour b;
      for (const auto& [after, event] : events) b.messages.push_back({after, {kind, event, p.number("index")}});
      return b;
    });
  }
  // A page that is ready at once and says "stop" that long after it got its data.
  void pageStopsAfterInit(const std::string& page, const std::string& kind, double seconds) {
    view().scriptPage(page, [kind, seconds](const ScriptedLoadedPage& p) {
      const double index = p.number("index");
      ScriptedPageBehaviour b{.messages = {{0.2, {kind, std::string("pronto"), index}}}};
      b.onScript = [kind, seconds, index](const std::string& script) {
        if (!script.starts_with("init(")) return std::vector<ScriptedPageMessage>{};
        return std::vector<ScriptedPageMessage>{{seconds, {kind, std::string("stop"), index}}};
      };
      return b;
    });
  }
  void start(const std::string& items) { show.start(items); }
  bool runUntilOnScreen(const std::string& name, double limit = 60) {
    return show.world.runUntil([&] { return show.onScreen() == name; }, limit, 0.01);
  }
  int loadsOf(const std::string& prefix) {
    const auto all = loadAddresses();
    return static_cast<int>(
        std::count_if(all.begin(), all.end(), [&](const std::string& a) { return a.starts_with(prefix); }));
  }
  int evaluatedCount(const std::string& script) {
    const auto& e = view().evaluated();
    return static_cast<int>(std::count(e.begin(), e.end(), script));
  }
  // Runs until the script has been evaluated that many times; the seconds it took, -1 if not within the limit.
  double secondsUntilEvaluated(const std::string& script, double limit, int times = 1) {
    const double t0 = show.world.now();
    const bool seen = show.world.runUntil([&] { return evaluatedCount(script) >= times; }, limit, 0.01);
    return seen ? show.world.now() - t0 : -1;
  }
  ItemSlot& slot(int n) { return app().engine.Global_arrayChildrens[static_cast<size_t>(n)]; }

  std::string videoPage, gifPage;
};

}  // namespace krw::test
