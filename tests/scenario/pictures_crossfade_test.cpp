/*
 * Runs a simulated player through the hand-over from one playlist item to the next and checks
 * layer alpha, visibility, frame rate and the moment the outgoing slot is disposed. The
 * parameterised test shows a real picture and then rewrites its slot's kind fields, so the video
 * and web cases need no real video or page. Sampling and the watch for the disposal share one
 * simulated clock, which only moves forward. A separate test covers which container an item gets
 * after a load failure.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "CaseName.h"
#include "DisposeNote.h"
#include "GifWriter.h"
#include "PictureShow.h"
#include "engine/Engine.h"
#include "players/Players.h"
#include "web/Web.h"

namespace krw {
namespace {

using test::DisposeNote;
using test::PictureShow;

constexpr double kUnchecked = std::numeric_limits<double>::quiet_NaN();
constexpr double kStep = 0.01;

// What stands on screen when the second item starts, by the kind the first one is made into.
enum class Before { Photo, WebPage, RuntimeVideo, NativeVideo, VideoInWebview };

// Times count from the start of the incoming item; NaN leaves a value unchecked. "outgoing" is
// the container of the item before, "web" the web layer "3".
struct Sample {
  double at, incoming, outgoing, web, rate;
};

struct CrossFadeCase {
  const char* name;
  Before before;
  const char* incoming;  // "imagem", or "gif" at 12.5 frames per second
  bool transitions;
  std::vector<Sample> samples;
  // Seconds from the incoming item's start, like the sample times; the sampling may end before or
  // after it.
  double disposedAt;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CrossFadeCase.
void PrintTo(const CrossFadeCase& c, std::ostream* out) { *out << c.name; }

// Changes only the fields that tell the kinds apart; the slot keeps its loaded picture and
// container. The three video kinds share the tipo "video" and differ in the two flags: NativeVideo
// sets video_mediaplayer alone, RuntimeVideo neither.
void turnInto(ItemSlot& slot, Before before) {
  slot.tipo = before == Before::Photo ? "imagem" : before == Before::WebPage ? "webview" : "video";
  slot.video_mediaplayer = before == Before::NativeVideo;
  slot.videoinwebview = before == Before::VideoInWebview;
}

// The first slot in use under that name, or nullptr. Slots with an empty tipo are passed over,
// since a cleared slot may still carry a name. The pointer leads into the engine's own array, so
// writes through it change the running show.
ItemSlot* slotOf(PictureShow& show, const std::string& name) {
  for (auto& slot : show.app->engine.Global_arrayChildrens)
    if (slot.name == name && !slot.tipo.empty()) return &slot;
  return nullptr;
}

// A layer's alpha, checked together with its visibility: a layer at alpha 0 is hidden.
void expectLayer(PictureShow& show, const std::string& key, double alpha, const std::string& where) {
  if (std::isnan(alpha)) return;
  const auto& layer = show.layer(key);
  EXPECT_NEAR(layer.alpha(), alpha, 0.1) << where << " layer " << key;
  // Compares with the actual alpha, not the expected one: a layer at 0.05 passes for an expected 0
  // but must then still be visible.
  EXPECT_EQ(layer.visible(), layer.alpha() > 0) << where << " layer " << key;
}

class StillCrossFade : public testing::TestWithParam<CrossFadeCase> {};

// A picture "a" comes on screen and is then made into the kind under test; the timeline of the
// hand-over to "b" is sampled from b's start.
TEST_P(StillCrossFade, LayersRatesAndTheDisposalFollowTheOutgoingKind) {
  const CrossFadeCase& c = GetParam();
  // Declared before the show so that it is destroyed after the engine it is registered with.
  DisposeNote note;
  PictureShow show;
  note.now = [&show] { return show.world.now(); };
  // The photo kind is not in this list, so a photo's disposal is read from its slot instead of the
  // note.
  for (auto kind : {ItemKind::RuntimeVideo, ItemKind::VideoMediaPlayer, ItemKind::VideoInWebview, ItemKind::Webview})
    show.app->engine.registerItemKind(kind, note);
  show.app->players.Global_usarTransicao = c.transitions;
  show.cachePicture("a", 0xFFFF0000);
  show.cache("b",
             std::string(c.incoming) == "gif"
                 ? test::makeGif(8, 8, {{std::vector<uint32_t>(64, 0xFF), 10}, {std::vector<uint32_t>(64, 0xFF00), 10}})
                 : encodePng(*Bitmap::filled(64, 48, 0xFF0000FF)));
  std::string second = PictureShow::item("b", c.incoming);
  second.insert(second.find("</item>"), "<framerate>12.5</framerate>");
  show.start(PictureShow::item("a") + second);
  ASSERT_TRUE(show.world.runUntil([&] { return show.onScreen() == "a"; }, 30));
  // Lets the first picture's own one-second fade-in end, so that it cannot mix with the hand-over
  // being measured.
  show.world.runFor(2);
  ItemSlot* outgoing = slotOf(show, "a");
  ASSERT_NE(outgoing, nullptr);
  turnInto(*outgoing, c.before);
  // Copied now, because the samples go on after the slot has been disposed.
  const std::string outgoingLayer = outgoing->id_container;

  ASSERT_TRUE(show.world.runUntil([&] { return show.onScreen() == "b"; }, 30, kStep));
  const double start = show.world.now();
  const std::string incomingLayer = slotOf(show, "b")->id_container;
  ASSERT_NE(incomingLayer, outgoingLayer);
  std::optional<double> disposedAt;
  // Takes a time from b's start, not a duration, and does nothing for a time already passed;
  // samples must therefore be listed in ascending order.
  const auto runTo = [&](double at) {
    while (show.world.now() - start < at) {
      show.world.runFor(kStep);
      // Keeps the first disposal seen. The note's own time is preferred; without one, a slot whose
      // disposed has become 0 is stamped with the clock after the step, up to 0.01 s late.
      if (!disposedAt && (note.at || outgoing->disposed == 0)) disposedAt = note.at.value_or(show.world.now());
    }
  };
  for (const Sample& s : c.samples) {
    runTo(s.at);
    const std::string where = std::string(c.name) + " at " + std::to_string(s.at);
    expectLayer(show, incomingLayer, s.incoming, where);
    expectLayer(show, outgoingLayer, s.outgoing, where);
    expectLayer(show, "3", s.web, where);
    if (!std::isnan(s.rate)) {
      EXPECT_EQ(show.rate(), s.rate) << where;
    }
  }
  // Runs a little past the expected moment, so a slightly late disposal fails on its time and not
  // as one that never came.
  runTo(c.disposedAt + 0.1);
  ASSERT_TRUE(disposedAt) << c.name;
  EXPECT_NEAR(*disposedAt - start, c.disposedAt, 0.03) << c.name;
}

constexpr double na = kUnchecked;

INSTANTIATE_TEST_SUITE_P(
    Pictures, StillCrossFade,
    testing::Values(
        CrossFadeCase{"photo after photo without transitions",
                      Before::Photo,
                      "imagem",
                      false,
                      {{0.05, 1, 0, na, 5}, {0.6, na, na, na, 5}},
                      0.5},
        CrossFadeCase{"photo after web page",
                      Before::WebPage,
                      "imagem",
                      true,
                      {{0.5, 1, na, 1, 12},
                       {1.5, 1, na, 0.5, 12},
                       {2.05, 1, na, 0, 12},
                       {2.95, na, na, na, 12},
                       {3.05, na, na, na, 5}},
                      2.5},
        CrossFadeCase{"photo after web page without transitions",
                      Before::WebPage,
                      "imagem",
                      false,
                      {{0.05, 1, na, 0, 12}, {0.95, na, na, na, 12}, {1.05, 1, na, 0, 5}},
                      0.5},
        CrossFadeCase{"photo after video in the web view",
                      Before::VideoInWebview,
                      "imagem",
                      true,
                      {{0.5, 1, na, 1, 12}, {2.05, 1, na, 0, 12}, {3.05, na, na, na, 5}},
                      2.5},
        CrossFadeCase{"photo after runtime video",
                      Before::RuntimeVideo,
                      "imagem",
                      true,
                      {{0.05, na, 0, 0, 12}, {0.5, 0.5, 0, 0, 12}, {1.05, 1, 0, 0, 5}},
                      2},
        CrossFadeCase{"photo after native-player video without transitions",
                      Before::NativeVideo,
                      "imagem",
                      false,
                      {{0.05, 1, 0, 0, 5}},
                      1},
        CrossFadeCase{
            "GIF after photo", Before::Photo, "gif", true, {{0.5, 0.5, 0.5, na, 12}, {1.05, 1, 0, na, 13}}, 1.5},
        CrossFadeCase{"GIF after runtime video",
                      Before::RuntimeVideo,
                      "gif",
                      true,
                      {{0.5, 0.5, 1, na, 12}, {1.05, 1, 1, na, 13}},
                      2}),
    test::caseName<CrossFadeCase>);

// A picture that fails for good does not step the alternator: the item added after it goes into
// the failed one's container, and still cross-fades against the picture on screen.
TEST(Pictures, AFailedLoadKeepsTheAlternator) {
  PictureShow show;
  show.cachePicture("a", 0xFFFF0000);
  show.cache("b", "not a picture at all");
  show.cachePicture("c", 0xFF0000FF);
  show.start(PictureShow::item("a") + PictureShow::item("b") + PictureShow::item("c"));
  std::map<std::string, std::string> containers;
  // The condition also records containers at each poll, because the failed item's slot may be in
  // use only briefly; the fine step keeps it from being missed.
  ASSERT_TRUE(show.world.runUntil(
      [&] {
        for (const char* name : {"a", "b", "c"})
          if (const ItemSlot* slot = slotOf(show, name)) containers[name] = slot->id_container;
        return show.onScreen() == "c";
      },
      60, kStep));
  // Shows that the failed item did hold a slot; otherwise the lookups below would compare against
  // an empty entry.
  ASSERT_EQ(containers.size(), 3u);
  EXPECT_EQ(containers["c"], containers["b"]);
  EXPECT_NE(containers["c"], containers["a"]);
  // Halfway through the one-second fade both layers should be near 0.5, which a cut or a fade
  // against the wrong container would not give.
  show.world.runFor(0.5);
  expectLayer(show, containers["c"], 0.5, "incoming");
  expectLayer(show, containers["a"], 0.5, "outgoing");
}

}  // namespace
}  // namespace krw
