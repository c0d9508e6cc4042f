#include <charconv>
#include <exception>
#include <vector>

#include "engine/Engine.h"
#include "playlist/Playlist.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"
#include "store/Store.h"
#include "upkeep/Upkeep.h"

namespace krw {

namespace {
constexpr int64_t kIdleDeadlineMs = 15 * 60 * 1000;
constexpr double kGarbageCollectionPeriod = 2400;

// Milliseconds since the epoch written as decimal text; nothing for any other text.
std::optional<int64_t> millisecondsOf(const std::string& text) {
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}
}  // namespace

void Upkeep::imInIDLE(bool force) {
  if (app_.shell.closing() || !(app_.engine.Global_imInIDLE || force)) return;
  auto& queue = Global_FuncoesASeremChamadasEmIDLE;
  if (!queue.empty() && !app_.store.cacheAccess.Global_salvarCacheAccess_emAndamento) {
    // A task that fails leaves the queue; the tick, and the item change that forced it, go on.
    Task task = std::move(queue.front());
    queue.pop_front();
    try {
      if (task) task();
    } catch (const std::exception& error) {
      app_.shell.myTrace(kTraceError, "imInIDLE: a task failed:", error.what());
    } catch (...) {
      app_.shell.myTrace(kTraceError, "imInIDLE: a task failed");
    }
  }
  Global_IDLE_Timer = app_.platform.clock.monoUs() / 1000 + kIdleDeadlineMs;
}

void Upkeep::chamar_IDLE_viaTimer() {
  if (app_.platform.clock.monoUs() / 1000 > Global_IDLE_Timer) imInIDLE(true);
}

void Upkeep::GarbageCollection(bool add_a_funcoes_idle) {
  // Memory is released as it is dropped; there is no collector to ask.
  app_.shell.myTrace(kTraceInfo, "GarbageCollection");
  if (!add_a_funcoes_idle) return;
  app_.platform.timers.delayedCall(kGarbageCollectionPeriod, [this] {
    Global_FuncoesASeremChamadasEmIDLE.push_back([this] { GarbageCollection(); });
  });
}

void Upkeep::Memory_SubXML_ClearByAccess() {
  Global_FuncoesASeremChamadasEmIDLE.push_back([this] { internal_Memory_SubXML_ClearByAccess(); });
}

void Upkeep::internal_Memory_SubXML_ClearByAccess() {
  auto& playlist = app_.playlist;
  const int64_t now = app_.platform.clock.wallMs();
  std::vector<std::string> unused;
  for (const auto& [key, state] : playlist.Global_SubXMLConfigs) {
    if (state.access_time.empty()) continue;  // forgotten already
    const auto expiry = millisecondsOf(state.access_time);
    if (expiry && now > *expiry) unused.push_back(key);
  }
  for (const auto& key : unused) playlist._clean_subxml(key);
  Memory_SubXML_ClearByAccess();
}

}  // namespace krw
