#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <pugixml.hpp>

#include "platform/loop/LoopTasks.h"
#include "store/StoreContext.h"

namespace krw {

// The file operations through which every subsystem reads, writes, tests and deletes the files
// below the storage root. Paths are relative to the root, use "/" and must be made of safe
// segments; anything else is refused and traced. No operation lets an I/O error escape: a failure
// is traced and answered with false or "".
//
// Every write goes to a temporary file beside its target and is moved into place only once
// complete, so a write cut short by an exit or a full disk never leaves a partial file under the
// final name; what such an interruption leaves behind is removed at the next start.
class StoreFiles {
 public:
  explicit StoreFiles(StoreContext& ctx) : ctx_(ctx), tasks_(ctx.timers.loop()) {}
  StoreFiles(const StoreFiles&) = delete;
  StoreFiles& operator=(const StoreFiles&) = delete;

  // Sets the storage root for the run and removes what interrupted writes of earlier runs left.
  void setRoot(const std::string& root);
  const std::string& root() const { return root_; }
  // The absolute path of a relative one, or nothing when it is unsafe or would leave the root.
  std::optional<std::string> resolve(std::string_view path) const;
  // folder + relative (a relative path below the root, a folder ending in "/"), or nothing when
  // `relative` is unsafe or resolves outside that folder.
  std::optional<std::string> pathBelow(const std::string& folder, std::string_view relative) const;

  bool salvarArquivo(const std::string& path, const std::string& text = "", bool validateXML = true);
  bool salvarArquivoNativeAsync(const std::string& path, const std::string& text = "", bool validateXML = true);
  bool salvarArquivoBackup(const std::string& name, const std::string& text = "", bool validateXML = true);
  // salvarArquivo with the same arguments two display frames later.
  void salvarArquivoAsync(const std::string& path, const std::string& text = "", bool validateXML = true);
  bool apagarArquivo(const std::string& path);
  std::string lerArquivo(const std::string& path);
  bool existeArquivo(const std::string& path);
  bool existeArquivoBackup(const std::string& name);
  std::optional<pugi::xml_document> pegarArquivoBackup(const std::string& name);
  std::optional<std::string> arquivoNativePath(const std::string& path);
  // Deletes every file of the folder tree (asynchronously unless told otherwise) and keeps the folders.
  void _apagarRecursivo(const std::string& folder, bool asynchronous = true);

  // The backup copy of a state file: salvarArquivoBackup of the same name and text 7.5 s later.
  void scheduleBackup(const std::string& name, const std::string& text);
  // The file exists and its whole text is one XML element.
  bool isUsableXml(const std::string& path);
  std::optional<std::uintmax_t> fileSize(const std::string& path);
  // A whole write now, without the guards of salvarArquivo (the cache's own files).
  bool writeNow(const std::string& path, std::string_view bytes);
  // A synchronous delete of a plain file; false when it failed.
  bool removeNow(const std::string& path);
  // The plain files of a folder tree, as paths relative to the root; links are not followed.
  std::vector<std::string> listFiles(const std::string& folder);

 private:
  bool writeGuards(const char* op, const std::string& path, const std::string& text, bool validateXML) const;
  // Who reads a file decides how it is replaced: the player's own state files, read whole by the
  // player alone, are rewritten in place of a spare; cached resources, which a page or a decoder
  // may hold open while they are replaced, get a new file each time.
  enum class Readers { OnlyThePlayer, Others };
  bool writeWhole(const std::string& target, std::string_view bytes, Readers readers);
  void prepareRoot();
  template <class... V>
  void trace(int level, const V&... values) const {
    ctx_.trace(level, values...);
  }
  // The closing flag and the permission flag, which decide whether a write or delete runs.
  void traceFlags(const char* op) const {
    if (ctx_.trace.wanted(kTraceInfo))
      trace(kTraceInfo, op, "closing", ctx_.closing(), "permissions", ctx_.permissionsSettled());
  }

  StoreContext& ctx_;
  std::string root_;
  bool rootPrepared_ = false;
  // A digest of what the store last wrote to each file, by path.
  std::unordered_map<std::string, size_t> lastWritten_;
  // The writes and deletes queued for the next round of the loop: none runs once the store has gone.
  LoopTasks tasks_;
};

}  // namespace krw
