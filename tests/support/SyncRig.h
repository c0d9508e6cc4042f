#pragma once
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "SimWorld.h"
#include "TempDir.h"
#include "app/PackageFolder.h"
#include "content-server/Pairing.h"
#include "platform/display/TextNode.h"
#include "playlist/Playlist.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"
#include "store/Store.h"

namespace krw::test {

// A main playlist of the content folder: `config` children and items, each given as XML text.
inline std::string playlistXml(const std::string& configChildren, const std::vector<std::string>& items,
                               const std::string& hash = "h1") {
  std::string xml = "<playlist><hash>" + hash + "</hash><uidlist>u1</uidlist><config>" + configChildren +
                    "</config><timeline><items>";
  for (const auto& item : items) xml += "<item>" + item + "</item>";
  return xml + "</items></timeline></playlist>";
}

inline std::string pictureItem(const std::string& hash) {
  return "<type>imagem</type><hash>" + hash + "</hash><resource>http://files.example/" + hash +
         ".jpg</resource><cachename>" + hash + ".jpg</cachename><length>10</length>";
}

// One screen and the content server's pairing side under SimWorld, in virtual time. The server
// answers the ping page, so the player is online, and serves "playlist.xml" of its content
// folder to paired screens. A restart is a new process on the same storage: a fresh world on
// the same storage folder, with the same server behind it.
class SyncRig {
 public:
  explicit SyncRig(const std::string& playlist = playlistXml("", {pictureItem("p1")}), DeviceProfile profile = {})
      : profile_(std::move(profile)) {
    setPlaylist(playlist);
    world = makeWorld();
    app = std::make_unique<PlayerApp>(world->platform(), settings());
  }

  void setPlaylist(const std::string& xml) const { std::ofstream(content / server::Pairing::kPlaylistFile) << xml; }

  void restart() {
    app.reset();
    world = makeWorld();
    app = std::make_unique<PlayerApp>(world->platform(), settings());
  }

  // From a fresh start to a paired screen whose list has been walked, cached and backed up.
  bool pairAndLoad() {
    if (!runUntil([&] { return !codeOnScreen().empty(); }, 20) || !pairing.pair(codeOnScreen())) return false;
    // A required entertainment package that cannot be fetched holds the first load through its retries.
    if (!runUntil([&] { return app->playlist.Global_XMLPrincipalCarregado; }, 300)) return false;
    runFor(8);
    return read("backup/cache_principal.xml").has_value();
  }

  void runFor(double seconds) { world->runFor(seconds); }
  bool runUntil(const std::function<bool()>& condition, double limitSeconds) {
    return world->runUntil(condition, limitSeconds, 0.01);
  }

  std::string device() const { return app->store.config.getCodigoParaURL(); }
  std::string root() const { return world->storageBase() + "/private"; }
  std::optional<std::string> read(const std::string& name) const {
    std::ifstream in(root() + "/" + name, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void write(const std::string& name, const std::string& text) const {
    std::filesystem::create_directories(std::filesystem::path(root() + "/" + name).parent_path());
    std::ofstream(root() + "/" + name, std::ios::binary) << text;
  }

  std::string text(const std::string& key) const { return app->shell.Global_Locale.get_Locale_String(key); }
  std::shared_ptr<TextNode> textNode(const char* name) const {
    const auto& front = app->shell.Global_Containers["10"];
    return front ? std::dynamic_pointer_cast<TextNode>(front->childByName(name)) : nullptr;
  }
  // What the status line says, "" when it is hidden or gone.
  std::string statusLine() const {
    const auto node = textNode("myTextBox");
    return node && app->shell.Global_TextoCarregando.visible ? node->text() : "";
  }
  // The pairing code on screen, "" unless the pairing texts are shown.
  std::string codeOnScreen() const {
    const auto node = textNode("myTextBoxAtivando2");
    return node && node->visible() && node->alpha() == 1 ? node->text() : "";
  }
  size_t requestsTo(const std::string& endpoint) const { return world->server.receivedAt(endpoint).size(); }
  // The main-playlist requests the player sent, answered or not, with the moment each left.
  std::vector<SimHttpTransport::Sent> mainPlaylistRequests() {
    std::vector<SimHttpTransport::Sent> out;
    for (const auto& sent : http().sent())
      if (sent.request.url.find("/xml/") != std::string::npos) out.push_back(sent);
    return out;
  }
  SimHttpTransport& http() { return world->backend->http; }

  TempDir content;
  TempDir storage;
  server::Pairing pairing{content.path()};
  std::unique_ptr<SimWorld> world;
  std::unique_ptr<PlayerApp> app;

 private:
  DeviceProfile profile_;

  std::unique_ptr<SimWorld> makeWorld() {
    auto w = std::make_unique<SimWorld>(profile_, 1, storage.path());
    w->server.setContentDir(content.path());
    w->server.reply("ping", server::ContentServer::text(200, "KRW ping"));
    pairing.mount(w->server);
    return w;
  }
  static PlayerSettings settings() {
    PlayerSettings s;
    s.packageBase = configuredPackageFolder().string();
    return s;
  }
};

}  // namespace krw::test
