#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <pugixml.hpp>

namespace krw {

// The text of the child element of that name directly below parent; "" when there is none.
std::string elementText(const pugi::xml_node& parent, const char* name);

// One entry of the main playlist's `timeline/items/item`. Every value is the text of its
// element: "" when absent and, where a number is needed, 0.
class MainPlaylistItem {
 public:
  explicit MainPlaylistItem(pugi::xml_node node) : node_(node) {}

  pugi::xml_node node() const { return node_; }
  std::string text(const char* name) const { return elementText(node_, name); }
  int integer(const char* name) const;    // as an integer (0 for a text that is no number)
  double number(const char* name) const;  // as a number (not-a-number for a text that is no number)

  std::string type() const { return text("type"); }
  // The kinds the caching walk and the walker take; any other type is passed over.
  bool isMedia() const;  // "imagem", "video", "gif"
  bool isWeb() const;    // "webview", "entretenimentowebview"
  bool isKnownKind() const;
  std::string hash() const { return text("hash"); }
  std::string name() const { return text("name"); }
  std::string resource() const { return text("resource"); }
  // The second locator, only when it is given and differs from the first; "" otherwise.
  std::string resource_alt() const;
  std::string cachename() const { return text("cachename"); }
  // The first non-empty of `folder`, `cat` and "global".
  std::string category() const;
  int64_t filesize() const;  // expected bytes; 20000 when absent
  std::string md5() const { return text("md5"); }
  int length() const { return integer("length"); }
  double requireonline() const { return number("requireonline"); }
  double requiretimesync() const { return number("requiretimesync"); }
  int playlimit() const { return integer("playlimit"); }
  std::string schedule() const { return text("schedule"); }
  std::string schedulerule() const { return text("schedulerule"); }
  std::string info() const { return text("info"); }
  std::string subxml() const { return text("subxml"); }
  std::string numitems() const { return text("numitems"); }

 private:
  pugi::xml_node node_;
};

// The entertainment package a playlist names (`config/entretenimentos`); `md5`/`md5b` are the
// archive digests of the two channels, when the server gives them.
struct EntertainmentPackageRef {
  std::string lastversion, lastversionb, path, pathb, required, md5, md5b;
};

// One `config/assets/asset`.
struct AssetRef {
  std::string resource, cachename, path;
};

// The desktop-update facts of `config/update` that the player stores.
struct UpdateRef {
  std::string type, lastversion, androidx86URL, androidx64URL;
};

// A read-only view of a `MainPlaylist` document, the screen's list as the content server sends
// it. The name of the root element is not checked; children are found by name directly below
// their parent; every value is the text of its element, "" when absent. The view does not own
// the document, which must outlive it.
class MainPlaylist {
 public:
  explicit MainPlaylist(const pugi::xml_document& document) : root_(document.document_element()) {}
  explicit MainPlaylist(pugi::xml_node root) : root_(root) {}

  // Holds a `config` or a `timeline`. Anything else, such as a portal's page or a server's error
  // document, is no main playlist, whatever its root is called.
  bool isMainPlaylist() const { return root_.child("config") || root_.child("timeline"); }

  pugi::xml_node root() const { return root_; }
  std::string hash() const { return elementText(root_, "hash"); }
  std::string uidlist() const { return elementText(root_, "uidlist"); }

  // ---- config
  pugi::xml_node config() const { return root_.child("config"); }
  std::string configText(const char* name) const { return elementText(config(), name); }
  std::string ativacao() const { return configText("ativacao"); }  // the pairing state
  std::string codigo() const { return configText("codigo"); }
  std::string codigo_curto() const { return configText("codigo_curto"); }
  std::string debug() const { return configText("debug"); }
  std::string otimizacao() const { return configText("otimizacao"); }
  std::string workinghours() const { return configText("workinghours"); }
  EntertainmentPackageRef entretenimentos() const;
  std::vector<AssetRef> assets() const;
  UpdateRef update() const;
  pugi::xml_node paths() const { return config().child("paths"); }

  // ---- timeline
  std::vector<MainPlaylistItem> items() const;
  int itemCount() const;

 private:
  pugi::xml_node itemsNode() const { return root_.child("timeline").child("items"); }

  pugi::xml_node root_;
};

}  // namespace krw
