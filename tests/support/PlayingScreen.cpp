/*
 * Sets up a screen that plays generated pictures and measures it over long runs. The constructor
 * fills the content folder and publishes the first playlist, so pairLoadAndPlay has something to
 * load when it pairs and waits for a play. Plays are counted on both sides, in the running player
 * and in the server's play log, and the storage root can be searched for files that an interrupted
 * write left broken or behind.
 */
#include "PlayingScreen.h"

#include <filesystem>

#include <pugixml.hpp>

#include "content-server/PlayLog.h"
#include "engine/Engine.h"
#include "platform/capture/ImageEncoder.h"
#include "platform/display/Bitmap.h"
#include "platform/fs/FileSystem.h"
#include "platform/net/LoaderQueue.h"
#include "shell/Shell.h"

namespace krw::test {

namespace fs = std::filesystem;

namespace {
size_t nodesBelow(const Node& node) {
  size_t n = 1;
  // The node itself counts as 1, so a container with two childless children gives 3.
  if (const auto* container = dynamic_cast<const ContainerNode*>(&node))
    for (const auto& child : container->children()) n += nodesBelow(*child);
  return n;
}
}  // namespace

PlayingScreen::PlayingScreen() : WalkRig(playlistXml("", {})) {
  for (int i = 0; i < kPictures; ++i) {
    // The multiplication gives each picture its own colour: i = 0 gives 0xFF1F3F5F and i = 1 gives
    // 0xFF3E7EBE. The mask keeps the product out of the alpha byte.
    const uint32_t colour = 0xFF000000u | (0x1F3F5Fu * static_cast<uint32_t>(i + 1) & 0xFFFFFFu);
    serve(pictureName(i) + ".png", encodePng(*Bitmap::filled(32, 18, colour)));
  }
  // This file is served but stays out of the first playlist; a test has to publish an item named
  // "damaged" to reach it.
  serve("damaged.png", "this is not a picture, whatever its name says");
  std::vector<std::string> all;
  for (int i = 0; i < kPictures; ++i) all.push_back(item(pictureName(i)));
  publish(all, "first");
}

std::string PlayingScreen::item(const std::string& name, const std::string& tag, int length, const std::string& type) {
  return "<type>" + type + "</type><hash>h-" + name + "</hash><name>" + name + "</name><resource>" + kFilesUrl + name +
         ".png</resource><cachename>" + name + ".png</cachename><folder>media</folder><length>" +
         std::to_string(length) + "</length><info>play " + name + (tag.empty() ? "" : " " + tag) + "</info>";
}

void PlayingScreen::publish(const std::vector<std::string>& items, const std::string& hash) {
  setPlaylist(playlistXml("<transicoes>1</transicoes>", items, hash));
}

bool PlayingScreen::pairLoadAndPlay() { return pairAndLoad() && playsAgain(120); }

bool PlayingScreen::playsAgain(double limitSeconds) {
  // The count belongs to the running player, so plays made before a restart do not satisfy the
  // wait.
  return runUntil([&] { return app->engine.Global_itensExecutados > 0; }, limitSeconds);
}

int PlayingScreen::playsThisRun() const {
  // A play of a sub-playlist's item counts under its own hash and under the sub-playlist's:
  // only the items' own hashes ("h-NAME") count each play once.
  int n = 0;
  for (const auto& [hash, count] : app->engine.Global_items_TotalExibicoes)
    if (hash.starts_with("h-")) n += count;
  return n;
}

std::map<std::pair<std::string, std::string>, int> PlayingScreen::deliveredPlays() {
  std::map<std::pair<std::string, std::string>, int> out;
  // Messages with the same text and time share one entry, so a play that arrived twice has the
  // count 2. Messages that do not start with "play " are passed over.
  for (const auto& m : world->server.playLog().messages(device()))
    if (m.msg.starts_with("play ")) ++out[{m.msg, m.timestamp}];
  return out;
}

LiveCounts PlayingScreen::liveCounts() const {
  LiveCounts c;
  c.timers = world->platform().loop.timerCount();
  c.nodes = nodesBelow(*world->platform().stage.root());
  c.slots = app->engine.Global_arrayChildrens.size();
  // A null queue counts as 0.
  for (const auto& [name, queue] : app->shell.Download_Queue) c.queued += queue ? queue->size() : 0;
  c.locators = app->shell.resourceUrls.Global_URLs.size();
  return c;
}

std::vector<std::string> PlayingScreen::unreadableStateFiles() const {
  std::vector<std::string> bad;
  for (const char* name : {"config.xml", "cache_principal.xml", "backup/config.xml", "backup/cache_principal.xml"}) {
    const auto text = read(name);
    pugi::xml_document doc;
    // An absent file is not reported, but an empty one is: pugixml finds no document element in it
    // and the load fails.
    if (text && !doc.load_string(text->c_str())) bad.push_back(name);
  }
  return bad;
}

std::vector<std::string> PlayingScreen::leftoverTemporaries() const {
  std::vector<std::string> out;
  std::error_code ec;
  // An error ends the walk, and the paths found up to then are returned.
  for (auto it = fs::recursive_directory_iterator(root(), ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->path().string().ends_with(FileSystem::kTempSuffix) && !FileSystem::isSpare(it->path().string()))
      out.push_back(it->path().string());
  return out;
}

}  // namespace krw::test
