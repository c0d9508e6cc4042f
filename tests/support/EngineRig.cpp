/*
 * Drives the engine on simulated services one pick at a time, with item kinds that record calls in
 * place of drawing. The constructor prepares the world, starts the app and then sets the flags
 * playback depends on; a test loads a list with setPlaylist() and calls pick(). Each pick() runs
 * one engine pass and tells what came of it from the list of adds, the repeat flag and the saved
 * index. A new item goes through showNewest(), which marks it as playing and retires the item
 * before it.
 */
#include "EngineRig.h"
#include "engine/Engine.h"
#include "playlist/Playlist.h"
#include "store/Store.h"
#include "upkeep/Upkeep.h"

#include <filesystem>
#include <fstream>

namespace krw::test {

void ScriptedKind::add(int recordPosition) {
  added.push_back(engine_.Global_XMLToPlay[static_cast<size_t>(recordPosition)].name);
  calls.push_back(label_ + " add " + std::to_string(recordPosition));
  // Reports the slot as loaded within the same call, so no test has to wait for media.
  engine_.itemSlotLoaded(engine_.beginItemSlot(recordPosition));
}

bool ScriptedKind::repeat(int slot) {
  calls.push_back(label_ + " repeat " + std::to_string(slot));
  return true;
}

void ScriptedKind::dispose(int slot, bool) {
  calls.push_back(label_ + " dispose " + std::to_string(slot));
  auto& s = engine_.Global_arrayChildrens[static_cast<size_t>(slot)];
  // Goes on just for a slot whose disposed value is negative. Setting it to 0 below makes a second
  // dispose add a note to calls and change nothing else.
  if (!s.disposed || *s.disposed >= 0) return;
  s.disposed = 0;
  s.carregado = false;
  // Blanks the record but leaves its place in the list, so the positions held by other slots stay
  // valid.
  engine_.Global_XMLToPlay[static_cast<size_t>(s.indexItemXMLToPlay)] = {};
}

std::vector<std::unique_ptr<ScriptedKind>> registerScriptedKinds(Engine& engine) {
  const std::pair<ItemKind, const char*> labels[] = {
      {ItemKind::Photo, "photo"},
      {ItemKind::Gif, "gif"},
      {ItemKind::GifInWebview, "gifweb"},
      {ItemKind::VideoMediaPlayer, "native"},
      {ItemKind::VideoInWebview, "videoweb"},
      {ItemKind::RuntimeVideo, "runtime"},
      {ItemKind::Webview, "webview"},
      {ItemKind::Entertainment, "ent"},
  };
  std::vector<std::unique_ptr<ScriptedKind>> kinds;
  for (const auto& [kind, label] : labels) {
    // The engine is handed a reference to the heap object, which stays put while the vector grows.
    // The caller must keep the returned vector for as long as the engine may call the kinds.
    kinds.push_back(std::make_unique<ScriptedKind>(engine, label));
    engine.registerItemKind(kind, *kinds.back());
  }
  return kinds;
}

EngineRig::EngineRig(int64_t wallMs, uint64_t seed, const std::string& resumePoint) : world({}, seed) {
  world.backend->http.addFault("", SimHttpTransport::Fault::slow(1e9));
  // The file has to be in place before PlayerApp is created and its start-up runs.
  if (!resumePoint.empty()) {
    // The storage root of a device from Android 10 on.
    const auto file = std::filesystem::path(world.storageBase()) / "private" / "breakpoint";
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << resumePoint;
  }
  world.backend->clock.setWallMs(wallMs);
  app = std::make_unique<PlayerApp>(world.platform());
  world.runFor(0.1);
  // One object serves all four media kinds, so pick() has a single list of adds to watch.
  media = std::make_unique<ScriptedKind>(app->engine, "media");
  for (const auto kind : {ItemKind::Photo, ItemKind::Gif, ItemKind::VideoMediaPlayer, ItemKind::RuntimeVideo})
    app->engine.registerItemKind(kind, *media);
  app->upkeep.Global_isTimeUpdated = true;
  app->upkeep.Global_isOnline = true;
  app->engine.Global_TimelineIniciada = true;
  app->engine.Global_Timeline_Iniciou = true;
  // pick() stands for the engine tick, so the heartbeat runs none of its own.
  killAndClear(app->upkeep.Global_traceApp_delayedCall);
  app->engine.Global_imInIDLE = true;
}

std::string EngineRig::root() const { return app->store.files.root(); }

void EngineRig::setPlaylist(const std::string& xml) {
  auto& playlist = app->playlist;
  playlist.Global_XMLPrincipal.load_string(xml.c_str());
  const auto list = playlist.Global_XMLPrincipal.document_element();
  playlist.Global_XMLPrincipal_Hash = list.child_value("hash");
  // The first non-empty uidlist stays; a later list replaces the hash but not this.
  if (playlist.Global_XMLPrincipal_UIDList.empty()) playlist.Global_XMLPrincipal_UIDList = list.child_value("uidlist");
}

void EngineRig::setSubPlaylist(const std::string& key, const std::string& xml) {
  auto document = std::make_shared<pugi::xml_document>();
  document->load_string(xml.c_str());
  app->playlist.Global_SubXMLToPlay[key] = std::move(document);
  // Indexing creates an empty config entry when the key has none and leaves an existing one alone.
  app->playlist.Global_SubXMLConfigs[key];
}

void EngineRig::cacheFile(const std::string& folder, const std::string& name) {
  const auto file = std::filesystem::path(root()) / "cache" / folder / name;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << "bytes";
}

std::string EngineRig::mediaItem(const std::string& name, const std::string& extra, const std::string& type) {
  return "<item><type>" + type + "</type><hash>h-" + name + "</hash><name>" + name + "</name><cachename>" + name +
         ".jpg</cachename><resource>http://media.test/" + name + ".jpg</resource><length>10</length>" + extra +
         "</item>";
}

void EngineRig::showNewest() {
  Engine& e = app->engine;
  const int shown = e.getCurrentPlayingItem();
  const int newest = e.getCurrent_indexAtualEmExecucao();
  auto& before = e.Global_arrayChildrens[static_cast<size_t>(shown)];
  // Read before anything is changed: on the first pick nothing is playing yet, so there is no
  // earlier item to dispose.
  const bool hadItem = before.carregado && before.playing == 1;
  e.Global_arrayChildrens[static_cast<size_t>(newest)].playing = 1;
  app->upkeep.SetMsgPutPlayerOnlineLog_do_indexAtualEmExecucao(newest);
  // When both indices name the same slot, going on would dispose the item just put on screen.
  if (!hadItem || shown == newest) return;
  before.playing = 0;
  e._dispose_item(shown);
}

std::string EngineRig::pick() {
  Engine& e = app->engine;
  const size_t added = media->added.size();
  // Both values are taken before the pass, since the outcome is told by how they differ
  // afterwards.
  const int written = e.Global_XMLToPlay_savedIndex_index;
  e.setGlobal_podeAddItem(1);
  e.addDinamicItem();
  world.runFor(0.6);
  if (media->added.size() > added) {
    showNewest();
    return media->added.back();
  }
  auto& shown = e.Global_arrayChildrens[static_cast<size_t>(e.getCurrentPlayingItem())];
  if (shown.repetir) {
    // Cleared here so that the next pick() does not report the same repeat again.
    shown.repetir = false;
    app->upkeep.SetMsgPutPlayerOnlineLog_do_indexAtualEmExecucao(e.getCurrentPlayingItem());
    return "=" + shown.name;
  }
  // The saved index moved although no kind noted an add. It stands one past the record written: if
  // it went from 4 to 5, the name is taken from position 4.
  if (e.Global_XMLToPlay_savedIndex_index != written)
    return "~" + e.Global_XMLToPlay[static_cast<size_t>(e.Global_XMLToPlay_savedIndex_index - 1)].name;
  return "";
}

std::string EngineRig::resumePointText() const {
  std::ifstream in(std::filesystem::path(root()) / "breakpoint", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> EngineRig::picks(int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back(pick());
  return names;
}

}  // namespace krw::test
