#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/fs/FileSystem.h"

namespace krw {

class Loader;
class PlayerApp;

// The HTML entertainment package: a zip archive of pages unpacked into "cache/entretenimentos/"
// with its installed version in "entretenimentos.xml" there. The check compares that version
// with the one the main playlist wants and, when they differ, downloads and installs the
// archive; during start-up it holds the gate of the main-playlist load until it ends.
//
// The package is code that runs in the web view, so an archive is installed only whole: when
// the playlist gives an `md5` for it, only an archive with that digest; never an entry that
// would land outside the package folder; and put together in a folder of its own, a copy of the
// installed package with the archive unpacked over it and the version file written, which then
// takes the package folder's place in one step. A failed or interrupted install keeps the
// previous version in place and recorded. The archive comes into a file, never into memory.
class EntertainmentPackage {
 public:
  static constexpr const char* kFolder = "cache/entretenimentos";
  static constexpr const char* kVersionFile = "cache/entretenimentos/entretenimentos.xml";
  // Below the storage root, on the package folder's file system: the download, the package
  // being put together, and the installed one while it steps aside.
  static constexpr const char* kInstallFolder = ".krw-install";

  explicit EntertainmentPackage(PlayerApp& app) : app_(app) {}
  EntertainmentPackage(const EntertainmentPackage&) = delete;
  EntertainmentPackage& operator=(const EntertainmentPackage&) = delete;

  // `md5`: the archive's digest as hex text, "" when the playlist gives none.
  void entretenimentos_checkUpdate(const std::string& versionToCompare = "", const std::string& downloadURL = "",
                                   const std::string& required = "0", const std::string& md5 = "");
  std::string entretenimentos_checkVersionInstalled();
  // At start, before anything reads the package: undoes what an install stopped halfway left.
  void finishInterruptedInstall();

 private:
  struct Check {
    std::string version, url, required, md5;
  };

  bool startupWaits() const;
  void show(const std::string& text, bool forced);
  void startDownload(const Check& check);
  void onProgress(const Check& check, Loader& loader);
  void onFailure(const Check& check);
  void onComplete(const Check& check, const Loader& loader);
  bool retryWanted(const std::string& required, int failures, bool afterTransferFailure) const;
  void retryLater(const Check& check);
  void end(bool confirmInstalled);
  void releaseDownload();
  void checkAgainWithStoredSettings();

  struct Folders {
    std::string install, staging, retired, package;
  };
  std::optional<Folders> folders() const;
  bool install(const Check& check, const Loader& download);
  bool stage(const std::string& archive, const Folders& at, const std::string& version);
  bool unpackStaged(const std::string& archive, const std::string& staging);
  FsStatus switchIn(const Folders& at);
  void recordInstalled(const std::string& version);

  PlayerApp& app_;
  std::shared_ptr<Loader> download_;
};

}  // namespace krw
