/*
 * Runs the whole player on the simulated backend and gives upkeep scenarios handles on its clock,
 * storage files, network traffic and trace lines. The constructor sets the wall clock before it
 * builds the application, so the first frame already sees the chosen time. A world made with boot
 * off has no application until boot() runs, and putSlot() must wait for that.
 */
#include "UpkeepWorld.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/Engine.h"
#include "shell/DateText.h"
#include "shell/Shell.h"

namespace krw::test {

namespace {
constexpr int64_t kDayMs = 24 * 3600 * 1000;
constexpr int64_t kNewYear2026Utc = 1767225600000;
}  // namespace

// Reads the time of day as if it were UTC, then takes off the zone's offset. With an offset of +60
// minutes, 01:00:00 on day 0 gives kNewYear2026Utc itself.
int64_t localWallMs(int hour, int minute, int second, int dayOffset) {
  const int64_t utc = kNewYear2026Utc + dayOffset * kDayMs + ((hour * 60 + minute) * 60 + second) * 1000LL;
  return utc - localUtcOffsetMinutes(utc) * 60000LL;
}

// world is declared before options_, so it reads options.profile before the move empties the
// argument.
UpkeepWorld::UpkeepWorld(Options options) : world(options.profile), options_(std::move(options)) {
  if (options_.wallStartMs) world.backend->clock.setWallMs(*options_.wallStartMs);
  if (options_.boot) boot();
}

void UpkeepWorld::boot() {
  app = std::make_unique<PlayerApp>(world.platform(), options_.settings);
  app->shell.traceConsole = [this](const std::string& line) { traces.push_back(line); };
  world.runFor(0.1);
  if (!options_.startHandOff) app->shell.Global_alreadyCalled["_init_"] = true;
  app->shell.Global_myTrace_Enabled = true;
  if (options_.deviceCode) app->shell.Global_EncryptionKey = app->shell.gerarEncryptionKey();
}

std::string UpkeepWorld::readFile(const std::string& relative) const {
  std::ifstream in(root() + "/" + relative, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

bool UpkeepWorld::fileExists(const std::string& relative) const {
  return std::filesystem::exists(root() + "/" + relative);
}

void UpkeepWorld::writeFile(const std::string& relative, const std::string& text) const {
  const std::filesystem::path path(root() + "/" + relative);
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::vector<SimHttpTransport::Sent> UpkeepWorld::sentTo(const std::string& urlPart) const {
  std::vector<SimHttpTransport::Sent> out;
  for (const auto& s : world.backend->http.sent()) {
    if (s.request.url.find(urlPart) != std::string::npos) out.push_back(s);
  }
  return out;
}

size_t UpkeepWorld::tracesWith(const std::string& text) const {
  size_t n = 0;
  for (const auto& line : traces) n += line.find(text) != std::string::npos;
  return n;
}

// Resets the slot first, so that nothing of its former item survives; a slot number outside the
// ring throws through at().
void UpkeepWorld::putSlot(int slot, const std::string& hash, const std::string& info) {
  auto& item = app->engine.Global_arrayChildrens.at(static_cast<size_t>(slot));
  item = ItemSlot{};
  item.tipo = "imagem";
  item.disposed = -1;
  item.carregado = true;
  item.hash = hash;
  item.info = info;
  // The test reports the plays itself: the engine's first start must not play this slot.
  app->engine.Global_Timeline_Iniciou = true;
}

}  // namespace krw::test
