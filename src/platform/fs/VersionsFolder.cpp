/*
 * Manages the version folders below one root and the link that picks the current one. A new
 * version is built in a staging folder by stageCopyOf, renamed into place by publish and made
 * current by switchCurrent. The object holds only the root path: the link and the trial record are
 * read from the disk at each call. Failures come back as a status, an empty string or nothing.
 */
#include "platform/fs/VersionsFolder.h"

#include <filesystem>
#include <sstream>

namespace krw {

namespace stdfs = std::filesystem;

namespace {
FsStatus failed(const std::string& what, const std::error_code& ec) { return {false, what + ": " + ec.message()}; }
constexpr const char* kNextLinkName = ".current-next";
}  // namespace

std::optional<VersionsFolder> VersionsFolder::of(const std::string& applicationFolder) {
  const stdfs::path folder = stdfs::path(applicationFolder).lexically_normal();
  const stdfs::path versions = folder.parent_path();
  // A trailing "/" leaves the last name empty, so "/r/versions/5/" is refused while
  // "/r/versions/5" gives the root "/r".
  if (folder.filename().empty() || versions.filename() != "versions" || !folder.is_absolute()) return std::nullopt;
  return VersionsFolder(versions.parent_path().string());
}

std::optional<VersionsFolder> VersionsFolder::ofStartPath(const std::string& executable) {
  const stdfs::path bin = stdfs::path(executable).lexically_normal().parent_path();
  if (bin.filename() != "bin" || bin.parent_path().filename() != "current" || !bin.is_absolute()) return std::nullopt;
  return VersionsFolder(bin.parent_path().parent_path().string());
}

std::string applicationFolderOf(const std::string& executable) {
  const stdfs::path bin = stdfs::path(executable).parent_path();
  const stdfs::path version = bin.parent_path();
  if (bin.filename() == "bin" && version.parent_path().filename() == "versions") return version.string();
  return bin.string();
}

FsStatus VersionsFolder::stageCopyOf(const std::string& from, const std::string& name) const {
  const std::string staging = stagingFolder(name);
  // A leftover staging folder must go first, since the copy reports an error for a file that
  // already exists.
  if (FsStatus gone = FileSystem::remove(staging); !gone) return gone;
  std::error_code ec;
  stdfs::copy(versionFolder(from), staging, stdfs::copy_options::recursive | stdfs::copy_options::copy_symlinks, ec);
  if (ec) {
    // A half-made copy must not stay behind where publish could rename it into place.
    FileSystem::remove(staging);
    return failed("copy version " + from, ec);
  }
  return {true, ""};
}

FsStatus VersionsFolder::publish(const std::string& name) const {
  // Nothing here asks keptFolderNamed, so a caller has to do that before it publishes over an
  // existing name.
  if (FsStatus gone = FileSystem::remove(versionFolder(name)); !gone) return gone;
  return FileSystem::rename(stagingFolder(name), versionFolder(name));
}

std::string VersionsFolder::keptFolderNamed(const std::string& running, const std::string& name) const {
  if (name == running) return "the running version's folder " + versionFolder(name);
  if (const auto record = trial(); record && record->previous == name)
    return "the folder of the last good version " + versionFolder(name);
  return "";
}

FsStatus VersionsFolder::switchCurrent(const std::string& name) const {
  const stdfs::path next = stdfs::path(root_) / kNextLinkName;
  std::error_code ec;
  // Clears a link left by an interrupted switch, which would make creating the new one fail. The
  // error is ignored because the next call sets ec anew.
  stdfs::remove(next, ec);
  // The target is relative to the root, so the link still resolves after the whole root has been
  // moved.
  stdfs::create_directory_symlink(stdfs::path("versions") / name, next, ec);
  if (ec) return failed("link " + next.string(), ec);
  // The rename replaces the link itself and leaves the folder it pointed at alone.
  stdfs::rename(next, stdfs::path(root_) / "current", ec);
  if (ec) return failed("switch to version " + name, ec);
  return {true, ""};
}

std::string VersionsFolder::currentName() const {
  std::error_code ec;
  const stdfs::path target = stdfs::read_symlink(stdfs::path(root_) / "current", ec);
  return ec ? "" : target.filename().string();
}

FsStatus VersionsFolder::saveTrial(const Trial& trial) const {
  std::ostringstream out;
  // trial() reads this back word by word, so both names must be non-empty and free of white space.
  // With an empty previous, "next" would be read as the name and the key check would refuse the
  // record.
  out << "previous " << trial.previous << "\nnext " << trial.next << "\nfailures " << trial.failures << "\n";
  return FileSystem::atomicReplace(trialPath(), out.str());
}

std::optional<VersionsFolder::Trial> VersionsFolder::trial() const {
  const auto text = FileSystem::readText(trialPath());
  if (!text) return std::nullopt;
  std::istringstream in(*text.value);
  Trial trial;
  std::string key1, key2, key3;
  if (!(in >> key1 >> trial.previous >> key2 >> trial.next >> key3 >> trial.failures) || key1 != "previous" ||
      key2 != "next" || key3 != "failures")
    return std::nullopt;
  return trial;
}

FsStatus VersionsFolder::endTrial() const { return FileSystem::remove(trialPath()); }

}  // namespace krw
