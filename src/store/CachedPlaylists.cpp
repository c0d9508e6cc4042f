/*
 * Tests and reads the cached main playlist, its backup and the sub-playlists through StoreFiles,
 * and clears the main playlist, the play log and the backup folder on request. A sub-playlist name
 * has to pass subPlaylistPath before it becomes part of a path. The clean-up steps are latched by
 * flags, so repeated calls do not wipe the files again.
 */
#include "store/CachedPlaylists.h"

#include "shell/ShellContext.h"
#include "store/LocalStoreLayout.h"
#include "store/SafePath.h"
#include "store/XmlText.h"

namespace krw {
namespace {
const std::string kMainBackup = std::string(layout::kBackupFolder) + layout::kMainPlaylistCache;
}  // namespace

bool CachedPlaylists::verificaCacheXMLPrincipalExiste() { return files_.isUsableXml(layout::kMainPlaylistCache); }

bool CachedPlaylists::verificaBackupCacheXMLPrincipalExiste() { return files_.isUsableXml(kMainBackup); }

std::optional<pugi::xml_document> CachedPlaylists::carregaCacheXMLPrincipal() {
  return parseXmlElement(files_.lerArquivo(layout::kMainPlaylistCache));
}

std::optional<pugi::xml_document> CachedPlaylists::carregaBackupCacheXMLPrincipal() {
  return parseXmlElement(files_.lerArquivo(kMainBackup));
}

std::optional<std::string> CachedPlaylists::subPlaylistPath(const std::string& cacheName) const {
  if (!isSafeSegment(cacheName)) {
    ctx_.trace(kTraceError, "CachedPlaylists: refused sub-playlist cache name", cacheName);
    return std::nullopt;
  }
  return files_.pathBelow(layout::kSubPlaylistFolder, cacheName);
}

bool CachedPlaylists::verificaCacheSubXMLExiste(const std::string& cacheName) {
  // An empty name answers false here, before subPlaylistPath could trace it as a refusal.
  if (cacheName.empty()) return false;
  const auto path = subPlaylistPath(cacheName);
  return path && files_.isUsableXml(*path);
}

std::optional<pugi::xml_document> CachedPlaylists::carregaCacheSubXML(const std::string& cacheName) {
  const auto path = subPlaylistPath(cacheName);
  if (!path) return std::nullopt;
  return parseXmlElement(files_.lerArquivo(*path));
}

void CachedPlaylists::apagarArquivosAntesAtivacao() {
  ctx_.trace(kTraceInfo, "apagarArquivosAntesAtivacao");
  // Without permission to write the flag stays down, so a later call can still do the clean-up.
  if (!ctx_.mayWrite() || Global_apagouInformacoesAntesAtivacao) return;
  if (files_.existeArquivo(layout::kMainPlaylistCache)) files_.apagarArquivo(layout::kMainPlaylistCache);
  limparLogPlayer();
  apagarArquivosBackups();
  Global_apagouInformacoesAntesAtivacao = true;
}

void CachedPlaylists::limparLogPlayer() {
  if (!ctx_.mayWrite() || Global_limpouLogPlayer) return;
  files_.salvarArquivo(layout::kPlayLogFile, kLineEnd, false);
  // The native path is worked out only when a debug trace is wanted.
  if (ctx_.trace.wanted(kTraceDebug))
    ctx_.trace(kTraceDebug, "limparLogPlayer", files_.arquivoNativePath(layout::kPlayLogFile).value_or(""));
  Global_limpouLogPlayer = true;
}

void CachedPlaylists::apagarArquivosBackups() {
  if (Global_jaApagouArquivosBackups) return;
  // Raised before the removal, so later calls do not repeat one that failed.
  Global_jaApagouArquivosBackups = true;
  files_._apagarRecursivo("backup");
}

}  // namespace krw
