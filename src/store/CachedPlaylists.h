#pragma once
#include <optional>
#include <string>

#include <pugixml.hpp>

#include "store/FileHelpers.h"
#include "store/StoreContext.h"

namespace krw {

// The cached copies of the main playlist and the sub-playlists: their tests and readers, and
// the clean-up that runs when the server reports the screen as not paired.
class CachedPlaylists {
 public:
  CachedPlaylists(StoreContext& ctx, StoreFiles& files) : ctx_(ctx), files_(files) {}

  bool Global_apagouInformacoesAntesAtivacao = false;
  bool Global_limpouLogPlayer = false;
  bool Global_jaApagouArquivosBackups = false;

  bool verificaCacheXMLPrincipalExiste();
  bool verificaBackupCacheXMLPrincipalExiste();
  // The readers parse what the matching test found usable; nothing when it no longer parses.
  std::optional<pugi::xml_document> carregaCacheXMLPrincipal();
  std::optional<pugi::xml_document> carregaBackupCacheXMLPrincipal();
  bool verificaCacheSubXMLExiste(const std::string& cacheName);
  std::optional<pugi::xml_document> carregaCacheSubXML(const std::string& cacheName);
  // "cache/xmls/" + cache name, when the name is one safe segment.
  std::optional<std::string> subPlaylistPath(const std::string& cacheName) const;

  void apagarArquivosAntesAtivacao();
  void limparLogPlayer();
  void apagarArquivosBackups();

 private:
  StoreContext& ctx_;
  StoreFiles& files_;
};

}  // namespace krw
