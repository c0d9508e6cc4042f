// Time per walker pick on a main playlist of 10,000 items with schedule rules, half of them
// not playable now, over 20,000 picks, beside the same picks on a list of 10 such items measured
// in the same run: the ratio is what the length of the list costs. The mean of each block of
// 2,000 picks shows whether the cost grows with the number of picks made. A pick at the end of the
// list may find nothing (the next starts again at the top), but a block of picks that adds no
// item measures nothing: the run then ends with status 1.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/PackageFolder.h"
#include "engine/Engine.h"
#include "engine/ItemKinds.h"
#include "platform/sim/SimBackend.h"
#include "playlist/Playlist.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"
#include "store/Store.h"
#include "upkeep/Upkeep.h"

namespace {

constexpr int kItems = 10000;
constexpr int kReferenceItems = 10;
constexpr int kPicks = 20000;
constexpr int kBlock = 2000;

// Keeps the add contract and loads at once, as a photo whose file is ready does.
class InstantKind : public krw::ItemKindPlayer {
 public:
  explicit InstantKind(krw::Engine& engine) : engine_(engine) {}
  void add(int position) override { engine_.itemSlotLoaded(engine_.beginItemSlot(position)); }
  void play(int) override {}
  void playNext(int, bool) override {}
  bool repeat(int) override { return true; }
  void dispose(int slot, bool) override {
    auto& s = engine_.Global_arrayChildrens[static_cast<size_t>(slot)];
    s.disposed = 0;
    s.carregado = false;
    engine_.Global_XMLToPlay[static_cast<size_t>(s.indexItemXMLToPlay)] = {};
  }

 private:
  krw::Engine& engine_;
};

// Even items play; of the odd ones half are outside their hours, half not cached yet.
std::string playlistText(int count) {
  std::string items;
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    const std::string schedule =
        i % 4 == 1 ? "periodo_hora::22:00/23:00/-||dia_semana::0" : "periodo_hora::08:00/20:00/11||mes::0";
    const std::string rule = i % 4 == 1 ? "in_and" : "in_or";
    items += "<item><type>imagem</type><hash>h" + n + "</hash><name>" + n + "</name><cachename>" + n +
             ".jpg</cachename><resource>http://media.test/" + n + ".jpg</resource><length>10</length><schedule>" +
             schedule + "</schedule><schedulerule>" + rule + "</schedulerule><playlimit>0</playlimit></item>";
  }
  return "<xml><hash>H</hash><uidlist>L</uidlist><config><workinghours>periodo_hora::06:00/23:00/-</workinghours>"
         "</config><timeline><items>" +
         items + "</items></timeline></xml>";
}

struct Picks {
  std::vector<double> blockMeans;  // seconds per pick, per block
  std::vector<int> blockItems;     // items added, per block
  double mean = 0, worst = 0;
  int position = 0;
  bool walkedThroughout() const { return std::find(blockItems.begin(), blockItems.end(), 0) == blockItems.end(); }
};

