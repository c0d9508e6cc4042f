#pragma once
#include <map>
#include <set>
#include <string>

#include "platform/loop/Timers.h"
#include "store/Assets.h"
#include "store/EntertainmentPackage.h"
#include "store/LocalStore.h"
#include "store/MediaCache.h"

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

// Subsystem 2, the local content store: its wired parts (files, configuration, cached playlists,
// cache records and access table, heartbeat) reading the rest of the player through one context,
// and the download counters and entertainment-package state beside them.
class Store : public LocalStore {
 public:
  explicit Store(PlayerApp& app);

  // ---- media downloads and their progress over the four download queues
  MediaCache mediaCache;
  // A queue key: one of "main", "video", "imagem", "gif", or "" for all four; any other selects none.
  double get_Download_Progress_OverralDownloadProgress(const std::string& queue = "") const;
  double get_Download_Progress_DownloadBytesLoaded(const std::string& queue = "") const;
  double get_Download_Progress_DownloadBytesTotal(const std::string& queue = "") const;
  int getDownloadChildrens(const std::string& queue = "") const;

  // ---- cache tables
  std::map<std::string, Delay> Global_UniqIntervals;  // wait key to its poll
  std::set<std::string> Global_FileIntegrityChecker_Invalidated;
  std::set<std::string> Global_FileIntegrityChecker_Validated;
  int Global_FileIntegrityChecker = 1;  // downloads are verified by MD5

  // ---- downloads before playback
  int Global_FalhasLoaders = 0;
  bool Global_FalhasLoaders_ExibindoFalha = false;
  double Global_TempoBaixandoConteudos = 0;  // seconds the walker waited for content

  // ---- entertainment package
  bool Global_entretenimentos_Installed = false;
  std::string Global_entretenimentos_VersionInstalled = "0";  // no package installed
  int Global_entretenimentos_checkUpdate_tentativas = 0;
  EntertainmentStatus Global_appStatus;
  EntertainmentPackage entertainment;
  // The package check the playlist load and poll call; `md5` is the archive's digest when the
  // playlist gives one (`config/entretenimentos/md5`, `md5b` for the debug channel).
  void entretenimentos_checkUpdate(const std::string& version = "", const std::string& locator = "",
                                   const std::string& required = "0", const std::string& md5 = "") {
    entertainment.entretenimentos_checkUpdate(version, locator, required, md5);
  }

  // ---- the assets of the main playlist
  Assets assets;
  void carregarAssets() { assets.carregarAssets(); }

 private:
  PlayerApp& app_;
};

}  // namespace krw
