/*
 * Builds a play record from one playlist element and sets the player flags from what is available
 * at that moment. Fields shared by the types are read first, followed by two early exits: a
 * function item needs no media fields, and a type that cannot be shown gives a default record.
 * Media types get a cache file as their resource, while a webview keeps its online address.
 */
#include "engine/Engine.h"
#include "engine/ItemText.h"
#include "players/Players.h"
#include "shell/PlayerApp.h"
#include "store/Store.h"
#include "upkeep/Upkeep.h"
#include "web/Web.h"

namespace krw {

PlayRecord Engine::_getitemData_fromXML_toXMLToPlay(const pugi::xml_node& element, int position,
                                                    const std::string& itemHash, const std::string& subItemHash,
                                                    const std::optional<std::string>& cachedFile) {
  const std::string type = itemText(element, "type");
  const std::string ownHash = itemText(element, "hash");
  PlayRecord r;
  r.type = type;
  r.hash = itemHash.empty() ? ownHash : itemHash;
  const std::string subHash = subItemHash.empty() ? ownHash : subItemHash;
  // With "A" and "B" passed in, the record gets hash A and sub-item hash B; with neither, both
  // fall back to the element's own hash and subitem_hash stays unset.
  if (subHash != r.hash) r.subitem_hash = subHash;
  r.width = numberValue(itemText(element, "width"));
  r.height = numberValue(itemText(element, "height"));
  r.length = leadingInteger(itemText(element, "length"));
  r.index = position;
  r.name = itemText(element, "name");
  r.info = itemText(element, "info");
  if (type == "function") {
    r.fin = itemText(element, "fin");
    r.fout = itemText(element, "fout");
    r.resource = "";
    return r;
  }
  const auto& web = app_.web;
  const bool webReady = web.Global_webview_ativado && app_.upkeep.Global_isOnline;
  const bool webType = isWebType(type);
  // The default record also drops the hash and name read above. Web types need both an active web
  // view and a connection.
  if (!isMediaType(type) && !(webType && webReady)) return {};

  r.carregado = true;
  r.uida = itemText(element, "uida");
  r.uidv = itemText(element, "uidv");
  r.forcelength = itemText(element, "forcelength") == "1";
  r.framerate = numberValue(itemText(element, "framerate"));
  // Sound is on unless the text is "0", whereas forcelength is off unless it is "1"; an absent
  // element therefore means sound and no forcing.
  r.audio = itemText(element, "audio") != "0";
  r.folder = mediaCacheFolder(element);
  r.cat = itemText(element, "cat");
  r.cachename = itemText(element, "cachename");
  r.title = itemText(element, "title");
  r.description = itemText(element, "description");
  r.onlineresource = itemText(element, "resource");
  // A file passed in is used as it is, without a cache lookup.
  if (isMediaType(type))
    r.resource = cachedFile ? *cachedFile : app_.store.cacheFiles.resourceExistsInCache(r.folder, r.cachename);
  if (type == "webview") {
    r.resource = r.onlineresource;
    r.webvideo = itemText(element, "webvideo") == "1";
    r.webvideolivestream = itemText(element, "webvideolivestream") == "1";
    r.cc = itemText(element, "cc");
  }
  if (type == "entretenimentowebview") {
    r.jsobj = itemText(element, "jsobj");
    r.reuse_if_same_ent = itemText(element, "reuse_if_same_ent") != "0";
  }
  if (type == "video") {
    r.rotation = itemText(element, "rotation");
    r.video_mediaplayer = app_.players.Global_MediaPlayerVideoDisponivel;
    // Stays unset when the native player is chosen, which keeps the two flags from both being
    // true.
    if (!r.video_mediaplayer) r.videoinwebview = web.useVideoInWebview();
    if (r.videoinwebview.value_or(false)) r.jsobj = itemText(element, "jsobj");
  }
  if (type == "gif") {
    r.gifinwebview = web.useGifInWebview();
    if (r.gifinwebview) r.jsobj = itemText(element, "jsobj");
  }
  return r;
}

}  // namespace krw
