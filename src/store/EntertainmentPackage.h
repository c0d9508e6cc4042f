#pragma once
#include <memory>
#include <string>
#include <string_view>

namespace krw {

class Loader;
class PlayerApp;

// The HTML entertainment package: a zip archive of pages unpacked into "cache/entretenimentos/"
// with its installed version in "entretenimentos.xml" there. The check compares that version
// with the one the main playlist wants and, when they differ, downloads and installs the
// archive; during start-up it holds the gate of the main-playlist load until it ends.
//
// The package is code that runs in the web view, so an archive is installed only whole: when
// the playlist gives an `md5` for it, only an archive with that digest; never one with an entry
// that would land outside the package folder; and unpacked first into a folder of its own whose
// files replace those of the package folder only once everything has unpacked. A failed install
// keeps the previous version in place and recorded.
class EntertainmentPackage {
 public:
  static constexpr const char* kFolder = "cache/entretenimentos";
  static constexpr const char* kVersionFile = "cache/entretenimentos/entretenimentos.xml";
  static constexpr const char* kStagingFolder = ".krw-install/entretenimentos";

  explicit EntertainmentPackage(PlayerApp& app) : app_(app) {}
  EntertainmentPackage(const EntertainmentPackage&) = delete;
  EntertainmentPackage& operator=(const EntertainmentPackage&) = delete;

  // `md5`: the archive's digest as hex text, "" when the playlist gives none.
  void entretenimentos_checkUpdate(const std::string& versionToCompare = "", const std::string& downloadURL = "",
                                   const std::string& required = "0", const std::string& md5 = "");
  std::string entretenimentos_checkVersionInstalled();
  // Writes the version file and records the version as installed; false when it could not be written.
  bool entretenimentos_updateVersionInstalled(const std::string& version);

 private:
  struct Check {
    std::string version, url, required, md5;
  };

  bool startupWaits() const;
  void show(const std::string& text, bool forced);
  void startDownload(const Check& check);
  void onProgress(const Loader& loader);
  void onFailure(const Check& check);
  void onComplete(const Check& check, const Loader& loader);
  bool retryWanted(const std::string& required, int failures, bool afterTransferFailure) const;
  void retryLater(const Check& check);
  void end(bool confirmInstalled);
  void checkAgainWithStoredSettings();

  bool install(const Check& check, std::string_view archive);
  bool unpackStaged(std::string_view archive, const std::string& staging);
  bool moveOver(const std::string& staging, const std::string& package);

  PlayerApp& app_;
  std::shared_ptr<Loader> download_;
};

}  // namespace krw
