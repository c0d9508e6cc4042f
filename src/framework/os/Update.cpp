/*
 * Runs a self-update as a chain of HTTP callbacks: the descriptor is fetched and judged, the
 * package is saved to disk, its signature is fetched, and the verified bytes are unpacked into a
 * staged folder that is then published and made current. Each completion starts the next step,
 * with request_ holding the id of the request under way. The decision in choice_ and the path in
 * downloadedFile carry over between the steps. A step that cannot go on ends the chain through
 * failed(), which traces the reason and raises UpdateError.
 */
#include "framework/os/Update.h"

#include <sys/stat.h>

#include "platform/codec/Signature.h"
#include "platform/codec/Zip.h"
#include "platform/fs/ApplicationDescriptor.h"
#include "platform/fs/FileSystem.h"
#include "platform/fs/PathText.h"
#include "platform/fs/VersionsFolder.h"
#include "platform/net/RequestFailure.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"
#include "store/Store.h"
#include "upkeep/Upkeep.h"

namespace krw {

namespace {
// The first limit covers requests answered in memory, so the signature as well as the descriptor;
// the other two cover the package saved to disk.
constexpr double kDescriptorTimeoutSeconds = 60;
constexpr double kPackageTimeoutSeconds = 3600;
constexpr double kPackageStallSeconds = 60;
constexpr mode_t kPrivateFolderMode = 0700;

// Stricter than the descriptor's test: a truncated body or any status but 200 cannot stand for a
// package or a signature.
bool arrived(const HttpResponse& response) { return response.ok() && response.status == 200 && !response.truncated(); }

// The address and the reason; only a 200 counts here, so another accepted status is the reason.
std::string whyNot(const HttpResponse& response) {
  const std::string reason = requestFailureReason(response);
  return failedRequestText(response.finalUrl, reason.empty() ? "status " + std::to_string(response.status) : reason);
}
}  // namespace

Update::Update(PlayerApp& app) : app_(app) {}

// The callbacks of a request capture this, so one still under way must not outlive the updater.
Update::~Update() {
  if (request_) app_.platform.http.cancel(request_);
}

// One listener is kept for each event; registering again replaces the earlier one.
void Update::addEventListener(UpdateEvent event, std::function<void()> listener) {
  listeners_[event] = std::move(listener);
}
void Update::removeEventListener(UpdateEvent event) { listeners_.erase(event); }

// The listener may drop this updater's registrations; it is called last.
void Update::report(UpdateEvent event) {
  auto it = listeners_.find(event);
  if (it == listeners_.end()) return;
  // Called through a copy, because a listener that removes itself erases the map entry and would
  // destroy the function while it runs.
  const auto listener = it->second;
  listener();
}

// Returns nothing, so a step can write "return failed(...)" to report and leave in one statement.
void Update::failed(const std::string& why) {
  app_.shell.myTrace(kTraceError, "update:", why);
  report(UpdateEvent::UpdateError);
}

UpdateHost Update::host() const {
  const SystemFacts system = app_.platform.app.systemFacts();
  return {app_.shell.Global_Version, app_.settings.applicationFolder, system.osDescription, system.supports64Bit};
}

// An empty saveTo asks for the body in memory, with the short timeout, no stall limit and no
// progress. A path sends the body to that file, with the package's limits and progress passed to
// statusMSG.
HttpClient::RequestId Update::get(const std::string& url, std::function<void(const HttpResponse&)> done,
                                  const std::string& saveTo) {
  HttpRequest request;
  request.url = url;
  request.noCache = true;
  request.saveToPath = saveTo;
  request.timeoutSeconds = saveTo.empty() ? kDescriptorTimeoutSeconds : kPackageTimeoutSeconds;
  request.stallSeconds = saveTo.empty() ? 0 : kPackageStallSeconds;
  HttpProgress progress;
  if (!saveTo.empty())
    progress = [this](int64_t received, std::optional<int64_t> total) { downloadProgress(received, total); };
  return app_.platform.http.send(
      std::move(request),
      [this, done = std::move(done)](HttpResponse response) {
        // Cleared before done runs, since done may start the next request and store its id here.
        // Clearing afterwards would wipe that id, and the destructor could no longer cancel the
        // request.
        request_ = 0;
        done(response);
      },
      std::move(progress));
}

void Update::initialize() {
  request_ = get(updateURL, [this](const HttpResponse& response) { updateDescriptorLoaderCompleted(response); });
}

void Update::updateDescriptorLoaderCompleted(const HttpResponse& response) {
  if (!response.ok() || !isAcceptedStatus(response.status))
    return failed("the update descriptor cannot be loaded: " + whyNot(response));
  // Kept for the rest of the chain: the version names the new folder, and packageURL gives both
  // the download and the signature's address.
  choice_ = chooseUpdate(response.body, host());
  switch (choice_.outcome) {
    case UpdateChoice::Outcome::UpToDate:
      app_.shell.myTrace(kTraceInfo, "update: up to date:", choice_.reason);
      return report(UpdateEvent::Updated);
    case UpdateChoice::Outcome::Failed: return failed(choice_.reason);
    case UpdateChoice::Outcome::Download: return downloadUpdate();
  }
}

void Update::downloadUpdate() {
  // Both refusals come before the download, so a player that cannot install the version does not
  // fetch its package first.
  const auto versions = VersionsFolder::of(app_.settings.applicationFolder);
  if (!versions) return failed("the player is not installed in a versions folder: " + app_.settings.applicationFolder);
  if (const std::string kept = versions->keptFolderNamed(runningFolderName(), choice_.version); !kept.empty())
    return failed("version " + choice_.version + " would replace " + kept);
  const std::string folder = joinPath(app_.store.files.root(), kDownloadFolder);
  // Created for the player's user alone, and made so again if it was opened up meanwhile.
  if (FsStatus made = FileSystem::makeDirs(folder, kPrivateFolderMode); !made) return failed(made.error);
  if (FsStatus narrowed = FileSystem::setMode(folder, kPrivateFolderMode); !narrowed) return failed(narrowed.error);
  // packageFileName leaves no slash and no leading dot, so the file lands directly inside the
  // download folder.
  downloadedFile = folder + "/" + packageFileName(choice_.packageURL);
  statusMSG = {"BAIXANDO_ATUALIZACAO", ""};
  app_.shell.myTrace(kTraceInfo, "update: downloading", choice_.reason, "from", choice_.packageURL);
  request_ = get(
      choice_.packageURL, [this](const HttpResponse& response) { downloadCompleted(response); }, downloadedFile);
}

void Update::downloadProgress(int64_t received, std::optional<int64_t> total) {
  statusMSG = {"BAIXANDO_ATUALIZACAO", percentText(received, total)};
}

// A failed download leaves its partial file; the next download of the same name replaces it.
void Update::downloadCompleted(const HttpResponse& response) {
  if (!arrived(response)) return failed("the package download failed: " + whyNot(response));
  // Requested without a save path, so the signature arrives in response.body.
  request_ =
      get(signatureURL(choice_.packageURL), [this](const HttpResponse& response) { signatureCompleted(response); });
}

void Update::signatureCompleted(const HttpResponse& response) {
  if (!arrived(response)) {
    // The package is complete here but cannot be verified without its signature, so it is not
    // kept.
    FileSystem::remove(downloadedFile);
    return failed("the package signature cannot be loaded: " + whyNot(response));
  }
  installUpdate(response.body);
}

// Works from the verified bytes in memory, so the downloaded file is removed on success and
// failure alike. Files the package does not contain stay as they were in the copy of the running
// version.
void Update::installUpdate(const std::string& signature) {
  statusMSG = {"ATUALIZANDO_APLICATIVO", ""};
  std::optional<std::string> package = readVerifiedPackage(signature);
  FileSystem::remove(downloadedFile);
  // readVerifiedPackage has already reported the failure; another failed() here would raise the
  // event twice.
  if (!package) return;
  const auto versions = VersionsFolder::of(app_.settings.applicationFolder);
  const std::string running = runningFolderName();
  const std::string& next = choice_.version;
  if (FsStatus staged = versions->stageCopyOf(running, next); !staged)
    return failed("cannot make the folder of version " + next + ": " + staged.error);
  const std::string staging = versions->stagingFolder(next);
  const ZipExtraction unpacked = ZipArchive::fromBytes(std::move(*package)).extractAll(staging);
  for (const std::string& name : unpacked.unsafeNames)
    app_.shell.myTrace(kTraceError, "update: entry skipped, it would leave the version's folder:", name);
  const std::string refused =
      unpacked.ok ? assembledVersionProblem(staging) : "the package cannot be unpacked: " + unpacked.error;
  // The refusal comes before publish(), so a package that did not unpack, or that names another
  // version, is never made current.
  if (!refused.empty()) {
    FileSystem::remove(staging);
    return failed(refused);
  }
  for (FsStatus step :
       {versions->publish(next), versions->saveTrial({running, next, 0}), versions->switchCurrent(next)}) {
    if (!step) return failed("cannot install version " + next + ": " + step.error);
  }
  restartIntoNewVersion();
}

// The version the assembled folder will report is the one installed under the descriptor's name,
// so it is read from there, never taken from the unsigned descriptor.
std::string Update::assembledVersionProblem(const std::string& folder) const {
  const std::string descriptor = std::string(kInstalledPackageFolder) + "/" + kApplicationDescriptorFile;
  const auto version = applicationDescriptorVersion(folder + "/" + kInstalledPackageFolder);
  if (!version) return "the new version has no " + descriptor + " naming its version";
  // The descriptor's version is newer than the running one, so an equal one is too.
  if (*version != choice_.version)
    return "the new version's " + descriptor + " names " + *version + ", not the " + choice_.version +
           " of the descriptor";
  return "";
}

// The versions folder knows the running version by its folder's name, which is why Global_Version
// is not used here.
std::string Update::runningFolderName() const { return fileName(lexicallyNormal(app_.settings.applicationFolder)); }

// The file is read once: the bytes verified are the bytes unpacked, whatever happens to it later.
std::optional<std::string> Update::readVerifiedPackage(const std::string& signature) {
  auto package = FileSystem::readBytes(downloadedFile);
  // The key comes from the running player's own package folder, never from anything downloaded in
  // this update.
  const auto key = FileSystem::readText(app_.settings.packageBase + "/" + kPublicKeyFile);
  // The tests below keep this order because verifySignature dereferences both values, which exist
  // only once the two reads have succeeded. A reason left empty means the package passed.
  std::string why;
  if (!package)
    why = package.error;
  else if (!key)
    why = "no publisher key: " + key.error;
  else if (!verifySignature(*key.value, *package.value, signature, &why))
    why = "the package is refused: " + why;
  if (why.empty()) return std::move(package.value);
  failed(why);
  return std::nullopt;
}

void Update::restartIntoNewVersion() {
  app_.shell.myTrace(kTraceInfo, "update: version", choice_.version, "installed; restarting into it");
  app_.shell.set_AppVaiReiniciar(true);
  app_.upkeep.disposeAll_and_restartApp();
}

}  // namespace krw
