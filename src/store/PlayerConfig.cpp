/*
 * Loads, repairs and saves the configuration record. `_init_gerarConfig` takes the document that
 * `carregarConfig` finds in the stored file, a newly created one, the backup or the cached main
 * playlist, and puts it into `Global_Config`. From then on the readers and `setValue` work on that
 * document in memory, so a changed value reaches the disk only with a later save. Creation and
 * saving both schedule a backup of the text they have just written.
 */
#include "store/PlayerConfig.h"

#include "shell/ShellContext.h"
#include "store/LocalStoreLayout.h"
#include "store/XmlText.h"

namespace krw {
namespace {
constexpr double kRestoreDelaySeconds = 7.5;
constexpr int kSaveFrames = 2;
const std::string kBackupName = layout::kConfig;

// What a lost configuration can get back from the cached main playlist.
constexpr const char* kRebuiltElements[] = {"codigo",
                                            "ativacao",
                                            "lastversion",
                                            "lastversionpath",
                                            "runtimeversionx86",
                                            "runtimeversionx64",
                                            "usargpu",
                                            "usarreproducaootimizada"};
}  // namespace

std::optional<pugi::xml_document> PlayerConfig::carregarConfig() {
  ctx_.trace(kTraceInfo, "carregarConfig");
  if (!files_.existeArquivo(layout::kConfig)) {
    // A missing file leads to the fallback only when a backup exists and either it can be read or
    // a cached playlist can stand in for it. With no backup at all, a cached playlist is not
    // consulted and a new file is created.
    const bool backupHelps =
        files_.existeArquivoBackup(kBackupName) &&
        (files_.pegarArquivoBackup(kBackupName) || cachedPlaylists_.verificaCacheXMLPrincipalExiste() ||
         cachedPlaylists_.verificaBackupCacheXMLPrincipalExiste());
    if (backupHelps) return fallBack();
    // A document here means the new file could not be written. After a successful write the result
    // is empty and control goes on to the normal read below.
    if (auto created = createFile()) return created;
  }
  if (auto loaded = parseXmlElement(files_.lerArquivo(layout::kConfig))) return loaded;
  return fallBack();
}

std::optional<pugi::xml_document> PlayerConfig::createFile() {
  pugi::xml_document doc;
  auto data = doc.append_child("data");
  data.append_child("codigo");
  data.append_child("ativacao").text().set("0");
  data.append_child("deviceid").text().set(ctx_.deviceKey().c_str());
  data.append_child("currentversion").text().set(ctx_.appVersion().c_str());
  const std::string text = xmlFileForm(doc);
  if (files_.salvarArquivo(layout::kConfig, text)) {
    files_.scheduleBackup(kBackupName, text);
    return std::nullopt;  // read back like any stored file
  }
  // Start-up needs a record even when the file cannot be written: go on with the new one.
  ctx_.trace(kTraceError, "carregarConfig: the new configuration could not be written");
  return doc;
}

std::optional<pugi::xml_document> PlayerConfig::fallBack() {
  if (!files_.existeArquivoBackup(kBackupName)) return std::nullopt;
  if (auto backup = files_.pegarArquivoBackup(kBackupName)) {
    // The text is made now because the document itself goes to the caller, which moves it into
    // `Global_Config` long before the timer runs.
    ctx_.timers.delayedCall(kRestoreDelaySeconds,
                            [this, text = xmlFileForm(*backup)] { files_.salvarArquivo(layout::kConfig, text); });
    return backup;
  }
  // Reached only when a backup exists but gave no document.
  return rebuildFromCachedPlaylist();
}

std::optional<pugi::xml_document> PlayerConfig::rebuildFromCachedPlaylist() {
  std::optional<pugi::xml_document> playlist;
  if (cachedPlaylists_.verificaCacheXMLPrincipalExiste()) {
    playlist = cachedPlaylists_.carregaCacheXMLPrincipal();
  } else if (cachedPlaylists_.verificaBackupCacheXMLPrincipalExiste()) {
    playlist = cachedPlaylists_.carregaBackupCacheXMLPrincipal();
  }
  if (!playlist) return std::nullopt;
  const auto config = playlist->document_element().child("config");
  pugi::xml_document doc;
  auto data = doc.append_child("data");
  for (const char* name : kRebuiltElements) {
    // Elements the playlist lacks are left out. The copy is deep, as `playlist` is destroyed on
    // return.
    if (const auto element = config.child(name)) data.append_copy(element);
  }
  return doc;
}

void PlayerConfig::salvarConfig() {
  // The text is built when the timer runs, so values set during these two frames are saved too.
  ctx_.timers.delayedCallFrames(kSaveFrames, [this] { _salvarConfig(); });
}

bool PlayerConfig::_salvarConfig() {
  ctx_.trace(kTraceInfo, "_salvarConfig");
  // Nothing is written while the player is closing or before permissions are settled, and the save
  // is not queued for later.
  if (!ctx_.mayWrite()) return false;
  const std::string text = xmlFileForm(Global_Config);
  if (!files_.salvarArquivo(layout::kConfig, text)) {
    ctx_.trace(kTraceInfo, "_salvarConfig: not written");
    return false;
  }
  // Scheduled only after the file is written, so a failed write leaves the backup as it was.
  files_.scheduleBackup(kBackupName, text);
  return true;
}

void PlayerConfig::_init_gerarConfig() {
  auto loaded = carregarConfig();
  if (loaded && loaded->document_element()) {
    Global_Config = std::move(*loaded);
  } else {
    Global_Config.reset();
    Global_Config.append_child("data").append_child("codigo").text().set(ctx_.deviceKey().c_str());
  }
  Global_Config_Carregado = true;
}

std::string PlayerConfig::Status_Ativacao_TV(bool store) {
  // Before the record is loaded, the last remembered state answers, which starts as "0".
  if (!Global_Config_Carregado) return Global_StatusAtivacaoTV;
  std::string state = value("ativacao");
  if (store) Global_StatusAtivacaoTV = state;
  return state;
}

std::string PlayerConfig::value(const char* element) const {
  // pugixml passes null handles along, so a missing root or child ends in "" without a check.
  return Global_Config.document_element().child(element).text().as_string();
}

void PlayerConfig::setValue(const char* element, const std::string& text) {
  auto root = Global_Config.document_element();
  if (!root) root = Global_Config.append_child("data");
  auto child = root.child(element);
  if (!child) child = root.append_child(element);
  child.text().set(text.c_str());
}

}  // namespace krw
