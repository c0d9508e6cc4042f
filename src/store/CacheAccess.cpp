/*
 * Loads, ages and saves the table of cache file uses. parserCacheAccess counts the load, rescans
 * the cache folder on some loads, then reads the stored entries. limparCacheAccess and the save
 * chain both reschedule themselves through a timer and the idle queue, until closing or a refused
 * write ends them. A save runs from salvarCacheAccess through batches in salvarCacheAccess_ASYNC
 * to salvarCacheAccess_COMMIT, sharing one text buffer guarded by a busy flag.
 */
#include "store/CacheAccess.h"

#include <algorithm>
#include <climits>

#include "shell/ShellContext.h"
#include "store/LocalStoreLayout.h"
#include "store/SafePath.h"
#include "store/XmlText.h"

namespace krw {
namespace {
constexpr double kBackupRestoreDelay = 1.5;
constexpr double kFirstBatchDelay = 0.2;
constexpr int kBatchNormal = 25;
constexpr int kBatchIdle = 50;
constexpr double kNextSaveDelay = 600;
constexpr double kBusyReleaseDelay = 30;
constexpr double kPassDelayOnline = 2100;
constexpr double kPassDelayOffline = 60;
constexpr double kDeleteSpacing = 0.25;
constexpr int kRescanEvery = 7;

// Folders below "cache/" that the rescan leaves to their own owners.
constexpr const char* kRescanSkips[] = {"assets/", "entretenimentos/", "web/"};

std::string escapeAttribute(const std::string& value) {
  std::string out;
  for (const unsigned char c : value) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default:
        // Control characters become references, such as "&#10;" for a line feed, because an XML
        // parser turns a raw line break or tab in an attribute into a blank.
        if (c < 0x20) {
          out += "&#" + std::to_string(c) + ";";
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

// Stored counts are parsed as long long, so a huge one must be limited before the cast.
int clampToInt(long long v) { return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX)); }
}  // namespace

void CacheAccess::refresh(const std::string& key) {
  if (!isSafeRelativePath(key)) {
    ctx_.trace(kTraceError, "CacheAccess: refused key", key);
    return;
  }
  // obtain revives a nulled entry, so a file used again after its deletion is tracked afresh. The
  // error count of a live entry is kept.
  auto& entry = Global_AcessControl.obtain(key);
  entry.dataexpiracao = nextDaySameClockTime(ctx_.clock.wallMs());
  entry.steps = "0";
}

void CacheAccess::parserCacheAccess() {
  ctx_.trace(kTraceInfo, "parserCacheAccess");
  if (!ctx_.mayWrite()) return;
  // The rescan inside this call must come before the load: stored entries then overwrite the fresh
  // ones, and only files the table lacked keep the new expiry. The other way round, a rescan would
  // reset every expiry it touched.
  _check_count_access();
  if (const auto doc = carregarCacheAccess()) loadEntries(doc->document_element());
}

void CacheAccess::loadEntries(const pugi::xml_node& root) {
  for (const auto& arquivo : root.children("arquivo")) {
    const std::string key = arquivo.attribute("cachepath").value();
    if (!isSafeRelativePath(key)) {
      ctx_.trace(kTraceError, "CacheAccess: refused stored key", key);
      continue;
    }
    auto& entry = Global_AcessControl.obtain(key);
    const auto expiry = arquivo.attribute("dataexpiracao");
    // A missing attribute becomes no value, which both the expiry pass and the save skip; an empty
    // one stays "" and is saved again.
    entry.dataexpiracao = expiry ? std::optional<std::string>(expiry.value()) : std::nullopt;
    // A missing count reads as "", which later parses as 0 and is saved as "0".
    entry.steps = arquivo.attribute("steps").value();
    entry.errors = arquivo.attribute("errors").value();
  }
}

std::optional<pugi::xml_document> CacheAccess::carregarCacheAccess() {
  const std::string name = layout::kAccessTable;
  if (!files_.existeArquivo(name)) {
    if (auto backup = files_.pegarArquivoBackup(name)) {
      restoreFromBackupLater(*backup);
      return backup;
    }
    // With neither file nor backup, an empty table is written and then read back below like any
    // other.
    files_.salvarArquivo(name, xmlDeclarationLine() + "<arquivos/>");
  }
  if (auto doc = parseXmlElement(files_.lerArquivo(name))) return doc;
  // A damaged file stays until the next save replaces it.
  if (!files_.existeArquivoBackup(name)) return std::nullopt;
  if (auto backup = files_.pegarArquivoBackup(name)) {
    restoreFromBackupLater(*backup);
    return backup;
  }
  // A backup that exists but cannot be read gives an empty table, whereas no backup at all gives
  // no document.
  return parseXmlElement("<arquivos/>");
}

// The text is built now and held by the timer, since the document belongs to the caller and may be
// gone when the timer fires.
void CacheAccess::restoreFromBackupLater(const pugi::xml_document& backup) {
  ctx_.timers.delayedCall(kBackupRestoreDelay,
                          [this, text = xmlFileForm(backup)] { files_.salvarArquivo(layout::kAccessTable, text); });
}

void CacheAccess::_check_count_access() {
  const std::string name = layout::kAccessLoadCounter;
  if (!files_.existeArquivo(name)) files_.salvarArquivo(name, "-1", false);
  const std::string text = files_.lerArquivo(name);
  // The initial "-1" and text that is no number both lead to 0 after the increment; an empty file
  // counts as 0 and leads to 1.
  long long count = text.empty() ? 0 : parseDecimal(text).value_or(-1);
  // The cap comes before the addition, so an oversized stored count cannot overflow and simply
  // triggers a rescan. A stored 6 becomes 7, which rescans and stores 0.
  count = std::min<long long>(count, kRescanEvery - 1) + 1;
  if (count >= kRescanEvery) {
    count = 0;
    _rescan_cache_files();
  }
  files_.salvarArquivo(name, std::to_string(count), false);
}

void CacheAccess::_rescan_cache_files() {
  ctx_.trace(kTraceInfo, "_rescan_cache_files");
  const std::string cache = layout::kCacheFolder;
  const std::string next = nextDaySameClockTime(ctx_.clock.wallMs());
  for (const auto& file : files_.listFiles("cache")) {
    if (file.rfind(cache, 0) != 0) continue;
    const std::string key = file.substr(cache.size());
    const bool skipped = std::any_of(std::begin(kRescanSkips), std::end(kRescanSkips),
                                     [&](const char* skip) { return key.rfind(skip, 0) == 0; });
    if (skipped) continue;
    if (!isSafeRelativePath(key)) {
      ctx_.trace(kTraceError, "CacheAccess: rescan passes over", key);
      continue;
    }
    // Replaces the whole entry, error count included; the load that follows puts stored values
    // back.
    Global_AcessControl.obtain(key) = CacheAccessEntry{next, "0", "0"};
  }
}

void CacheAccess::limparCacheAccess() {
  ctx_.trace(kTraceInfo, "limparCacheAccess");
  if (ctx_.closing()) return;
  // Offline, nothing ages or is deleted; the pass only looks again after the shorter delay.
  const bool online = ctx_.isOnline();
  if (online) {
    const int64_t now = ctx_.clock.wallMs();
    int k = 1;
    for (size_t i = 0; i < Global_AcessControl.size(); ++i) {
      auto& [key, entry] = Global_AcessControl.at(i);
      if (key.empty() || !entry || !entry->dataexpiracao || entry->dataexpiracao->empty()) continue;
      // An expiry that is not a number was never written by a use: it counts as long past.
      if (now <= parseDecimal(*entry->dataexpiracao).value_or(0)) continue;
      const long long steps = parseDecimal(entry->steps).value_or(0);
      // An expired entry goes from steps 0 to 1 to 2, gaining a day each time, and is deleted on
      // the third expired pass. A use in between sets steps back to 0.
      if (steps > 1) {
        // Deletions are spread out, the first after 0.25 s and the second after 0.5 s. The key is
        // copied because the timer outlives this loop's reference.
        ctx_.timers.delayedCall(k * kDeleteSpacing, [this, key = key] { deleteCacheFile_(key); });
        ++k;
        entry.reset();
      } else {
        entry->dataexpiracao = nextDaySameClockTime(now);
        entry->steps = std::to_string(steps + 1);
      }
    }
  }
  ctx_.timers.delayedCall(online ? kPassDelayOnline : kPassDelayOffline,
                          [this] { ctx_.queueIdleTask([this] { limparCacheAccess(); }); });
}

void CacheAccess::salvarCacheAccess() {
  ctx_.trace(kTraceInfo, "salvarCacheAccess");
  // The busy flag protects the shared buffer: a second save would clear the text that pending
  // batches are still appending to.
  if (ctx_.closing() || Global_salvarCacheAccess_emAndamento) return;
  Global_salvarCacheAccess_xml = "<arquivos>";
  Global_salvarCacheAccess_emAndamento = true;
  ctx_.timers.delayedCall(kFirstBatchDelay,
                          [this] { salvarCacheAccess_ASYNC(0, kBatchNormal, kBatchIdle, kFirstBatchDelay); });
}

void CacheAccess::salvarCacheAccess_ASYNC(size_t startIndex, int amountPerRunNormal, int amountPerRunIDLE,
                                          double timeBeforeNextRun) {
  // At least one slot is taken per run, otherwise the chain would never reach the end.
  const size_t batch = static_cast<size_t>(std::max(1, ctx_.engineIdle() ? amountPerRunIDLE : amountPerRunNormal));
  size_t i = startIndex;
  // Skipped slots count towards the batch as well, which bounds the work of one run. With 60 slots
  // at 25 a run, the starts are 0, 25 and 50, then the commit follows. The size is read anew, so
  // entries added meanwhile are still saved.
  for (size_t taken = 0; i < Global_AcessControl.size() && taken < batch; ++i, ++taken) {
    const auto& [key, entry] = Global_AcessControl.at(i);
    if (key.empty() || !entry || !entry->dataexpiracao || *entry->dataexpiracao == "null") continue;
    Global_salvarCacheAccess_xml += "<arquivo cachepath=\"" + escapeAttribute(key) + "\" dataexpiracao=\"" +
                                    escapeAttribute(*entry->dataexpiracao) + "\" steps=\"" +
                                    escapeAttribute(entry->steps.empty() ? "0" : entry->steps) + "\" errors=\"" +
                                    escapeAttribute(entry->errors.empty() ? "0" : entry->errors) + "\"/>";
  }
  if (i < Global_AcessControl.size()) {
    ctx_.timers.delayedCall(timeBeforeNextRun, [=, this] {
      salvarCacheAccess_ASYNC(i, amountPerRunNormal, amountPerRunIDLE, timeBeforeNextRun);
    });
  } else {
    salvarCacheAccess_COMMIT();
  }
}

void CacheAccess::salvarCacheAccess_COMMIT() {
  // When writing is not allowed, no further save is scheduled here, but the buffer and the flag
  // are still released.
  if (ctx_.mayWrite()) {
    // The body holds no line break to convert: the escaping writes control characters as references.
    files_.salvarArquivoAsync(layout::kAccessTable,
                              xmlDeclarationLine() + Global_salvarCacheAccess_xml + "</arquivos>");
    ctx_.timers.delayedCall(kNextSaveDelay, [this] { ctx_.queueIdleTask([this] { salvarCacheAccess(); }); });
  }
  Global_salvarCacheAccess_xml.clear();
  // The flag outlasts the commit by this delay, so a save requested in that time is dropped.
  ctx_.timers.delayedCall(kBusyReleaseDelay, [this] { Global_salvarCacheAccess_emAndamento = false; });
}

int CacheAccess::get_itemErrorsCount(const std::string& key) const {
  const auto* entry = Global_AcessControl.find(key);
  return entry ? clampToInt(parseDecimal(entry->errors).value_or(0)) : 0;
}

int CacheAccess::add_itemErrorsCount(const std::string& key) {
  auto* entry = Global_AcessControl.find(key);
  // Errors are counted only for files already in the table; an unknown key is not added.
  if (!entry) return 0;
  const int value = clampToInt(parseDecimal(entry->errors).value_or(0));
  // A negative stored count restarts at 0, and INT_MAX stays put instead of overflowing.
  const int next = value < 0 ? 0 : (value == INT_MAX ? value : value + 1);
  entry->errors = std::to_string(next);
  return next;
}

}  // namespace krw
