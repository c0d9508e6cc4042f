#pragma once
#include <map>
#include <set>
#include <string>

#include "platform/loop/Timers.h"
#include "store/LocalStore.h"

namespace krw {

class PlayerApp;

// The start-up status of the entertainment package.
struct EntertainmentStatus {
  bool aguardando_entretenimentos = true;
  bool entretenimentos_em_verificacao = true;
  bool baixando_entretenimentos = false;
  double baixando_entretenimentos_progress = 0;
  int entretenimentos_tentativas_download = 0;
};

// Subsystem 2, the local content store: every file below the storage root, the cache tables,
// the download failure counters and the entertainment package's state.
class Store : public LocalStore {
 public:
  explicit Store(PlayerApp& app);
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // ---- cache tables
  std::map<std::string, Delay> Global_UniqIntervals;  // wait key to its poll
  std::set<std::string> Global_FileIntegrityChecker_Invalidated;
  std::set<std::string> Global_FileIntegrityChecker_Validated;
  int Global_FileIntegrityChecker = 1;  // downloads are verified by MD5

  // ---- housekeeping
  bool Global_jaApagouArquivosBackups = false;
  bool Global_limpouLogPlayer = false;
  bool Global_apagouInformacoesAntesAtivacao = false;

  // ---- downloads before playback
  int Global_FalhasLoaders = 0;
  bool Global_FalhasLoaders_ExibindoFalha = false;
  double Global_TempoBaixandoConteudos = 0;  // seconds the walker waited for content

  // ---- entertainment package
  bool Global_entretenimentos_Installed = false;
  std::string Global_entretenimentos_VersionInstalled = "0";  // no package installed
  int Global_entretenimentos_checkUpdate_tentativas = 0;
  EntertainmentStatus Global_appStatus;

 private:
  [[maybe_unused]] PlayerApp& app_;
};

}  // namespace krw
