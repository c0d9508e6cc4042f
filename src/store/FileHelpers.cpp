#include "store/FileHelpers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include "shell/ShellContext.h"
#include "store/SafePath.h"
#include "store/XmlText.h"

namespace krw {
namespace fs = std::filesystem;

namespace {
constexpr double kBackupDelaySeconds = 7.5;
constexpr int kAsyncSaveFrames = 2;

std::string flagText(bool b) { return b ? "true" : "false"; }

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}
}  // namespace

void StoreFiles::setRoot(const fs::path& root) {
  std::error_code ec;
  root_ = fs::weakly_canonical(root, ec);
  if (ec) root_ = root.lexically_normal();
  rootPrepared_ = false;
  const fs::path incomplete = root_ / kIncompleteFolder;
  if (!fs::is_directory(incomplete, ec)) return;
  for (const auto& entry : fs::directory_iterator(incomplete, ec)) {
    std::error_code rm;
    fs::remove_all(entry.path(), rm);
    if (rm) trace(kTraceError, "StoreFiles: cannot remove the leftover " + entry.path().string() + ": " + rm.message());
  }
}

std::optional<fs::path> StoreFiles::resolve(std::string_view path) const {
  if (root_.empty()) {
    trace(kTraceError, "StoreFiles: no storage root yet for " + std::string(path));
    return std::nullopt;
  }
  auto full = resolveBelow(root_, path);
  if (!full) trace(kTraceError, "StoreFiles: refused path " + std::string(path));
  return full;
}

std::optional<std::string> StoreFiles::pathBelow(const std::string& folder, std::string_view relative) const {
  if (!root_.empty() && resolveBelow(root_ / folder, relative)) return folder + std::string(relative);
  trace(kTraceError, "StoreFiles: refused name " + std::string(relative) + " below " + folder);
  return std::nullopt;
}

void StoreFiles::prepareRoot() {
  if (rootPrepared_) return;
  // The root holds the configuration with the device code: its owner alone may enter it.
  std::error_code ec;
  fs::create_directories(root_, ec);
  if (!ec) fs::permissions(root_, fs::perms::owner_all, fs::perm_options::replace, ec);
  if (ec) {
    trace(kTraceError, "StoreFiles: cannot prepare the storage root: " + ec.message());
    return;
  }
  rootPrepared_ = true;
}

bool StoreFiles::writeWhole(const fs::path& target, std::string_view bytes) {
  prepareRoot();
  std::error_code ec;
  const fs::path incomplete = root_ / kIncompleteFolder;
  fs::create_directories(incomplete, ec);
  if (!ec) fs::create_directories(target.parent_path(), ec);
  if (ec) {
    trace(kTraceError, "StoreFiles: cannot create the folders of " + target.string() + ": " + ec.message());
    return false;
  }
  const fs::path temp = incomplete / ("w" + std::to_string(++writeSeq_));
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    trace(kTraceError, "StoreFiles: cannot open " + temp.string() + ": " + std::strerror(errno));
    return false;
  }
  bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
  const int writeErrno = errno;
  ok = ::close(fd) == 0 && ok;
  if (ok) {
    fs::rename(temp, target, ec);
    if (!ec) return true;
    trace(kTraceError, "StoreFiles: cannot move into place " + target.string() + ": " + ec.message());
  } else {
    trace(kTraceError, "StoreFiles: cannot write " + target.string() + ": " + std::strerror(writeErrno));
  }
  fs::remove(temp, ec);
  return false;
}

bool StoreFiles::writeGuards(const char* op, const std::string& path, const std::string& text, bool validateXML) const {
  trace(kTraceInfo, std::string(op) + " " + path + " validateXML=" + flagText(validateXML));
  trace(kTraceInfo, std::string(op) + " closing=" + flagText(ctx_.closing()) + " permissions=" + flagText(ctx_.permissionsSettled()));
  if (!ctx_.mayWrite() || text.empty()) return false;
  return !validateXML || parseXmlElement(text).has_value();
}

bool StoreFiles::salvarArquivo(const std::string& path, const std::string& text, bool validateXML) {
  if (!writeGuards("salvarArquivo", path, text, validateXML)) return false;
  const auto target = resolve(path);
  return target && writeWhole(*target, text);
}

bool StoreFiles::salvarArquivoNativeAsync(const std::string& path, const std::string& text, bool validateXML) {
  if (!writeGuards("salvarArquivoNativeAsync", path, text, validateXML)) return false;
  const auto target = resolve(path);
  if (!target) return false;
  ctx_.timers.loop().post([this, target = *target, text] { writeWhole(target, text); });
  return true;
}

