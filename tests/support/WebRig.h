#pragma once
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "PictureShow.h"
#include "platform/scripted/ScriptedWebView.h"
#include "store/Store.h"
#include "upkeep/Upkeep.h"
#include "web/Web.h"

namespace krw::test {

// The player on the sim backend with its scripted web view, for the web host and the page bridge:
// pages are files written below the storage root, slots are filled by hand where a test needs one.
struct WebRig {
  WebRig() { app().upkeep.Global_FullScreen_width = 1920, app().upkeep.Global_FullScreen_height = 1080; }

  PlayerApp& app() { return *show.app; }
  Web& web() { return show.app->web; }
  ScriptedWebView& view() { return show.world.backend->webView; }
  std::filesystem::path root() { return show.app->store.files.root(); }

  // A page file below the storage root; its full path.
  std::string page(const std::string& relative, const std::string& html = "<html></html>") {
    const auto file = root() / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << html;
    return file.string();
  }

  std::vector<std::string> loadAddresses() {
    std::vector<std::string> out;
    for (const auto& l : view().loads())
      out.push_back(l.kind == ScriptedWebView::Load::Kind::Html ? "<html>" : l.address);
    return out;
  }

  PictureShow show;
};

}  // namespace krw::test
