#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "GifWriter.h"

#include "PictureShow.h"
#include "engine/Engine.h"
#include "shell/PlayerApp.h"

namespace krw {
namespace {

using test::PictureShow;

// Forwards to the photo player and notes every start of its play operation.
class CountingPhoto final : public ItemKindPlayer {
 public:
  CountingPhoto(PictureShow& show) : show_(show), real_(show.app->engine.itemKindPlayer(ItemKind::Photo)) {
    show.app->engine.registerItemKind(ItemKind::Photo, *this);
  }
  void add(int position) override { real_.add(position); }
  void play(int slot) override {
    starts.push_back(show_.app->engine.Global_arrayChildrens[static_cast<size_t>(slot)].name);
    real_.play(slot);
  }
  void playNext(int slot, bool idleCheck) override { real_.playNext(slot, idleCheck); }
  bool repeat(int slot) override { return real_.repeat(slot); }
  void dispose(int slot, bool alsoClearPrevious) override { real_.dispose(slot, alsoClearPrevious); }

  std::vector<std::string> starts;

 private:
  PictureShow& show_;
  ItemKindPlayer& real_;
};

// What came on screen, in order, with how long each stood; and the proofs of play the content
// server received, by item name.
struct Watched {
  std::vector<std::string> shown;
  std::vector<double> stood;
  std::vector<std::string> reported;
};

Watched watch(PictureShow& show, double until) {
  Watched run;
  EXPECT_TRUE(show.world.runUntil([&] { return !show.onScreen().empty(); }, 60));
  run.shown.push_back(show.onScreen());
  while (show.world.now() < until) {
    const auto [name, stood] = show.nextChange();
    run.stood.push_back(stood);
    run.shown.push_back(name);
  }
  show.world.runFor(2);
  for (const auto& msg : show.playLog())
    if (msg.starts_with("play of ")) run.reported.push_back(msg.substr(8));
  return run;
}

struct CorruptCase {
  const char* name;
  std::vector<const char*> order;  // "bad" is the corrupt picture
  std::vector<int> lengths;
};

void PrintTo(const CorruptCase& c, std::ostream* out) { *out << c.name; }

class CorruptPictureInAPlaylistOfFive : public testing::TestWithParam<CorruptCase> {};

// For an hour with a corrupt picture among five: every showing is one start of the play
// operation and one proof of play, in the order the screen shows them.
TEST_P(CorruptPictureInAPlaylistOfFive, EachShowingIsStartedAndReportedOnce) {
  const CorruptCase& c = GetParam();
  PictureShow show(true);
  std::string items;
  for (size_t i = 0; i < c.order.size(); ++i) {
    const std::string name = c.order[i];
    if (name == "bad") {
      show.cache(name, "not a picture at all");
    } else {
      show.cachePicture(name, 0xFF000000u | static_cast<uint32_t>(0x331100 * (i + 1)));
    }
    items += PictureShow::item(name, "imagem", c.lengths[i]);
  }
  CountingPhoto counting(show);
  show.start(items);
  const Watched run = watch(show, 3600);
  ASSERT_GT(run.shown.size(), 300u);
  EXPECT_EQ(counting.starts, run.shown);
  EXPECT_EQ(run.reported, run.shown);
  EXPECT_EQ(show.app->engine.Global_itensExecutados, static_cast<int>(run.shown.size()));
  for (const auto& name : run.shown) EXPECT_NE(name, "bad");
}

INSTANTIATE_TEST_SUITE_P(Engine, CorruptPictureInAPlaylistOfFive,
                         testing::Values(CorruptCase{"SecondOfFive", {"a", "bad", "c", "d", "e"}, {10, 10, 8, 6, 12}},
                                         CorruptCase{"AfterAShortItem", {"a", "bad", "c", "d", "e"}, {4, 10, 15, 3, 9}},
                                         CorruptCase{"FirstOfFive", {"bad", "a", "c", "d", "e"}, {10, 10, 8, 6, 12}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A first item that fails before the first start: its replacement waits behind the boot screen
// and comes on screen once, with the first item's fade in, never hidden again.
TEST(Engine, TheReplacementOfAFailedFirstItemFadesInOnce) {
  PictureShow show(true);
  show.cache("bad", "not a picture at all");
  show.cachePicture("a", 0xFFFF0000);
  show.cachePicture("c", 0xFF0000FF);
  show.start(PictureShow::item("bad") + PictureShow::item("a") + PictureShow::item("c"));
  auto& engine = show.app->engine;
  ASSERT_TRUE(show.world.runUntil([&] { return engine.Global_arrayChildrens[0].carregado; }, 30));
  EXPECT_EQ(show.onScreen(), "") << "nothing plays behind the boot screen";
  ASSERT_TRUE(show.world.runUntil([&] { return show.onScreen() == "a"; }, 5));
  const auto& layer = show.layer(engine.Global_arrayChildrens[0].id_container);
  double alpha = layer.alpha();
  while (show.onScreen() == "a") {
    show.world.runFor(0.05);
    if (show.onScreen() != "a") break;
    EXPECT_TRUE(layer.visible()) << "at " << show.world.now();
    EXPECT_GE(layer.alpha(), alpha) << "at " << show.world.now();
    alpha = layer.alpha();
  }
  EXPECT_DOUBLE_EQ(alpha, 1);
  EXPECT_EQ(show.plays("a"), 1);
}

// A length too large to be a number of seconds takes the rule of a length that is no number:
// the item stands 2 s, and each showing is reported once.
TEST(Engine, AnAbsurdLengthIsReadAsNoLength) {
  PictureShow show(true);
  show.cachePicture("a", 0xFFFF0000);
  show.cache("g",
             test::makeGif(8, 8, {{std::vector<uint32_t>(64, 0xFF0000), 10}, {std::vector<uint32_t>(64, 0xFF), 10}}));
  std::string gif = PictureShow::item("g", "gif");
  gif.replace(gif.find("<length>10</length>"), 19, "<length>99999999999999999999999</length>");
  show.start(PictureShow::item("a") + gif);
  const Watched run = watch(show, 600);
  ASSERT_GT(run.shown.size(), 40u);
  EXPECT_EQ(run.reported, run.shown);
  for (size_t i = 0; i + 1 < run.shown.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(run.shown[i], i % 2 == 0 ? "a" : "g");
    EXPECT_NEAR(run.stood[i], run.shown[i] == "a" ? 9.5 : 2, 0.1);
  }
}
}  // namespace
}  // namespace krw
