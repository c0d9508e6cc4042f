#pragma once
#include <map>
#include <set>
#include <string>

#include "platform/loop/Timers.h"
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

 private:
  PlayerApp& app_;
};

}  // namespace krw
