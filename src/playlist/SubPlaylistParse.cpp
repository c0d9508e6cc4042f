#include "engine/Engine.h"
#include "platform/codec/Xml.h"
#include "playlist/MediaHandOff.h"
#include "playlist/Playlist.h"
#include "playlist/SubPlaylistDocument.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"
#include "store/Store.h"

namespace krw {

namespace {
constexpr int kHandOffAfterFrames = 2;
// During playback the media of a sub-playlist are handed over one by one.
constexpr double kSubItemStepSeconds = 0.3;
constexpr double kElementStepSeconds = 0.4;
constexpr double kElementSubItemStepSeconds = 0.25;

bool isCached(PlayerApp& app, const std::string& resource) {
  const auto& status = app.store.cacheFiles.Global_cacheResources_Status;
  const auto it = status.find(resource);
  return it != status.end() && it->second.cached;
}

// With onlyMissing, a file the cache holds by then is left alone.
void handOver(PlayerApp& app, bool later, double seconds, MediaHandOff file, bool onlyMissing) {
  auto task = [&app, file = std::move(file), onlyMissing] {
    if (!onlyMissing || !isCached(app, file.resource)) handOverToMediaCache(app, file);
  };
  if (later) {
    app.platform.timers.delayedCall(seconds, std::move(task));
  } else {
    task();
  }
}

// The elements of an entertainment page or a "multielements" item. Each picture and video is
// checked against its own size and digest, never the page's.
void handOverElements(PlayerApp& app, SubPlaylistState& state, const std::string& name, const MainPlaylistItem& item,
                      int position, bool later, bool onlyMissing) {
  const std::string itemKey = item.hash();
  auto& resources = state.itens_resources[itemKey];
  int j = 0;
  for (const auto node : item.node().child("elements").children("element")) {
    ++j;
    if (!node.child("type")) continue;
    if (node.child("resource") && *node.child("resource").text().as_string() == '\0') continue;
    const MainPlaylistItem element(node);
    const std::string type = element.type();
    if (type == "texto") {
      // Text needs no file: it counts as present at once, and only once.
      if (onlyMissing) continue;
      const std::string key = std::to_string(app.platform.clock.wallMs());
      resources.total.insert(key);
      resources.carregados.insert(key);
    } else if (type == "imagem" || type == "video") {
      MediaHandOff file{item.category(), element.cachename(), element.resource(), element.resource_alt(), name,
                        itemKey,         item.type(),         element.filesize(), element.md5()};
      handOver(app, later, kElementStepSeconds * j + kElementSubItemStepSeconds * (position - 1), std::move(file),
               onlyMissing);
    }
  }
}

}  // namespace

// A document is parsed in full once per version; a reply that brings the same version again
// hands over only what the cache does not hold yet, such as files offered while offline.
void Playlist::parserSubXML(const std::string& name, const std::string& cachename, bool save) {
  SubPlaylistState* state = subPlaylistState(name);
  const auto document = Global_SubXMLToPlay.find(name);
  if (!state || document == Global_SubXMLToPlay.end() || !document->second) return;
  auto& timers = app_.platform.timers;
  const bool closing = app_.shell.closing();
  const std::string hash = subPlaylistHash(document->second->document_element());
  auto& parsed = Global_SubXMLCacheHash[name];
  if (parsed && *parsed == hash && !state->refazer_cache) {
    if (save && !closing) timers.delayedCallFrames(kHandOffAfterFrames, [this, name] { handOverSubItems(name, true); });
    return;
  }
  parsed = hash;
  state->refazer_cache = false;
  if (closing) return;
  if (save) {
    const auto path = app_.store.cachedPlaylists.subPlaylistPath(cachename);
    if (!path || !app_.store.files.salvarArquivo(*path, printXml(*document->second, kLineEnd)))
      app_.shell.myTrace(kTraceError, "parserSubXML: the cached copy was not written", name, cachename);
  }
  timers.delayedCallFrames(kHandOffAfterFrames, [this, name] { _parserSubXML(name); });
}

void Playlist::_parserSubXML(const std::string& name) { handOverSubItems(name, false); }

void Playlist::handOverSubItems(const std::string& name, bool onlyMissing) {
  SubPlaylistState* state = subPlaylistState(name);
  const auto document = Global_SubXMLToPlay.find(name);
  if (!state || document == Global_SubXMLToPlay.end() || !document->second) return;
  const bool later = app_.engine.Global_TimelineIniciada;
  int i = 0;
  for (const auto node : document->second->document_element().child("items").children("item")) {
    ++i;
    const MainPlaylistItem item(node);
    const std::string type = item.type();
    if (item.isMedia()) {
      MediaHandOff file{item.category(), item.cachename(), item.resource(), item.resource_alt(), name, "", type,
                        item.filesize(), item.md5()};
      handOver(app_, later, kSubItemStepSeconds * i, std::move(file), onlyMissing);
    } else if (type == "multielements" || type == "entretenimentowebview") {
      handOverElements(app_, *state, name, item, i, later, onlyMissing);
    }
  }
}

}  // namespace krw
