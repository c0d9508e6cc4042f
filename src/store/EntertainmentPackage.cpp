/*
 * Keeps the unpacked package at the version asked for. A check compares versions and, when they
 * differ, starts a download into a temporary file; the loader's callbacks then install the archive
 * or count a failure, and lead to a retry timer or to the close of the check. An install builds
 * the new package beside the current one and switches folders last, so a failure before that
 * leaves the current one untouched. The steps share the store's status flags and `download_`.
 * finishInterruptedInstall must not run during a download or install, since it removes the folder
 * they work in.
 */
#include "store/EntertainmentPackage.h"

#include <algorithm>

#include "platform/codec/Zip.h"
#include "platform/net/Loader.h"
#include "platform/net/RequestFailure.h"
#include "shell/ComposedMessages.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"
#include "store/DownloadAcceptance.h"
#include "store/FileDownload.h"
#include "store/Store.h"
#include "store/XmlText.h"
#include "upkeep/Upkeep.h"

namespace krw {

namespace {
// Has to equal the last part of kVersionFile: stage writes the version under this name and
// entretenimentos_checkVersionInstalled reads it back through that path.
constexpr const char* kVersionFileName = "entretenimentos.xml";

constexpr int kDownloadCap = 15;  // no download starts once more than this many have
constexpr double kRetrySeconds = 10;
constexpr double kRecheckSeconds = 1200;
constexpr double kGarbageCollectionSeconds = 5;
// 8 << 20 is 8,388,608 bytes, or 8 MiB.
constexpr uint64_t kUnpackReserveBytes = 8 << 20;  // the unpacked package never fills the disk
// The package may be large and the link slow; a transfer that stops moving is what fails.
constexpr double kDownloadTimeoutSeconds = 3600;
constexpr double kDownloadStallSeconds = 120;
}  // namespace

bool EntertainmentPackage::startupWaits() const { return app_.store.Global_appStatus.aguardando_entretenimentos; }

void EntertainmentPackage::show(const std::string& text, bool forced) {
  // Once the start-up no longer waits, package messages stay off the screen.
  if (startupWaits()) app_.shell.mostrarTextoGlobal(text, forced);
}

void EntertainmentPackage::entretenimentos_checkUpdate(const std::string& versionToCompare,
                                                       const std::string& downloadURL, const std::string& required,
                                                       const std::string& md5) {
  auto& store = app_.store;
  auto& status = store.Global_appStatus;
  if (app_.upkeep.Global_appIraReiniciar) return;
  // "0" stands for no known version, so the disk is read again at each check until one is found.
  if (store.Global_entretenimentos_VersionInstalled == "0") {
    store.Global_entretenimentos_VersionInstalled = entretenimentos_checkVersionInstalled();
  }
  if (downloadURL.empty()) {
    status.entretenimentos_em_verificacao = false;
    return;
  }
  // The count rises when a download starts: at 15 a sixteenth may still start, at 16 no more do.
  // Finding the wanted version, or ending with one installed, sets it back to 0.
  if (status.entretenimentos_tentativas_download > kDownloadCap) {
    show(ComposedMessages{app_.shell.messages()}.connectionProblemShort(), true);
    status.entretenimentos_em_verificacao = false;
    return;
  }
  const std::string& installed = store.Global_entretenimentos_VersionInstalled;
  // A check that comes in during a download leaves the flags alone; the running download's
  // callbacks close them.
  if (status.baixando_entretenimentos) return;
  // The versions are compared as text for equality, not for order, so a playlist that names an
  // older version has it downloaded too.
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
  // Lets the main-playlist load go on, but only when the player is in the state that waits for
  // content.
  if (app_.upkeep.Global_Status == "aguardando-conteudo") status.aguardando_entretenimentos = false;
  status.entretenimentos_em_verificacao = false;
  if (startupWaits()) app_.platform.timers.delayedCall(kRecheckSeconds, [this] { checkAgainWithStoredSettings(); });
}

void EntertainmentPackage::startDownload(const Check& check) {
  auto& store = app_.store;
  // Raised before anything can fail, because onFailure and onComplete are what lower it again.
  store.Global_appStatus.baixando_entretenimentos = true;
  if (startupWaits()) {
    show(ComposedMessages{app_.shell.messages()}.packageDownloadStart(
             store.Global_entretenimentos_checkUpdate_tentativas > 0),
         true);
    app_.upkeep.setStatus("baixando-entretenimento");
  }
  const std::string url = app_.shell.resourceUrl(check.url);
  ++store.Global_appStatus.entretenimentos_tentativas_download;
  LoaderOptions options;
  options.name = "entretenimentos_checkUpdate_" + std::to_string(app_.platform.clock.wallMs());
  options.timeoutSeconds = kDownloadTimeoutSeconds;
  options.stallSeconds = kDownloadStallSeconds;
  options.maxBodyBytes = app_.settings.maxPackageBytes;
  // The digest is asked for only when there is one to compare with; install reads it through
  // bodyMd5.
  options.digestBody = !check.md5.empty();
  const auto at = folders();
  if (!at) {
    // No loader exists at this point, so onFailure traces the address with "no download" instead
    // of a response. The attempt has been counted all the same.
    onFailure(check);
    return;
  }
  FileSystem::makeDirs(at->install);
  download_ = Loader::video(app_.platform.http, url, partialPathFor(at->install + "/entretenimentos.zip"), options);
  // The handlers are set before load() so that no event is missed, and each holds its own copy of
  // the check, since the caller's is gone by the time they run.
  download_->onProgress = [this, check](Loader& l) { onProgress(check, l); };
  download_->onError = [this, check](Loader&) { onFailure(check); };
  download_->onComplete = [this, check](Loader& l) { onComplete(check, l); };
  download_->load();
}

void EntertainmentPackage::onProgress(const Check& check, Loader& loader) {
  auto& status = app_.store.Global_appStatus;
  // The room is tested first, at each progress event, even when no size is announced or no one
  // watches the screen. The transfer is then stopped and handled like any other failure.
  if (!downloadFits(app_.platform.fs, loader.filePath(), loader)) {
    app_.shell.myTrace(kTraceError, "entretenimentos_checkUpdate: no room for the", loader.bytesTotal(), "bytes");
    loader.unload();
    onFailure(check);
    return;
  }
  if (loader.bytesTotal() <= 0 || !startupWaits()) return;
  // The fraction is cut off: 1,500,000 of 4,000,000 bytes is 37.5 and shows as 37. The text is
  // then renewed only when the whole number changes.
  const int percent =
      static_cast<int>(static_cast<double>(loader.bytesLoaded()) * 100 / static_cast<double>(loader.bytesTotal()));
  if (percent == status.baixando_entretenimentos_progress) return;
  status.baixando_entretenimentos_progress = percent;
  show(ComposedMessages{app_.shell.messages()}.packageProgress(percent), false);
}

// With nothing installed and the start-up waiting, `required` decides how often to try again.
bool EntertainmentPackage::retryWanted(const std::string& required, int failures, bool afterTransferFailure) const {
  // With any version installed there is something to play, so a failed update does not start the
  // quick retries.
  if (app_.store.Global_entretenimentos_VersionInstalled != "0" || !startupWaits()) return false;
  // For "1", onFailure passes the count before raising it, so 0, 1 and 2 retry; onComplete passes
  // it after, so only 1 and 2 do. "2" sets no limit here, but kDownloadCap still ends the series
  // in entretenimentos_checkUpdate. With other values, only a first transfer failure is tried
  // again.
  return (required == "1" && failures < 3) || required == "2" || (afterTransferFailure && failures == 0);
}

void EntertainmentPackage::onFailure(const Check& check) {
  auto& store = app_.store;
  app_.shell.myTrace(
      kTraceError, "entretenimentos_checkUpdate: download failed:",
      download_ ? failedRequestText(download_->response()) : failedRequestText(check.url, "no download"));
  app_.shell.resourceAnswered(check.url, false);
  // Lowered before a retry is planned; otherwise the retried check would take the download as
  // still running and return.
  store.Global_appStatus.baixando_entretenimentos = false;
  // Keeps the count from before this failure, so the first failure is judged as 0.
  const int before = store.Global_entretenimentos_checkUpdate_tentativas++;
  if (retryWanted(check.required, before, true)) {
    retryLater(check);
    return;
  }
  store.Global_appStatus.entretenimentos_em_verificacao = false;
  releaseDownload();
}

void EntertainmentPackage::onComplete(const Check& check, const Loader& loader) {
  auto& store = app_.store;
  // A missing or negative size becomes 0, which makes validadeDownloadedContent accept status 200
  // alone.
  const auto announced = static_cast<uint64_t>(std::max<int64_t>(0, loader.announcedSize().value_or(0)));
  const bool accepted =
      isAcceptedStatus(loader.httpStatus()) &&
      validadeDownloadedContent(static_cast<uint64_t>(loader.bytesLoaded()), announced, loader.httpStatus());
  if (accepted && install(check, loader)) {
    store.Global_entretenimentos_checkUpdate_tentativas = 0;
  } else {
    // install reports success for the address itself, so here only an archive that arrived well
    // but could not be installed is reported as failed.
    if (accepted) app_.shell.resourceAnswered(check.url, false);
    ++store.Global_entretenimentos_checkUpdate_tentativas;
  }
  store.Global_appStatus.baixando_entretenimentos = false;
  // After a successful install the recorded version is no longer "0", so this answers false and
  // the check ends.
  if (retryWanted(check.required, store.Global_entretenimentos_checkUpdate_tentativas, false)) {
    retryLater(check);
    return;
  }
  // An earlier version that survived a failed update counts as installed too: the download count
  // starts afresh and the next check comes after kRecheckSeconds.
  end(store.Global_entretenimentos_VersionInstalled != "0");
}

void EntertainmentPackage::retryLater(const Check& check) {
  // The failed attempt's file goes now, so it does not take up disk space during the wait.
  releaseDownload();
  app_.platform.timers.delayedCall(kRetrySeconds, [this, check] {
    entretenimentos_checkUpdate(check.version, check.url, check.required, check.md5);
  });
  show(ComposedMessages{app_.shell.messages()}.connectionProblem(), true);
}

void EntertainmentPackage::end(bool confirmInstalled) {
  auto& store = app_.store;
  if (confirmInstalled) {
    store.Global_entretenimentos_Installed = true;
    store.Global_appStatus.entretenimentos_tentativas_download = 0;
    app_.platform.timers.delayedCall(kRecheckSeconds, [this] { checkAgainWithStoredSettings(); });
  }
  // Lowered whether or not a package is installed, since the check is over either way.
  store.Global_appStatus.entretenimentos_em_verificacao = false;
  releaseDownload();
}

// The loader goes, and the archive's file with it.
void EntertainmentPackage::releaseDownload() {
  if (download_) download_->unload();
  download_.reset();
}

// The package settings of the configuration at the moment of the check.
void EntertainmentPackage::checkAgainWithStoredSettings() {
  const auto stored = app_.store.config.Global_Config.document_element().child("entretenimentos");
  // A missing element reads as "". A configuration without a path therefore gives an empty
  // address, and the check ends without a download.
  const auto text = [&stored](const char* name) { return std::string(stored.child(name).text().as_string()); };
  const bool debug = app_.shell.isDebug;
  entretenimentos_checkUpdate(text(debug ? "lastversionb" : "lastversion"), text(debug ? "pathb" : "path"),
                              text("required"), text(debug ? "md5b" : "md5"));
}

std::string EntertainmentPackage::entretenimentos_checkVersionInstalled() {
  auto& files = app_.store.files;
  // A missing file, one that does not parse and an empty version all answer "0", which makes the
  // next check download the package.
  if (!files.existeArquivo(kVersionFile)) return "0";
  const auto doc = parseXmlElement(files.lerArquivo(kVersionFile));
  if (!doc) return "0";
  const std::string version = doc->document_element().child("version").text().as_string();
  return version.empty() ? "0" : version;
}

std::optional<EntertainmentPackage::Folders> EntertainmentPackage::folders() const {
  const auto install = app_.store.files.resolve(kInstallFolder);
  const auto package = app_.store.files.resolve(kFolder);
  // Either all the paths are known or none is given, so callers need a single test. Staging and
  // retired lie inside the install folder, so removing that folder clears both.
  if (!install || !package) return std::nullopt;
  return Folders{*install, *install + "/entretenimentos", *install + "/entretenimentos.old", *package};
}

// A stop between the two renames of a file system that cannot swap left the package aside;
// a package put together halfway, or the one that stepped aside for it, is of no use.
void EntertainmentPackage::finishInterruptedInstall() {
  const auto at = folders();
  if (!at || !FileSystem::exists(at->install)) return;
  // The retired package goes back only when the package folder is absent; if both exist, the
  // switch had completed and the retired one is a leftover. This must come before the removal
  // below, which deletes it.
  if (!FileSystem::isDir(at->package) && FileSystem::isDir(at->retired)) {
    const FsStatus back = FileSystem::rename(at->retired, at->package);
    app_.shell.myTrace(back ? kTraceInfo : kTraceError, "entretenimentos: the installed package put back", back.error);
  }
  if (const FsStatus removed = FileSystem::remove(at->install); !removed)
    app_.shell.myTrace(kTraceError, "entretenimentos: an unfinished install stays:", removed.error);
}

bool EntertainmentPackage::install(const Check& check, const Loader& download) {
  auto& shell = app_.shell;
  // Tested before any folder is touched, so an archive with the wrong digest changes nothing on
  // the disk.
  if (!check.md5.empty() && !sameDigest(download.bodyMd5(), check.md5)) {
    shell.myTrace(kTraceError, "entretenimentos: the archive does not have the digest the playlist gives");
    return false;
  }
  const auto at = folders();
  if (!at) return false;
  // Leftovers of an earlier attempt must go first, or their files would mix into the new package
  // or stand in the way of the renames.
  FileSystem::remove(at->staging);
  FileSystem::remove(at->retired);
  bool installed = stage(download.filePath(), *at, check.version);
  if (installed) {
    const FsStatus switched = switchIn(*at);
    if (!switched) shell.myTrace(kTraceError, "entretenimentos: installing failed:", switched.error);
    installed = switched.ok;
  }
  FileSystem::remove(at->staging);  // after a swap: the earlier package
  FileSystem::remove(at->retired);
  if (!installed) return false;
  // Recorded only after the switch, so a failed install keeps the earlier version in memory as
  // well as on the disk.
  recordInstalled(check.version);
  app_.platform.timers.delayedCall(kGarbageCollectionSeconds, [this] { app_.upkeep.GarbageCollection(false); });
  shell.resourceAnswered(check.url, true);
  return true;
}

// The staging folder starts as the installed package, so that files the new archive lacks stay.
bool EntertainmentPackage::stage(const std::string& archive, const Folders& at, const std::string& version) {
  const FsStatus copied =
      FileSystem::isDir(at.package) ? FileSystem::copyTree(at.package, at.staging) : FileSystem::makeDirs(at.staging);
  if (!copied) {
    app_.shell.myTrace(kTraceError, "entretenimentos: the installed package cannot be copied:", copied.error);
    return false;
  }
  if (!unpackStaged(archive, at.staging)) return false;
  // Written after the unpacking, so it replaces a file of the same name from the archive. It holds
  // the version the playlist asked for; with another text in it, the check after the next start
  // would see a difference and download again.
  pugi::xml_document doc;
  doc.append_child("entretenimentos").append_child("version").text().set(version.c_str());
  const FsStatus written = FileSystem::atomicReplace(at.staging + "/" + kVersionFileName, xmlFileForm(doc));
  if (!written) app_.shell.myTrace(kTraceError, "entretenimentos: the version file cannot be written:", written.error);
  return written.ok;
}

bool EntertainmentPackage::unpackStaged(const std::string& archive, const std::string& staging) {
  const ZipExtraction unpacked = ZipArchive::fromFile(archive).extractAll(staging, kUnpackReserveBytes);
  // Skipped names are only traced; the result follows `ok` alone.
  for (const std::string& name : unpacked.unsafeNames)
    app_.shell.myTrace(kTraceError, "entretenimentos: skipped an unsafe entry name:", name);
  if (!unpacked.ok)
    app_.shell.myTrace(kTraceError, "entretenimentos: the archive cannot be installed:", unpacked.error);
  return unpacked.ok;
}

// The new package takes the installed one's place in one step, so that a stop at any moment
// leaves the one or the other whole.
FsStatus EntertainmentPackage::switchIn(const Folders& at) {
  // On a first install there is nothing to swap with, so a plain rename is enough.
  if (!FileSystem::isDir(at.package)) return FileSystem::rename(at.staging, at.package);
  // After the swap the staging path holds the earlier package, which install then removes.
  if (FileSystem::exchange(at.staging, at.package)) return {true, ""};
  // A file system that cannot swap: the installed package steps aside first, and a stop between
  // the two renames is undone at the next start.
  if (FsStatus aside = FileSystem::rename(at.package, at.retired); !aside) return aside;
  const FsStatus in = FileSystem::rename(at.staging, at.package);
  // Puts the earlier package back, yet the error returned is that of the rename that failed, so
  // install still reports a failure.
  if (!in) FileSystem::rename(at.retired, at.package);
  return in;
}

void EntertainmentPackage::recordInstalled(const std::string& version) {
  app_.store.Global_entretenimentos_Installed = true;
  // Later checks compare with this value and do not read the version file again.
  app_.store.Global_entretenimentos_VersionInstalled = version;
}

}  // namespace krw
