#include "store/EntertainmentPackage.h"

#include <algorithm>
#include <filesystem>
#include <utility>
#include <vector>

#include "platform/codec/Md5.h"
#include "platform/codec/Zip.h"
#include "platform/fs/FileSystem.h"
#include "platform/net/Loader.h"
#include "platform/net/RequestFailure.h"
#include "shell/ComposedMessages.h"
#include "shell/PlayerApp.h"
#include "store/DownloadAcceptance.h"
#include "store/XmlText.h"

namespace krw {

namespace {
namespace fs = std::filesystem;

constexpr int kDownloadCap = 15;  // no download starts once more than this many have
constexpr double kRetrySeconds = 10;
constexpr double kRecheckSeconds = 1200;
constexpr double kGarbageCollectionSeconds = 5;
constexpr uint64_t kUnpackReserveBytes = 8 << 20;  // the unpacked package never fills the disk
// The package may be large and the link slow; a transfer that stops moving is what fails.
constexpr double kDownloadTimeoutSeconds = 3600;
constexpr double kDownloadStallSeconds = 120;
}  // namespace

bool EntertainmentPackage::startupWaits() const { return app_.store.Global_appStatus.aguardando_entretenimentos; }

void EntertainmentPackage::show(const std::string& text, bool forced) {
  if (startupWaits()) app_.shell.mostrarTextoGlobal(text, forced);
}

void EntertainmentPackage::entretenimentos_checkUpdate(const std::string& versionToCompare,
                                                       const std::string& downloadURL, const std::string& required,
                                                       const std::string& md5) {
  auto& store = app_.store;
  auto& status = store.Global_appStatus;
  if (app_.upkeep.Global_appIraReiniciar) return;
  if (store.Global_entretenimentos_VersionInstalled == "0") {
    store.Global_entretenimentos_VersionInstalled = entretenimentos_checkVersionInstalled();
  }
  if (downloadURL.empty()) {
    status.entretenimentos_em_verificacao = false;
    return;
  }
  if (status.entretenimentos_tentativas_download > kDownloadCap) {
    show(ComposedMessages{app_.shell.Global_Locale}.connectionProblemShort(), true);
    status.entretenimentos_em_verificacao = false;
    return;
  }
  const std::string& installed = store.Global_entretenimentos_VersionInstalled;
  if (status.baixando_entretenimentos) return;
  if (installed == "0" || installed != versionToCompare) {
    if (app_.shell.Global_autoRestarted) {
      // A restarted run shortens its start-up; the ordinary start it restarts into downloads.
      app_.upkeep.disposeAll_and_restartApp();
      return;
    }
    startDownload({versionToCompare, downloadURL, required, md5});
    return;
  }
  store.Global_entretenimentos_Installed = true;
  status.entretenimentos_tentativas_download = 0;
  if (app_.upkeep.Global_Status == "aguardando-conteudo") status.aguardando_entretenimentos = false;
  status.entretenimentos_em_verificacao = false;
  if (startupWaits()) app_.platform.timers.delayedCall(kRecheckSeconds, [this] { checkAgainWithStoredSettings(); });
}

void EntertainmentPackage::startDownload(const Check& check) {
  auto& store = app_.store;
  store.Global_appStatus.baixando_entretenimentos = true;
  if (startupWaits()) {
    show(ComposedMessages{app_.shell.Global_Locale}.packageDownloadStart(
             store.Global_entretenimentos_checkUpdate_tentativas > 0),
         true);
    app_.upkeep.Global_Status = "baixando-entretenimento";
  }
  const std::string url = app_.shell.resourceUrls.getURL(check.url);
  ++store.Global_appStatus.entretenimentos_tentativas_download;
  LoaderOptions options;
  options.name = "entretenimentos_checkUpdate_" + std::to_string(app_.platform.clock.wallMs());
  options.timeoutSeconds = kDownloadTimeoutSeconds;
  options.stallSeconds = kDownloadStallSeconds;
  download_ = Loader::data(app_.platform.http, url, options);
  download_->onProgress = [this](Loader& l) { onProgress(l); };
  download_->onError = [this, check](Loader&) { onFailure(check); };
  download_->onComplete = [this, check](Loader& l) { onComplete(check, l); };
  download_->load();
}

void EntertainmentPackage::onProgress(const Loader& loader) {
  auto& status = app_.store.Global_appStatus;
  if (loader.bytesTotal() <= 0 || !startupWaits()) return;
  const int percent =
      static_cast<int>(static_cast<double>(loader.bytesLoaded()) * 100 / static_cast<double>(loader.bytesTotal()));
  if (percent == status.baixando_entretenimentos_progress) return;
  status.baixando_entretenimentos_progress = percent;
  show(ComposedMessages{app_.shell.Global_Locale}.packageProgress(percent), false);
}

// With nothing installed and the start-up waiting, `required` decides how often to try again.
bool EntertainmentPackage::retryWanted(const std::string& required, int failures, bool afterTransferFailure) const {
  if (app_.store.Global_entretenimentos_VersionInstalled != "0" || !startupWaits()) return false;
  return (required == "1" && failures < 3) || required == "2" || (afterTransferFailure && failures == 0);
}

void EntertainmentPackage::onFailure(const Check& check) {
  auto& store = app_.store;
  app_.shell.myTrace(kTraceError, "entretenimentos_checkUpdate: download failed:",
                     download_ ? failedRequestText(download_->response()) : failedRequestText(check.url, "no download"));
  app_.shell.resourceUrls.updateURLStatus(check.url, false);
  store.Global_appStatus.baixando_entretenimentos = false;
  const int before = store.Global_entretenimentos_checkUpdate_tentativas++;
  if (retryWanted(check.required, before, true)) {
    retryLater(check);
    return;
  }
  store.Global_appStatus.entretenimentos_em_verificacao = false;
  download_.reset();
}

void EntertainmentPackage::onComplete(const Check& check, const Loader& loader) {
  auto& store = app_.store;
  const auto announced = static_cast<uint64_t>(std::max<int64_t>(0, loader.announcedSize().value_or(0)));
  const bool accepted = isAcceptedStatus(loader.httpStatus()) &&
                        validadeDownloadedContent(loader.content().size(), announced, loader.httpStatus());
  if (accepted && install(check, loader.content())) {
    store.Global_entretenimentos_checkUpdate_tentativas = 0;
  } else {
    if (accepted) app_.shell.resourceUrls.updateURLStatus(check.url, false);
    ++store.Global_entretenimentos_checkUpdate_tentativas;
  }
  store.Global_appStatus.baixando_entretenimentos = false;
  if (retryWanted(check.required, store.Global_entretenimentos_checkUpdate_tentativas, false)) {
    retryLater(check);
    return;
  }
  end(store.Global_entretenimentos_VersionInstalled != "0");
}

void EntertainmentPackage::retryLater(const Check& check) {
  download_.reset();
  app_.platform.timers.delayedCall(kRetrySeconds, [this, check] {
    entretenimentos_checkUpdate(check.version, check.url, check.required, check.md5);
  });
  show(ComposedMessages{app_.shell.Global_Locale}.connectionProblem(), true);
}

void EntertainmentPackage::end(bool confirmInstalled) {
  auto& store = app_.store;
  if (confirmInstalled) {
    store.Global_entretenimentos_Installed = true;
    store.Global_appStatus.entretenimentos_tentativas_download = 0;
    app_.platform.timers.delayedCall(kRecheckSeconds, [this] { checkAgainWithStoredSettings(); });
  }
  store.Global_appStatus.entretenimentos_em_verificacao = false;
  download_.reset();
}

// The package settings of the configuration at the moment of the check.
void EntertainmentPackage::checkAgainWithStoredSettings() {
  const auto stored = app_.store.config.Global_Config.document_element().child("entretenimentos");
  const auto text = [&stored](const char* name) { return std::string(stored.child(name).text().as_string()); };
  const bool debug = app_.shell.isDebug;
  entretenimentos_checkUpdate(text(debug ? "lastversionb" : "lastversion"), text(debug ? "pathb" : "path"),
                              text("required"), text(debug ? "md5b" : "md5"));
}

std::string EntertainmentPackage::entretenimentos_checkVersionInstalled() {
  auto& files = app_.store.files;
  if (!files.existeArquivo(kVersionFile)) return "0";
  const auto doc = parseXmlElement(files.lerArquivo(kVersionFile));
  if (!doc) return "0";
  const std::string version = doc->document_element().child("version").text().as_string();
  return version.empty() ? "0" : version;
}

bool EntertainmentPackage::entretenimentos_updateVersionInstalled(const std::string& version) {
  pugi::xml_document doc;
  doc.append_child("entretenimentos").append_child("version").text().set(version.c_str());
  if (!app_.store.files.writeNow(kVersionFile, xmlFileForm(doc))) return false;
  app_.store.Global_entretenimentos_Installed = true;
  app_.store.Global_entretenimentos_VersionInstalled = version;
  return true;
}

bool EntertainmentPackage::install(const Check& check, std::string_view archive) {
  auto& shell = app_.shell;
  if (!check.md5.empty() && !sameDigest(md5Hex(archive), check.md5)) {
    shell.myTrace(kTraceError, "entretenimentos: the archive does not have the digest the playlist gives");
    return false;
  }
  const auto staging = app_.store.files.resolve(kStagingFolder);
  const auto package = app_.store.files.resolve(kFolder);
  if (!staging || !package) return false;
  FileSystem::remove(staging->string());
  const bool installed = unpackStaged(archive, staging->string()) && moveOver(staging->string(), package->string()) &&
                         entretenimentos_updateVersionInstalled(check.version);
  FileSystem::remove(staging->string());
  if (!installed) return false;
  app_.platform.timers.delayedCall(kGarbageCollectionSeconds, [this] { app_.upkeep.GarbageCollection(false); });
  shell.resourceUrls.updateURLStatus(check.url, true);
  return true;
}

bool EntertainmentPackage::unpackStaged(std::string_view archive, const std::string& staging) {
  const ZipArchive zip = ZipArchive::fromBytes(std::string(archive));
  const ZipExtraction unpacked = zip.extractAll(staging, kUnpackReserveBytes);
  for (const std::string& name : unpacked.unsafeNames)
    app_.shell.myTrace(kTraceError, "entretenimentos: skipped an entry that leads out of the package:", name);
  if (!unpacked.ok)
    app_.shell.myTrace(kTraceError, "entretenimentos: the archive cannot be installed:", unpacked.error);
  return unpacked.ok;
}

// Each unpacked file replaces the package's file of that name; files the new package lacks stay.
// The names were checked when the archive was unpacked, and only this code writes the folder.
bool EntertainmentPackage::moveOver(const std::string& staging, const std::string& package) {
  std::vector<std::pair<std::string, bool>> entries;  // relative path, is a folder
  std::error_code ec;
  for (fs::recursive_directory_iterator it(staging, ec), end; !ec && it != end; it.increment(ec)) {
    entries.emplace_back(fs::relative(it->path(), staging, ec).generic_string(), it->is_directory(ec));
  }
  if (ec) return false;
  for (const auto& [relative, isFolder] : entries) {
    const std::string target = package + "/" + relative;
    const FsStatus moved =
        isFolder ? FileSystem::makeDirs(target) : FileSystem::rename(staging + "/" + relative, target);
    if (!moved) {
      app_.shell.myTrace(kTraceError, "entretenimentos: installing failed:", moved.error);
      return false;
    }
  }
  return true;
}

}  // namespace krw
