/*
 * Reads playlist values from the pugixml tree on demand and caches none of them. Missing parents
 * need no checks: pugixml returns a null node, whose children are null and whose text is empty.
 * The asset, update and package results hold copied strings, while the items are handles into the
 * document and are usable only as long as it lives.
 */
#include "playlist/MainPlaylist.h"

#include "playlist/PlaylistNumbers.h"

namespace krw {

namespace {
constexpr int64_t kDefaultFileSize = 20000;
}

std::string elementText(const pugi::xml_node& parent, const char* name) {
  return parent.child(name).text().as_string();
}

int MainPlaylistItem::integer(const char* name) const { return asInteger(text(name)); }

double MainPlaylistItem::number(const char* name) const { return asNumber(text(name)); }

bool MainPlaylistItem::isMedia() const {
  const std::string t = type();
  return t == "imagem" || t == "video" || t == "gif";
}

bool MainPlaylistItem::isWeb() const {
  const std::string t = type();
  return t == "webview" || t == "entretenimentowebview";
}

bool MainPlaylistItem::isKnownKind() const {
  const std::string t = type();
  return isMedia() || isWeb() || t == "subxml" || t == "function";
}

std::string MainPlaylistItem::resource_alt() const {
  std::string alt = text("resource_alt");
  return alt == resource() ? "" : alt;
}

std::string MainPlaylistItem::category() const {
  for (const char* name : {"folder", "cat"}) {
    if (std::string value = text(name); !value.empty()) return value;
  }
  return "global";
}

int64_t MainPlaylistItem::filesize() const {
  if (!node_.child("filesize")) return kDefaultFileSize;
  const double n = number("filesize");
  // Not-a-number fails both comparisons and gives 0, as does a negative size. The upper bound
  // keeps the cast within int64_t; a value of 1500.9 is cut to 1500.
  return n >= 0 && n < 9.0e15 ? static_cast<int64_t>(n) : 0;
}

EntertainmentPackageRef MainPlaylist::entretenimentos() const {
  const auto e = config().child("entretenimentos");
  // The values are matched to the struct by position, so this order must follow the declaration of
  // EntertainmentPackageRef.
  return {elementText(e, "lastversion"), elementText(e, "lastversionb"), elementText(e, "path"),
          elementText(e, "pathb"),       elementText(e, "required"),     elementText(e, "md5"),
          elementText(e, "md5b")};
}

std::vector<AssetRef> MainPlaylist::assets() const {
  std::vector<AssetRef> out;
  for (const auto asset : config().child("assets").children("asset"))
    out.push_back({elementText(asset, "resource"), elementText(asset, "cachename"), elementText(asset, "path")});
  return out;
}

UpdateRef MainPlaylist::update() const {
  const auto u = config().child("update");
  const auto full = u.child("full");
  // The two URLs sit one level deeper, under full; without that element they are empty while type
  // and lastversion are still read.
  return {elementText(u, "type"), elementText(u, "lastversion"), elementText(full, "androidx86URL"),
          elementText(full, "androidx64URL")};
}

std::vector<MainPlaylistItem> MainPlaylist::items() const {
  std::vector<MainPlaylistItem> out;
  for (const auto item : itemsNode().children("item")) out.emplace_back(item);
  return out;
}

int MainPlaylist::itemCount() const {
  // Counts elements of whatever type, including those isKnownKind turns down, without building the
  // vector.
  int n = 0;
  for ([[maybe_unused]] const auto item : itemsNode().children("item")) ++n;
  return n;
}

}  // namespace krw
