#pragma once
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "SimWorld.h"
#include "content-server/PlayLog.h"
#include "engine/Engine.h"
#include "platform/capture/ImageEncoder.h"
#include "platform/display/Bitmap.h"
#include "platform/display/Stage.h"
#include "playlist/Playlist.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"
#include "store/Store.h"
#include "upkeep/Upkeep.h"

namespace krw::test {

// The player on the sim backend with a main playlist of cached pictures taken on, as the first
// load and its caching walk leave it; the start-up trigger's walker call starts the show.
// With reportPlays the device has its key and its play log reaches the content server; only the
// start hand-off, which would load a playlist from the server, is held back.
class PictureShow {
 public:
  explicit PictureShow(bool reportPlays = false) {
    if (!reportPlays) world.backend->http.addFault("", SimHttpTransport::Fault::slow(1e9));
    app = std::make_unique<PlayerApp>(world.platform());
    world.runFor(0.1);
    if (reportPlays) {
      app->shell.Global_alreadyCalled["_init_"] = true;
      app->shell.Global_EncryptionKey = app->shell.gerarEncryptionKey();
    }
    app->upkeep.Global_isTimeUpdated = true;
    app->upkeep.Global_isOnline = true;
  }

  void cache(const std::string& name, const std::string& bytes) {
    const auto path = app->store.cacheFiles.cacheFilePath("global", name);
    const std::filesystem::path file = app->store.files.root() + "/" + *path;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
  }
  void cachePicture(const std::string& name, uint32_t argb) { cache(name, encodePng(*Bitmap::filled(64, 48, argb))); }

  static std::string item(const std::string& name, const std::string& type = "imagem", int length = 10) {
    return "<item><type>" + type + "</type><hash>h-" + name + "</hash><name>" + name + "</name><cachename>" + name +
           "</cachename><resource>http://media.test/" + name + "</resource><length>" + std::to_string(length) +
           "</length><info>play of " + name + "</info></item>";
  }

  void start(const std::string& items, const std::string& config = "") {
    const std::string xml = "<xml><hash>H</hash><uidlist>L</uidlist><config>" + config + "</config><timeline><items>" +
                            items + "</items></timeline></xml>";
    app->playlist.Global_XMLPrincipal.load_string(xml.c_str());
    app->playlist.Global_XMLPrincipal_Hash = "H";
    app->playlist.Global_XMLPrincipal_UIDList = "L";
    app->engine.addDinamicItem();
  }

  // The live slot on screen and its item's name, "" before the first start.
  std::string onScreen() {
    for (const auto& slot : app->engine.Global_arrayChildrens)
      if (slot.playing == 1 && slot.disposed == -1) return slot.name;
    return "";
  }
  ContainerNode& layer(const std::string& key) { return *app->shell.Global_Containers.at(key); }
  double rate() { return world.platform().stage.frameRate(); }
  int plays(const std::string& name) { return app->engine.Global_items_TotalExibicoes["h-" + name]; }

  // The play-log messages the content server received from this device, in order.
  std::vector<std::string> playLog() {
    std::vector<std::string> out;
    for (const auto& m : world.server.playLog().messages(app->store.config.getCodigoParaURL())) out.push_back(m.msg);
    return out;
  }

  // Runs until the item on screen changes; gives the new one and how long the old one stood.
  std::pair<std::string, double> nextChange(double limit = 60) {
    const std::string before = onScreen();
    const double since = world.now();
    world.runUntil([&] { return onScreen() != before && !onScreen().empty(); }, limit, 0.05);
    return {onScreen(), world.now() - since};
  }

  SimWorld world;
  std::unique_ptr<PlayerApp> app;
};

}  // namespace krw::test
