/*
 * Turns a descriptor's text and the facts of this machine into an update decision, without
 * touching the network or the disk. chooseUpdate runs its tests in order and the first that
 * applies settles the outcome, relying on the version comparison and the package lookup. The other
 * public functions are text helpers for the package's local name, its signature's address and the
 * progress shown.
 */
#include "framework/os/UpdateDescriptor.h"

#include <charconv>
#include <cmath>
#include <vector>

#include "framework/os/DetectSystem.h"
#include "platform/codec/Xml.h"

namespace krw {

namespace {

using Outcome = UpdateChoice::Outcome;

// Splits "5.2.14" into 5, 2 and 14. One bad part rejects the whole text: "", "5..2", "5.2.", "v5"
// and a number too large for 64 bits all give nothing.
std::optional<std::vector<uint64_t>> versionNumbers(std::string_view text) {
  std::vector<uint64_t> numbers;
  size_t start = 0;
  for (;;) {
    const size_t dot = text.find('.', start);
    const std::string_view part =
        text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    uint64_t n = 0;
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), n);
    // from_chars stops quietly at the first character that is not a digit, so the end is compared
    // too; otherwise "2b" would count as 2.
    if (part.empty() || error != std::errc() || end != part.data() + part.size()) return std::nullopt;
    numbers.push_back(n);
    if (dot == std::string_view::npos) return numbers;
    start = dot + 1;
  }
}

std::string text(const pugi::xml_node& node, const char* path) {
  return node.first_element_by_path(path).text().as_string();
}

// Trailing slashes are dropped first, so "/x/bin/" counts like "/x/bin".
bool endsWithBin(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder.ends_with("bin");
}

// The complete package for this machine; "" where there is none (Linux).
std::string fullPackageFor(const pugi::xml_node& full, const UpdateHost& host) {
  if (DetectSystem::isMac(host.osDescription)) return full.child("macOSURL").text().as_string();
  if (DetectSystem::isWindows(host.osDescription))
    return full.child(host.supports64Bit ? "winx64URL" : "winx86URL").text().as_string();
  return "";
}

UpdateChoice decided(Outcome outcome, std::string reason) {
  UpdateChoice choice;
  choice.outcome = outcome;
  choice.reason = std::move(reason);
  return choice;
}

}  // namespace

std::optional<int> compareVersions(std::string_view a, std::string_view b) {
  auto x = versionNumbers(a), y = versionNumbers(b);
  if (!x || !y) return std::nullopt;
  // Padding makes the lengths equal, since a shorter vector would otherwise sort before its
  // zero-extended equal. "1.2" against "1.2.1" compares 1,2,0 with 1,2,1 and gives -1; "5.10" is
  // newer than "5.9" because numbers are compared, not text.
  const size_t n = std::max(x->size(), y->size());
  x->resize(n, 0);
  y->resize(n, 0);
  if (*x == *y) return 0;
  return *x < *y ? -1 : 1;
}

bool isNewerVersion(std::string_view candidate, std::string_view running) {
  const auto order = compareVersions(candidate, running);
  return order && *order > 0;
}

UpdateChoice chooseUpdate(const std::string& descriptor, const UpdateHost& host) {
  if (endsWithBin(host.applicationFolder)) return decided(Outcome::UpToDate, "run from a development folder");
  pugi::xml_document doc;
  if (!parseXml(doc, descriptor)) return decided(Outcome::Failed, "the descriptor is not XML");
  // pugixml gives null nodes and empty strings for missing elements, so a descriptor without this
  // block ends at "no update type".
  const pugi::xml_node update = doc.document_element().first_element_by_path("config/update");
  const std::string type = update.child("type").text().as_string();
  const std::string version = update.child("lastversion").text().as_string();
  if (type != "full" && type != "update") return decided(Outcome::UpToDate, "no update type");
  if (version.empty()) return decided(Outcome::UpToDate, "no version named");
  // isNewerVersion is false for malformed versions as well; testing them first gives the trace its
  // own reason.
  if (!compareVersions(version, host.version)) return decided(Outcome::UpToDate, "not a version number: " + version);
  if (!isNewerVersion(version, host.version)) return decided(Outcome::UpToDate, "version " + version + " is not newer");
  UpdateChoice choice;
  choice.type = type;
  choice.version = version;
  // The path is relative to the update block, so an "update" package is read from
  // config/update/update/url.
  choice.packageURL = type == "full" ? fullPackageFor(update.child("full"), host) : text(update, "update/url");
  choice.outcome = choice.packageURL.empty() ? Outcome::Failed : Outcome::Download;
  choice.reason =
      choice.packageURL.empty() ? "no " + type + " package for this system" : type + " package of " + version;
  return choice;
}

std::string packageFileName(std::string_view url) {
  std::string_view name = url.substr(url.rfind('/') == std::string_view::npos ? 0 : url.rfind('/') + 1);
  if (const size_t query = name.rfind('?'); query != std::string_view::npos) name = name.substr(0, query);
  // For example, "p/..my app.zip?x=1" is cut to "..my app.zip" and becomes "my_app.zip".
  std::string safe;
  for (const char c : name) {
    const bool plain =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
    if (c == '.' && safe.empty()) continue;  // no hidden files, no "." or ".."
    safe += plain ? c : '_';
  }
  return safe.empty() ? "package" : safe;
}

// The suffix goes before the query, which is kept: "p/app.zip?k=1" becomes "p/app.zip.sig?k=1".
std::string signatureURL(std::string_view packageURL) {
  const size_t query = packageURL.find('?');
  if (query == std::string_view::npos) return std::string(packageURL) + ".sig";
  return std::string(packageURL.substr(0, query)) + ".sig" + std::string(packageURL.substr(query));
}

std::string percentText(int64_t received, std::optional<int64_t> total) {
  if (!total || *total <= 0) return "";
  // Held between 0 and 1, so a count beyond the total still shows 100%. Rounding means 999 of 1000
  // already reads "100%".
  const double share = std::min(1.0, static_cast<double>(std::max<int64_t>(0, received)) / static_cast<double>(*total));
  return std::to_string(static_cast<int>(std::lround(share * 100))) + "%";
}

}  // namespace krw