bool StoreFiles::salvarArquivoBackup(const std::string& name, const std::string& text, bool validateXML) {
  return salvarArquivoNativeAsync("backup/" + name, text, validateXML);
}

void StoreFiles::salvarArquivoAsync(const std::string& path, const std::string& text, bool validateXML) {
  ctx_.timers.delayedCallFrames(kAsyncSaveFrames, [this, path, text, validateXML] { salvarArquivo(path, text, validateXML); });
}

void StoreFiles::scheduleBackup(const std::string& name, const std::string& text) {
  ctx_.timers.delayedCall(kBackupDelaySeconds, [this, name, text] { salvarArquivoBackup(name, text); });
}

bool StoreFiles::apagarArquivo(const std::string& path) {
  trace(kTraceInfo, "apagarArquivo " + path);
  trace(kTraceInfo, "apagarArquivo closing=" + flagText(ctx_.closing()) + " permissions=" + flagText(ctx_.permissionsSettled()));
  if (!ctx_.mayWrite() || !existeArquivo(path)) return false;
  ctx_.timers.loop().post([this, path] { removeNow(path); });
  return true;
}

std::string StoreFiles::lerArquivo(const std::string& path) {
  trace(kTraceInfo, "lerArquivo " + path);
  const auto full = resolve(path);
  if (!full) return "";
  std::ifstream in(*full, std::ios::binary);
  if (!in) {
    trace(kTraceError, "lerArquivo: cannot open " + path);
    return "";
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) {
    trace(kTraceError, "lerArquivo: cannot read " + path);
    return "";
  }
  return text.str();
}

bool StoreFiles::existeArquivo(const std::string& path) {
  trace(kTraceInfo, "existeArquivo " + path);
  const auto full = resolve(path);
  std::error_code ec;
  return full && fs::exists(*full, ec);
}

bool StoreFiles::existeArquivoBackup(const std::string& name) { return existeArquivo("backup/" + name); }

std::optional<pugi::xml_document> StoreFiles::pegarArquivoBackup(const std::string& name) {
  if (!existeArquivoBackup(name)) return std::nullopt;
  return parseXmlElement(lerArquivo("backup/" + name));
}

std::optional<std::string> StoreFiles::arquivoNativePath(const std::string& path) {
  trace(kTraceInfo, "arquivoNativePath " + path);
  const auto full = resolve(path);
  std::error_code ec;
  if (!full || !fs::exists(*full, ec)) return std::nullopt;
  return full->string();
}

bool StoreFiles::isUsableXml(const std::string& path) {
  return existeArquivo(path) && parseXmlElement(lerArquivo(path)).has_value();
}

std::optional<std::uintmax_t> StoreFiles::fileSize(const std::string& path) {
  const auto full = resolve(path);
  if (!full) return std::nullopt;
  std::error_code ec;
  const auto size = fs::file_size(*full, ec);
  if (ec) return std::nullopt;
  return size;
}

bool StoreFiles::writeNow(const std::string& path, std::string_view bytes) {
  const auto target = resolve(path);
  return target && writeWhole(*target, bytes);
}

bool StoreFiles::removeNow(const std::string& path) {
  const auto full = resolve(path);
  if (!full) return false;
  std::error_code ec;
  if (fs::is_directory(fs::symlink_status(*full, ec))) {
    trace(kTraceError, "StoreFiles: not deleting the folder " + path);
    return false;
  }
  fs::remove(*full, ec);
  if (ec) {
    trace(kTraceError, "StoreFiles: cannot delete " + path + ": " + ec.message());
    return false;
  }
  return true;
}

std::vector<std::string> StoreFiles::listFiles(const std::string& folder) {
  std::vector<std::string> files;
  const auto full = resolve(folder);
  std::error_code ec;
  if (!full || !fs::is_directory(fs::symlink_status(*full, ec))) return files;
  fs::recursive_directory_iterator it(*full, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code st;
    if (!it->is_regular_file(st) || it->is_symlink(st)) continue;
    files.push_back(fs::relative(it->path(), root_, st).generic_string());
  }
  if (ec) trace(kTraceError, "StoreFiles: cannot list " + folder + ": " + ec.message());
  return files;
}

void StoreFiles::_apagarRecursivo(const std::string& folder, bool asynchronous) {
  for (const auto& file : listFiles(folder)) {
    if (asynchronous) {
      ctx_.timers.loop().post([this, file] { removeNow(file); });
    } else {
      removeNow(file);
    }
  }
}

}  // namespace krw
