#pragma once
#include <optional>
#include <string>

#include "platform/fs/FileSystem.h"

namespace krw {

// An installed player keeps each version in a folder of its own beside a link that names the
// one to start:
//   ROOT/versions/5.2.14/bin/kerrowan, ROOT/versions/5.2.14/share/kerrowan/...
//   ROOT/current -> versions/5.2.14
// The launcher starts ROOT/current/bin/kerrowan. An update makes the new version's folder beside
// the running one and switches the link with one rename; until the new version has stood its
// first minutes, a trial record (ROOT/trial) names both, so that the launcher can switch back.
class VersionsFolder {
 public:
  // The layout the running version's folder belongs to; nothing when it is not inside one.
  static std::optional<VersionsFolder> of(const std::string& applicationFolder);
  // The layout whose start path (ROOT/current/bin/NAME) this is; nothing for any other path.
  static std::optional<VersionsFolder> ofStartPath(const std::string& executable);

  const std::string& root() const { return root_; }
  std::string versionFolder(const std::string& name) const { return root_ + "/versions/" + name; }
  std::string startPath(const std::string& executableName) const { return root_ + "/current/bin/" + executableName; }

  // The folder a new version is assembled in before it is published under its name.
  std::string stagingFolder(const std::string& name) const { return root_ + "/versions/.staging-" + name; }
  // A fresh staging folder holding a copy of version `from`, links kept as links.
  FsStatus stageCopyOf(const std::string& from, const std::string& name) const;
  // The staging folder becomes versions/NAME, replacing a folder of that name.
  FsStatus publish(const std::string& name) const;
  // The folder that making versions/NAME would destroy and that must stay: the running
  // version's, or the last good version's that a trial record names; "" when it is neither.
  std::string keptFolderNamed(const std::string& running, const std::string& name) const;
  // Points current at versions/NAME with one rename, so a start at any moment sees the old
  // version or the new one.
  FsStatus switchCurrent(const std::string& name) const;
  // The version current points at; "" when there is no such link.
  std::string currentName() const;

  struct Trial {
    std::string previous;  // the version to go back to
    std::string next;      // the version on trial
    int failures = 0;      // early ends of the version on trial so far
  };
  FsStatus saveTrial(const Trial& trial) const;
  std::optional<Trial> trial() const;
  FsStatus endTrial() const;

 private:
  explicit VersionsFolder(std::string root) : root_(std::move(root)) {}
  std::string trialPath() const { return root_ + "/trial"; }
  std::string root_;
};

// The running version's folder for an executable: versions/NAME when it lies in
// ROOT/versions/NAME/bin/, else the executable's own folder.
std::string applicationFolderOf(const std::string& executable);

}  // namespace krw
