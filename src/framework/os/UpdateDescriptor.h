#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace krw {

// Versions are dot-separated whole numbers ("5.2.14"); a missing trailing number counts as 0,
// so "1.2" equals "1.2.0". Negative, equal or positive as a is older, equal or newer than b;
// nothing when either is not such a text.
std::optional<int> compareVersions(std::string_view a, std::string_view b);
// Only a well-formed candidate strictly newer than the running version is.
bool isNewerVersion(std::string_view candidate, std::string_view running);

// The facts of this machine that decide which package fits it.
struct UpdateHost {
  std::string version;            // the running version
  std::string applicationFolder;  // the running version's folder
  std::string osDescription;
  bool supports64Bit = true;
};

// What the update block of a descriptor asks of this player.
struct UpdateChoice {
  enum class Outcome { UpToDate, Download, Failed };
  Outcome outcome = Outcome::Failed;
  std::string type;        // "full" or "update", for a download
  std::string packageURL;  // for a download
  std::string version;     // config/update/lastversion
  std::string reason;      // for the trace
};

// The decision on a descriptor's body. A player run from a development folder (its folder ends
// in "bin") is up to date whatever the body says. Otherwise the body must be XML with an element
// root; a download needs config/update/type "full" or "update" and a lastversion strictly newer
// than the running one, so that a server can never move a screen back to an older build; a
// full package must exist for this system (Linux has none).
UpdateChoice chooseUpdate(const std::string& descriptor, const UpdateHost& host);

// The local name of a downloaded package: the address's text after its last "/", cut before
// its last "?", reduced to letters, digits, ".", "-" and "_" (any other character becomes "_",
// leading dots go); "package" when nothing is left.
std::string packageFileName(std::string_view url);
// Where the package's detached signature is: its address with ".sig" added to the path.
std::string signatureURL(std::string_view packageURL);

// The download's share as "NN%", rounded; "" while no total is announced.
std::string percentText(int64_t received, std::optional<int64_t> total);

}  // namespace krw
