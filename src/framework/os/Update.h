#pragma once
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "framework/os/UpdateDescriptor.h"
#include "platform/net/Http.h"
#include "platform/net/HttpClient.h"

namespace krw {

class PlayerApp;

enum class UpdateEvent { Updated, UpdateError };

// The step of an update under way, for the caller's status line.
struct UpdateStatusMessage {
  std::string locale_string;  // MessageTable key of the step
  std::string percent;        // "NN%" while downloading with a known total, else ""
};

// The self-updater of the desktop edition. It reads the update block of the descriptor at
// updateURL, downloads the package it names into a folder only the player's user can use, checks
// the package's detached signature against the publisher key of the player's package folder,
// makes the new version's folder as a copy of the running one with the package unpacked into it,
// switches the versions folder's current link to it and restarts through the launcher. The
// outcome is one event, "updated" (nothing to do) or "updateError" (any failure); an installed
// update reports nothing, the restart follows.
class Update {
 public:
  // The publisher's public key, in the package folder.
  static constexpr const char* kPublicKeyFile = "update-key.pem";
  // Below the storage root; the downloaded package and nothing else.
  static constexpr const char* kDownloadFolder = "update";

  explicit Update(PlayerApp& app);
  ~Update();
  Update(const Update&) = delete;
  Update& operator=(const Update&) = delete;

  std::string updateURL;
  UpdateStatusMessage statusMSG;

  void addEventListener(UpdateEvent event, std::function<void()> listener);
  void removeEventListener(UpdateEvent event);
  void initialize();

 private:
  void updateDescriptorLoaderCompleted(const HttpResponse& response);
  void downloadUpdate();
  void downloadProgress(int64_t received, std::optional<int64_t> total);
  void downloadCompleted(const HttpResponse& response);
  void signatureCompleted(const HttpResponse& response);
  void installUpdate(const std::string& signature);
  std::optional<std::string> readVerifiedPackage(const std::string& signature);
  // "" when the assembled folder of the new version is the one the descriptor named, else why not.
  std::string assembledVersionProblem(const std::string& folder) const;
  std::string runningFolderName() const;
  void restartIntoNewVersion();
  void failed(const std::string& why);
  void report(UpdateEvent event);
  UpdateHost host() const;
  HttpClient::RequestId get(const std::string& url, std::function<void(const HttpResponse&)> done,
                            const std::string& saveTo = "");

  PlayerApp& app_;
  std::map<UpdateEvent, std::function<void()>> listeners_;
  UpdateChoice choice_;
  std::string downloadedFile;
  HttpClient::RequestId request_ = 0;  // the request under way, 0 when none
};

}  // namespace krw