// One player on the sim backend, with its package, whose walker picks from a list of that many
// items while each item it adds is put on screen, as the sequencing does.
Picks measure(int itemCount) {
  std::string pattern = (std::filesystem::temp_directory_path() / "krw-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return {};
  const std::filesystem::path base = pattern;

  krw::SimOptions options;
  options.storageBase = base.string();
  options.wallStartMs = 1767225600000 + 10 * 3600 * 1000;  // Thursday 1 January 2026, 10:00
  krw::SimBackend backend(std::move(options));
  krw::PlayerSettings settings;
  settings.packageBase = krw::configuredPackageFolder().string();
  Picks out;
  {
    krw::PlayerApp app(backend.platform(), settings);
    // No server answers in this run: the player's requests fail, which is no concern of the walker.
    app.shell.traceConsole = [](const std::string&) {};
    backend.runFor(0.1);
    const std::filesystem::path cache = std::filesystem::path(app.store.files.root()) / "cache" / "global";
    std::filesystem::create_directories(cache);
    for (int i = 0; i < itemCount; ++i)
      if (i % 4 != 3) std::ofstream(cache / (std::to_string(i) + ".jpg"), std::ios::binary) << "x";

    krw::Engine& engine = app.engine;
    InstantKind kind(engine);
    engine.registerItemKind(krw::ItemKind::Photo, kind);
    app.upkeep.Global_isTimeUpdated = true;
    app.upkeep.Global_isOnline = true;
    engine.Global_TimelineIniciada = true;
    engine.Global_imInIDLE = true;
    app.playlist.Global_XMLPrincipal.load_string(playlistText(itemCount).c_str());
    app.playlist.Global_XMLPrincipal_Hash = "H";
    app.playlist.Global_XMLPrincipal_UIDList = "L";

    using Clock = std::chrono::steady_clock;
    double blockSeconds = 0, totalSeconds = 0;
    int blockItems = 0;
    for (int pick = 1; pick <= kPicks; ++pick) {
      const int written = engine.Global_XMLToPlay_savedIndex_index;
      engine.setGlobal_podeAddItem(1);
      const auto start = Clock::now();
      engine.addDinamicItem();
      const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
      if (engine.Global_XMLToPlay_savedIndex_index != written) ++blockItems;
      blockSeconds += seconds;
      totalSeconds += seconds;
      out.worst = std::max(out.worst, seconds);
      // Put the new item on screen and release the one before, as the sequencing does; the
      // anti-freeze watchdog then sees each item change, as it does when items play.
      const int newest = engine.getCurrent_indexAtualEmExecucao();
      const int shown = engine.getCurrentPlayingItem();
      engine.Global_arrayChildrens[static_cast<size_t>(newest)].playing = 1;
      engine.Global_antiItemFreezerHandler_itemtoupdate_index = newest;
      if (shown != newest && engine.Global_arrayChildrens[static_cast<size_t>(shown)].playing == 1) {
        engine.Global_arrayChildrens[static_cast<size_t>(shown)].playing = 0;
        engine._dispose_item(shown);
      }
      backend.runFor(1);
      if (pick % kBlock == 0) {
        out.blockMeans.push_back(blockSeconds / kBlock);
        out.blockItems.push_back(blockItems);
        blockSeconds = 0;
        blockItems = 0;
      }
    }
    out.mean = totalSeconds / kPicks;
    out.position = engine.Global_XMLPrincipal_addDinamicItem_savedIndex;
  }
  std::error_code ec;
  std::filesystem::remove_all(base, ec);
  return out;
}

}  // namespace

int main() {
  setenv("TZ", "UTC", 1);
  const Picks reference = measure(kReferenceItems);
  const Picks picks = measure(kItems);
  std::printf("walker pick, half of the items not playable now, %d picks each\n", kPicks);
  for (size_t i = 0; i < picks.blockMeans.size(); ++i)
    std::printf("  %d items, picks %5zu-%5zu: %.1f us per pick, %d items added\n", kItems, i * kBlock + 1,
                (i + 1) * kBlock, picks.blockMeans[i] * 1e6, picks.blockItems[i]);
  std::printf("  %d items: %.1f us per pick, slowest %.1f us; main position now %d\n", kItems, picks.mean * 1e6,
              picks.worst * 1e6, picks.position);
  std::printf("  %d items (reference): %.1f us per pick, slowest %.1f us\n", kReferenceItems, reference.mean * 1e6,
              reference.worst * 1e6);
  std::printf("  ratio %d items / %d items: %.2f\n", kItems, kReferenceItems, picks.mean / reference.mean);
  if (picks.walkedThroughout() && reference.walkedThroughout()) return 0;
  std::fprintf(stderr, "bench_walker: the walker stopped adding items during the run: the figures are not picks\n");
  return 1;
}
