/*
 * Turns root-relative names into absolute paths and carries out the reads, writes, deletes and
 * listings below one storage root. A guarded save passes writeGuards, then resolve, then
 * writeWhole, either at once or in a task posted to the loop, while writeNow starts at resolve.
 * setRoot has to come first, because resolve refuses every path while root_ is empty.
 */
#include "store/FileHelpers.h"

#include <functional>

#include "platform/fs/FileSystem.h"
#include "platform/fs/PathText.h"
#include "shell/ShellContext.h"
#include "store/SafePath.h"
#include "store/XmlText.h"

namespace krw {

namespace {
constexpr double kBackupDelaySeconds = 7.5;
constexpr int kAsyncSaveFrames = 2;
constexpr mode_t kRootMode = 0700;  // the root holds the configuration with the device code
constexpr mode_t kFileMode = 0600;
// Files whose last write is remembered: the state files, with room for the cache files of a walk.
constexpr size_t kRememberedWrites = 256;

}  // namespace

void StoreFiles::setRoot(const std::string& root) {
  auto canonical = FileSystem::canonicalForm(root);
  if (!canonical) trace(kTraceError, "StoreFiles: the storage root taken as written:", canonical.error);
  root_ = canonical ? *canonical.value : lexicallyNormal(root);
  if (root_.size() > 1 && root_.ends_with('/')) root_.pop_back();  // no trailing "/"
  // The next write has to create and narrow the new root before it stores anything there.
  rootPrepared_ = false;
  const size_t removed = FileSystem::removeTempLeftovers(root_);
  if (removed > 0) trace(kTraceDebug, "StoreFiles: removed", removed, "interrupted writes");
}

std::optional<std::string> StoreFiles::resolve(std::string_view path) const {
  if (root_.empty()) {
    trace(kTraceError, "StoreFiles: no storage root yet for", path);
    return std::nullopt;
  }
  auto full = resolveBelow(root_, path);
  if (!full) trace(kTraceError, "StoreFiles: refused path", path);
  return full;
}

std::optional<std::string> StoreFiles::pathBelow(const std::string& folder, std::string_view relative) const {
  // The check joins root and folder, but the result is plain concatenation, so the folder must
  // bring its own slash: "cache/" and "a.mp4" give "cache/a.mp4".
  if (!root_.empty() && resolveBelow(joinPath(root_, folder), relative)) return folder + std::string(relative);
  trace(kTraceError, "StoreFiles: refused name", relative, "below", folder);
  return std::nullopt;
}

void StoreFiles::prepareRoot() {
  if (rootPrepared_) return;
  // An existing root is narrowed too: it may come from a run that created it more widely.
  auto made = FileSystem::makeDirs(root_, kRootMode);
  if (made) made = FileSystem::setMode(root_, kRootMode);
  // The flag stays false after a failure, so the next write tries again; the current write still
  // goes on and reports its own error.
  if (!made) {
    trace(kTraceError, "StoreFiles: cannot prepare the storage root:", made.error);
    return;
  }
  rootPrepared_ = true;
}

bool StoreFiles::writeWhole(const std::string& target, std::string_view bytes, Readers readers) {
  prepareRoot();
  // A file written again with what the store last wrote there is left alone while the disk still
  // holds exactly that: the replace would change nothing (most saves of the configuration and
  // the cached playlist).
  const size_t digest = std::hash<std::string_view>{}(bytes);
  const auto last = lastWritten_.find(target);
  // The digest is only a cheap filter that spares the disk comparison when the text has changed.
  // Equal digests are not proof: holds still compares the file itself, so a hash collision or a
  // file changed from outside does not suppress the write.
  if (last != lastWritten_.end() && last->second == digest && FileSystem::holds(target, bytes, kFileMode)) return true;
  const auto written = readers == Readers::OnlyThePlayer ? FileSystem::atomicRewrite(target, bytes, kFileMode)
                                                         : FileSystem::atomicReplace(target, bytes, kFileMode);
  if (!written) {
    trace(kTraceError, "StoreFiles:", written.error);
    // With the digest forgotten, the next save of the same bytes goes to the disk again instead of
    // being taken as done.
    lastWritten_.erase(target);
    return false;
  }
  // The map is emptied whole at 256 entries, even if this target is already among them. That costs
  // at most one needless rewrite per forgotten file.
  if (lastWritten_.size() >= kRememberedWrites) lastWritten_.clear();
  lastWritten_[target] = digest;
  return true;
}

bool StoreFiles::writeGuards(const char* op, const std::string& path, const std::string& text, bool validateXML) const {
  trace(kTraceInfo, op, path, "validateXML", validateXML);
  traceFlags(op);
  // Empty text counts as a failed save, so the default argument "" never blanks an existing file.
  if (!ctx_.mayWrite() || text.empty()) return false;
  return !validateXML || parseXmlElement(text).has_value();
}

bool StoreFiles::salvarArquivo(const std::string& path, const std::string& text, bool validateXML) {
  if (!writeGuards("salvarArquivo", path, text, validateXML)) return false;
  const auto target = resolve(path);
  return target && writeWhole(*target, text, Readers::OnlyThePlayer);
}

// True means queued, not written: guards and path are checked now, and a later write error is only
// traced. The task owns copies of target and text, so the caller's strings may be gone when it
// runs.
bool StoreFiles::salvarArquivoNativeAsync(const std::string& path, const std::string& text, bool validateXML) {
  if (!writeGuards("salvarArquivoNativeAsync", path, text, validateXML)) return false;
  const auto target = resolve(path);
  if (!target) return false;
  tasks_.post([this, target = *target, text] { writeWhole(target, text, Readers::OnlyThePlayer); });
  return true;
}

bool StoreFiles::salvarArquivoBackup(const std::string& name, const std::string& text, bool validateXML) {
  return salvarArquivoNativeAsync("backup/" + name, text, validateXML);
}

// The guards run when the timer fires, not at the call, so a save can still be refused two frames
// later, and its result is dropped.
void StoreFiles::salvarArquivoAsync(const std::string& path, const std::string& text, bool validateXML) {
  ctx_.timers.delayedCallFrames(kAsyncSaveFrames,
                                [this, path, text, validateXML] { salvarArquivo(path, text, validateXML); });
}

// The write is queued once more when the timer fires. validateXML keeps its default of true, so
// text that is not an XML element gets no backup. A second call does not cancel the first.
void StoreFiles::scheduleBackup(const std::string& name, const std::string& text) {
  ctx_.timers.delayedCall(kBackupDelaySeconds, [this, name, text] { salvarArquivoBackup(name, text); });
}

// True means the delete is queued. The path is resolved again in removeNow, which also turns
// folders away, so the file may still be there afterwards.
bool StoreFiles::apagarArquivo(const std::string& path) {
  trace(kTraceInfo, "apagarArquivo", path);
  traceFlags("apagarArquivo");
  if (!ctx_.mayWrite() || !existeArquivo(path)) return false;
  tasks_.post([this, path] { removeNow(path); });
  return true;
}

// An empty result can mean a refused path, a failed read or an empty file; existeArquivo or
// fileSize helps tell them apart.
std::string StoreFiles::lerArquivo(const std::string& path) {
  trace(kTraceInfo, "lerArquivo", path);
  const auto full = resolve(path);
  if (!full) return "";
  auto text = FileSystem::readText(*full);
  if (!text) trace(kTraceError, "lerArquivo:", text.error);
  return text.value.value_or("");
}

bool StoreFiles::existeArquivo(const std::string& path) {
  trace(kTraceInfo, "existeArquivo", path);
  const auto full = resolve(path);
  return full && FileSystem::exists(*full);
}

bool StoreFiles::existeArquivoBackup(const std::string& name) { return existeArquivo("backup/" + name); }

std::optional<pugi::xml_document> StoreFiles::pegarArquivoBackup(const std::string& name) {
  // A backup that does not exist ends here, before lerArquivo could trace it as a read error.
  if (!existeArquivoBackup(name)) return std::nullopt;
  return parseXmlElement(lerArquivo("backup/" + name));
}

std::optional<std::string> StoreFiles::arquivoNativePath(const std::string& path) {
  trace(kTraceInfo, "arquivoNativePath", path);
  const auto full = resolve(path);
  if (!full || !FileSystem::exists(*full)) return std::nullopt;
  return full;
}

bool StoreFiles::isUsableXml(const std::string& path) {
  return existeArquivo(path) && parseXmlElement(lerArquivo(path)).has_value();
}

// Zero is a real size, that of an empty file; a refused path or a size that cannot be read gives
// nothing instead.
std::optional<std::uintmax_t> StoreFiles::fileSize(const std::string& path) {
  const auto full = resolve(path);
  if (!full) return std::nullopt;
  return FileSystem::fileSize(*full).value;
}

bool StoreFiles::writeNow(const std::string& path, std::string_view bytes) {
  const auto target = resolve(path);
  return target && writeWhole(*target, bytes, Readers::Others);
}

bool StoreFiles::removeNow(const std::string& path) {
  const auto full = resolve(path);
  if (!full) return false;
  // Immediate and queued deletes both end in this method, so this one test keeps folders from
  // either.
  if (FileSystem::isFolderNotLink(*full)) {
    trace(kTraceError, "StoreFiles: not deleting the folder", path);
    return false;
  }
  const auto removed = FileSystem::remove(*full);
  if (!removed) trace(kTraceError, "StoreFiles:", removed.error);
  return removed.ok;
}

std::vector<std::string> StoreFiles::listFiles(const std::string& folder) {
  std::vector<std::string> files;
  const auto full = resolve(folder);
  if (!full || !FileSystem::isFolderNotLink(*full)) return files;
  auto found = FileSystem::filesBelow(*full);
  if (!found) trace(kTraceError, "StoreFiles: cannot list", folder, found.error);
  // What lies below a resolved folder lies below the root's canonical form, as the root is.
  const std::string below = joinPath(root_, "");
  for (auto& file : found.value.value_or(std::vector<std::string>{})) {
    // Cutting the prefix makes the results usable as paths again: with root "/r", "/r/cache/a.mp4"
    // becomes "cache/a.mp4".
    if (file.starts_with(below)) files.push_back(file.substr(below.size()));
  }
  return files;
}

void StoreFiles::_apagarRecursivo(const std::string& folder, bool asynchronous) {
  // The list is complete before the first delete, so removals cannot disturb the walk, and one
  // failed delete does not stop the rest.
  for (const auto& file : listFiles(folder)) {
    if (asynchronous) {
      tasks_.post([this, file] { removeNow(file); });
    } else {
      removeNow(file);
    }
  }
}

}  // namespace krw
