// Every hand-over between two items, by what stood on screen before, the incoming kind and the
// transition switch: the layers, the web view and the frame rate sampled over time, and when the
// item before is stopped, unloaded and disposed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "CaseName.h"
#include "DisposeNote.h"
#include "PictureShow.h"
#include "players/CrossFade.h"
#include "players/Players.h"
#include "web/Web.h"

namespace krw {
namespace {

using test::DisposeNote;
using test::PictureShow;

// Marks a value the row does not check. NaN is unequal even to itself, so it has to be found with
// std::isnan, not with ==.
constexpr double na = std::numeric_limits<double>::quiet_NaN();
// Below any time that can be marked, since marks count up from 0. It demands that the event is
// absent, whereas `na` demands nothing.
constexpr double never = -1;
// The clock advances by this much between looks, which bounds how late a change of state is
// noticed.
constexpr double kStep = 0.01;
// Set by the hooks below and different from the other rates in the table, so a sampled 7 or 30
// shows which hook ran last.
constexpr double kRestRate = 7, kVideoRate = 30;

// "in" is the incoming item's container, "out" the one of the item before, "web" layer "3";
// the web view is 1 shown, 0 hidden.
struct Sample {
  // Samples of a row must stand in ascending order of `at`: the clock only runs forward, so an
  // earlier time would be checked against a later state.
  double at, in, out, web, view, rate;
};

// When each thing first happened, in seconds from the start; `never` for not at all.
struct Moments {
  // The `na` defaults let a row name just the moments it cares about. The rows use designated
  // initialisers, which must keep this order of declaration.
  double dispose = na, unload = na, stop = na, view = na, rest = na, start = na, forward = na;
};

struct Case {
  const char* name;
  Before before;
  Incoming incoming;
  bool transitions;
  std::vector<Sample> samples;
  Moments moments;
  // No row overrides it, and the dispose times of the entertainment rows rest on it: 30 / 3 = 10 s
  // without transitions, 11 s with the 1 s fade before it.
  double length = 30;  // of the incoming slot
};

// GoogleTest finds this through the argument's namespace and prints the row's name for a parameter
// instead of its raw bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// Decides that the incoming item gets container "3", the layer that goes with the web view.
bool isWeb(Incoming k) { return k == Incoming::WebPage || k == Incoming::Entertainment || k == Incoming::MediaPage; }
// Items already gone count too: they are unloaded, but their container is still "3".
bool isWeb(Before b) {
  return b == Before::Page || b == Before::ViewVideo || b == Before::GonePage || b == Before::GoneViewVideo;
}

// The slot before as the item it stands for.
void makeBefore(ItemSlot& p, Before before) {
  // A gone item has the same type as its loaded counterpart and differs only in `carregado`.
  // Whatever is not listed, First and Replay included, stands as a picture.
  switch (before) {
    case Before::Video:
    case Before::GoneVideo: p.tipo = "video"; break;
    case Before::ViewVideo:
    case Before::GoneViewVideo: p.tipo = "video", p.videoinwebview = true; break;
    case Before::Page:
    case Before::GonePage: p.tipo = "webview"; break;
    default: p.tipo = "imagem";
  }
  // A gone item starts out unloaded, so the first look marks "unload" at 0 for it; the rows with
  // such an item leave that moment unchecked.
  p.carregado = before == Before::First || before == Before::Replay || before == Before::Picture ||
                before == Before::Video || before == Before::ViewVideo || before == Before::Page;
  // The incoming item gets "1" or "3", so the two items share a layer only when both are web
  // items.
  p.id_container = isWeb(before) ? "3" : "2";
}

class CrossFadeTable : public testing::TestWithParam<Case> {};

// Slot 0 holds the item before and slot 1 the incoming one. After a single call to runCrossFade
// the clock moves in small steps, and the first time each event is noticed is recorded. Layers,
// view and rate are compared at the row's sample times, the recorded moments once 12 s have
// passed.
TEST_P(CrossFadeTable, LayersViewRateAndTheItemBeforeOverTime) {
  const Case& c = GetParam();
  PictureShow show;
  PlayerApp& app = *show.app;
  DisposeNote note;
  note.now = [&show] { return show.world.now(); };
  // The same note is registered for each kind, so a disposal is recorded whatever type makeBefore
  // gave the slot.
  for (int k = 0; k < static_cast<int>(kItemKindCount); ++k)
    app.engine.registerItemKind(static_cast<ItemKind>(k), note);
  app.players.Global_usarTransicao = c.transitions;
  // This count is all that separates First from Picture in the set-up; both have a loaded picture
  // in slot 0.
  app.engine.Global_itensExecutados = c.before == Before::First ? 0 : 3;
  ItemSlot& p = app.engine.Global_arrayChildrens[0];
  ItemSlot& s = app.engine.Global_arrayChildrens[1];
  makeBefore(p, c.before);
  p.playing = 1, p.disposed = -1;
  // The type stays "imagem" whatever the row's incoming kind, because the kind is passed to
  // runCrossFade as an argument.
  s.tipo = "imagem", s.carregado = true, s.disposed = -1, s.length = c.length;
  // The only thing that separates Replay from Picture in the set-up.
  s.repetir = c.before == Before::Replay;
  s.id_container = isWeb(c.incoming) ? "3" : "1";

  // On screen: the item before at full alpha; the incoming container hidden; the view shows only
  // while a web item stands before a player-drawn one (a web item coming loads it hidden).
  for (const char* key : {"0", "1", "2", "3"}) {
    // Checked before the layers are touched, so a missing container ends the case with its key in
    // the message.
    ASSERT_TRUE(app.shell.Global_Containers.count(key)) << key;
    show.layer(key).setAlpha(0), show.layer(key).setVisible(false);
  }
  // Must follow the loop, which has just hidden this layer along with the others.
  show.layer(p.id_container).setAlpha(1), show.layer(p.id_container).setVisible(true);
  app.web.ativar_webview();
  // For these rows the view is visible from the start, so "view" is marked at 0 and the rows check
  // the view through samples instead. In the other rows the mark tells when the hand-over showed
  // it.
  if (isWeb(c.before) && !isWeb(c.incoming)) app.web.mostrar_webview();
  app.platform.stage.setFrameRate(app.players.Global_normalFramerate);

  const double start = show.world.now();
  const auto now = [&] { return show.world.now() - start; };
  std::map<std::string, double> seen;
  // try_emplace keeps the first time and ignores later calls, so `look` can report a lasting state
  // at each step.
  const auto mark = [&](const char* what) { seen.try_emplace(what, now()); };
  // The hooks take the place of the player's own actions. restRate, startVideo and bringForward
  // record their moment; videoRate can be seen only in the sampled rate, and showVideo does
  // nothing.
  CrossFadeHooks hooks{.restRate = [&] { app.platform.stage.setFrameRate(kRestRate), mark("rest"); },
                       .videoRate = [&] { app.platform.stage.setFrameRate(kVideoRate); },
                       .showVideo = [] {},
                       .startVideo = [&] { mark("start"); },
                       .bringForward = [&] { mark("forward"); }};
  // Dispose, unload, stop and view have no hook, so they are read from the state they leave
  // behind, after each step of the clock.
  const auto look = [&] {
    if (note.at) mark("dispose");
    if (!p.carregado) mark("unload");
    if (p.playing == 0) mark("stop");
    if (app.web.Global_webview->visible()) mark("view");
  };
  runCrossFade(app, 1, 0, c.incoming, hooks);
  // Looks before the clock moves, so what runCrossFade did within the call is marked at 0; this is
  // what the rows with `.stop = 0` expect.
  look();
  const auto runTo = [&](double at) {
    // Does nothing when the time has already been reached, and may overshoot it by up to one step.
    while (now() < at) {
      show.world.runFor(kStep);
      look();
    }
  };

  // Copies, so the checks stay on these layers even if a slot's container changes during the
  // hand-over.
  const std::string in = s.id_container, out = p.id_container;
  for (const Sample& x : c.samples) {
    runTo(x.at);
    const std::string where = std::string(c.name) + " at " + std::to_string(x.at);
    const auto expectLayer = [&](const std::string& key, double alpha, const char* which) {
      if (std::isnan(alpha)) return;
      // A one-second fade moves the alpha by 0.01 per step, so the tolerance covers a sample about
      // six steps off.
      EXPECT_NEAR(show.layer(key).alpha(), alpha, 0.06) << where << ", " << which;
      // A layer must be hidden exactly when it is fully transparent; one left visible at alpha 0,
      // or hidden while partly opaque, fails here.
      EXPECT_EQ(show.layer(key).visible(), show.layer(key).alpha() > 0) << where << ", " << which;
    };
    // For a web item coming in, "in" and "web" are the same layer, and "out" as well if a web item
    // stood before. The rows put `na` in the duplicate columns.
    expectLayer(in, x.in, "in");
    expectLayer(out, x.out, "out");
    expectLayer("3", x.web, "web");
    if (!std::isnan(x.view)) {
      EXPECT_EQ(app.web.Global_webview->visible(), x.view > 0) << where << ", view";
    }
    if (!std::isnan(x.rate)) {
      EXPECT_EQ(show.rate(), x.rate) << where << ", rate";
    }
  }
  // Runs past the latest moment in the table, 11 s. `never` therefore means not within these 12 s.
  runTo(12);
  const std::pair<const char*, double> expected[] = {{"dispose", c.moments.dispose}, {"unload", c.moments.unload},
                                                     {"stop", c.moments.stop},       {"view", c.moments.view},
                                                     {"rest", c.moments.rest},       {"start", c.moments.start},
                                                     {"forward", c.moments.forward}};
  for (const auto& [what, at] : expected) {
    if (std::isnan(at)) continue;
    const auto it = seen.find(what);
    if (at == never) {
      // The message is built with a check for end(), since `it` can be read only when the event
      // was found.
      EXPECT_EQ(it, seen.end()) << c.name << ": " << what << " at " << (it == seen.end() ? 0 : it->second);
    } else if (it == seen.end()) {
      ADD_FAILURE() << c.name << ": no " << what;
    } else {
      // One and a half steps: a state change noticed by `look` can be marked up to 0.01 s late,
      // while one marked two steps off fails.
      EXPECT_NEAR(it->second, at, 0.015) << c.name << ": " << what;
    }
  }
}

using enum Before;
using enum Incoming;

// Built on the first call and then shared, so the parameterised suite and the row check below read
// the same table. A sample lists at, in, out, web, view, rate: {0.5, 0.5, 0, 0, na, 12} wants the
// incoming layer half faded in at 0.5 s, the other two transparent, the view ignored and the rate
// at 12.
const std::vector<Case>& cases() {
  // clang-format off
  static const std::vector<Case> all = {
      // ---- photos and GIFs
      {"photo first", First, Photo, true, {{0.5, 0.5, 0, 0, na, 12}, {1.05, 1, 0, 0, na, kRestRate}},
       {.dispose = never, .stop = never, .rest = 1}},
      {"photo first, no transitions", First, Photo, false, {{0.05, 1, 0, 0, na, kRestRate}},
       {.dispose = never, .rest = 0}},
      {"GIF after a picture gone", GonePicture, Gif, true, {{0.5, 0.5, 1, na, na, 12}, {1.05, 1, 1, na, na, kRestRate}},
       {.dispose = never, .stop = never, .rest = 1}},
      {"GIF first, no transitions", First, Gif, false, {{0.05, 1, 1, na, na, kRestRate}}, {.dispose = never, .rest = 0}},
      {"photo after video", Video, Photo, true,
       {{0.05, na, 0, 0, na, 12}, {0.5, 0.5, 0, 0, na, 12}, {1.05, 1, 0, 0, na, kRestRate}},
       {.dispose = 2, .unload = never, .stop = 0, .rest = 1}},
      {"photo after video, no transitions", Video, Photo, false, {{0.05, 1, 0, 0, na, kRestRate}},
       {.dispose = 1, .stop = 0, .rest = 0}},
      {"GIF after video", Video, Gif, true, {{0.5, 0.5, 1, na, na, 12}, {1.05, 1, 1, na, na, kRestRate}},
       {.dispose = 2, .stop = 0, .rest = 1}},
      {"GIF after video, no transitions", Video, Gif, false, {{0.05, 1, 1, na, na, kRestRate}},
       {.dispose = 1, .stop = 0, .rest = 0}},
      {"photo after photo", Picture, Photo, true, {{0.5, 0.5, 0.5, na, na, 12}, {1.05, 1, 0, na, na, kRestRate}},
       {.dispose = 1.5, .unload = 1, .stop = 0, .rest = 1}},
      {"GIF after photo, no transitions", Picture, Gif, false, {{0.05, 1, 0, na, na, kRestRate}},
       {.dispose = 0.5, .unload = 0, .stop = 0, .rest = 0}},
      // layer "3" covers the photo from the moment the view goes until its own fade-out ends
      {"photo after web page", Page, Photo, true,
       {{0.5, 1, na, 1, 1, 12}, {1.05, 1, na, 0.95, 0, 12}, {1.5, 1, na, 0.5, 0, 12}, {2.05, 1, na, 0, 0, 12},
        {2.95, na, na, na, na, 12}, {3.05, na, na, na, na, kRestRate}},
       {.dispose = 2.5, .unload = 2, .stop = 0, .rest = 3}},
      {"GIF after video in the web view, no transitions", ViewVideo, Gif, false,
       {{0.05, 1, na, 0, 1, 12}, {1.05, 1, na, 0, 1, kRestRate}},
       {.dispose = 0.5, .unload = 0, .stop = 0, .rest = 1}},

      // ---- runtime video
      {"video after photo", Picture, RuntimeVideo, true, {{0.5, na, 0.5, na, na, 12}, {1.05, na, 0, na, na, kVideoRate}},
       {.dispose = 1, .stop = 0, .start = 1.15, .forward = 1.15}},
      {"video after photo, no transitions", Picture, RuntimeVideo, false, {{0.05, na, 0, na, na, kVideoRate}},
       {.dispose = 0, .stop = 0, .start = 0, .forward = 0}},
      // a web-view item before: it goes at once and its black layer fades over the start
      {"video after web page", Page, RuntimeVideo, true, {{0.05, na, 1, 1, 1, kVideoRate}, {0.5, na, 0.5, 0.5, na, na}, {1.05, na, 0, 0, na, na}},
       {.dispose = 0, .stop = 0, .start = 1, .forward = 1}},
      {"video after web page, no transitions", Page, RuntimeVideo, false, {{0.05, na, 1, 1, na, kVideoRate}},
       {.dispose = 0, .stop = 0, .start = 0.15, .forward = 0.15}},
      // the new video fades in over the one still loaded, also without transitions
      {"video after video, no transitions", Video, RuntimeVideo, false,
       {{0.05, 0, 1, na, na, kVideoRate}, {0.8, 0.47, 1, na, na, na}, {1.4, 1, 1, na, na, na}},
       {.dispose = never, .stop = 0, .start = 0.175, .forward = 1.333}},
      {"video replayed", Replay, RuntimeVideo, true, {{0.8, 0.47, 1, na, na, kVideoRate}},
       {.dispose = never, .stop = 0, .start = 0.175, .forward = 1.333}},
      {"video first", First, RuntimeVideo, true, {{0.05, na, 1, na, na, kVideoRate}},
       {.dispose = never, .stop = never, .start = 0, .forward = 0.03}},
      {"video after a picture gone", GonePicture, RuntimeVideo, true, {{0.5, na, 0.5, na, na, kVideoRate}, {1.05, na, 0, na, na, na}},
       {.dispose = never, .stop = never, .start = 0, .forward = 0.03}},
      {"video after a web page gone, no transitions", GonePage, RuntimeVideo, false, {{0.05, na, 0, 0, na, kVideoRate}},
       {.dispose = never, .start = 0, .forward = 0.03}},
      {"video after a video in the web view gone", GoneViewVideo, RuntimeVideo, true, {{0.05, na, 0, 0, na, kVideoRate}},
       {.dispose = never, .start = 0, .forward = 0.03}},

      // ---- web pages and entertainment pages: "in" is layer "3"
      {"web page first", First, WebPage, true, {{0.5, 0.5, na, na, 0, 12}, {1.05, 1, na, na, 0, 5}},
       {.dispose = never, .stop = never, .view = 1.25}},
      {"web page first, no transitions", First, WebPage, false, {{0.05, 0, na, na, 1, 5}},
       {.dispose = never, .view = 0}},
      {"entertainment after a picture gone, no transitions", GonePicture, Entertainment, false,
       {{0.05, 0, 1, na, 0, 5}}, {.dispose = never, .stop = never, .view = 0.1}},
      {"web page after video", Video, WebPage, true, {{0.5, 0.5, 1, na, 0, 12}, {1.05, 0, 1, na, 0, 5}},
       {.dispose = 2, .stop = 0, .view = 1.25}},
      {"web page after video in the web view, no transitions", ViewVideo, WebPage, false,
       {{0.05, 1, na, na, 1, 5}, {0.6, 0, na, na, 1, 5}}, {.dispose = 1, .stop = 0, .view = 0}},
      {"web page after photo", Picture, WebPage, true, {{0.5, 0.5, 0.5, na, 0, 12}, {1.05, 0, 0, na, 0, 5}},
       {.dispose = 1.5, .unload = 1, .stop = 0, .view = 1.25}},
      {"web page after photo, no transitions", Picture, WebPage, false,
       {{0.05, 0, 1, na, 1, 5}, {0.6, 0, 0, na, 1, 5}}, {.dispose = 0.5, .unload = 0, .stop = 0, .view = 0}},
      {"web page after web page", Page, WebPage, true, {{0.05, 0, na, na, 1, 5}},
       {.dispose = 0.5, .unload = 0, .stop = 0, .view = 0}},
      // an entertainment page disposes the item before a third of its length (30 s) later
      {"entertainment after video", Video, Entertainment, true, {{0.5, 0.5, 1, na, 0, 12}, {1.05, 1, 1, na, 0, 5}},
       {.dispose = 11, .stop = 0, .view = 1.25}},
      {"entertainment after video in the web view, no transitions", ViewVideo, Entertainment, false,
       {{0.05, 0, na, na, 0, 5}}, {.dispose = 10, .stop = 0, .view = 0.1}},
      {"entertainment after photo", Picture, Entertainment, true, {{0.5, 0.5, 0.5, na, 0, 12}, {1.05, 1, 0, na, 0, 5}},
       {.dispose = 11, .unload = 1, .stop = 0, .view = 1.25}},
      {"entertainment after photo, no transitions", Picture, Entertainment, false,
       {{0.05, 0, 0, na, 0, 5}}, {.dispose = 10, .unload = 0, .stop = 0, .view = 0.1}},
      {"entertainment after web page, no transitions", Page, Entertainment, false, {{0.05, 0, na, na, 0, 5}},
       {.dispose = 10, .unload = 0, .stop = 0, .view = 0.1}},

      // ---- video and GIF pages
      {"video page first", First, MediaPage, true, {{0.5, 0.5, na, na, 0, 12}, {1.05, 1, na, na, 0, 5}},
       {.dispose = never, .stop = never, .view = 1.25}},
      {"video page first, no transitions", First, MediaPage, false, {{0.05, 0, na, na, 1, 12}, {1, na, na, na, na, 12}},
       {.dispose = never, .view = 0}},
      {"video page after video", Video, MediaPage, true, {{0.5, 0.5, 1, na, 0, 12}, {1.05, 1, 1, na, 0, 5}},
       {.dispose = 2, .stop = 0, .view = 1.25}},
      {"GIF page after a video gone, no transitions", GoneVideo, MediaPage, false,
       {{0.05, 0, 1, na, 0, 5}, {0.6, 0, 0, na, 1, 5}}, {.dispose = 1, .stop = 0, .view = 0.1}},
      {"video page after video in the web view", ViewVideo, MediaPage, true, {{0.05, 0, na, na, 1, 5}},
       {.dispose = 1, .stop = 0, .view = 0}},
      // the fade-out of the page's own layer "3" replaces its fade-in
      {"video page after web page", Page, MediaPage, true, {{0.5, 0.5, na, na, 0, 12}, {1.05, 0, na, na, 0, 5}},
       {.dispose = 1.5, .unload = 1, .stop = 0, .view = 1.25}},
      {"GIF page after photo, no transitions", Picture, MediaPage, false,
       {{0.05, 0, 1, na, 0, 5}, {0.6, 0, 0, na, 1, 5}}, {.dispose = 1, .unload = 0, .stop = 0, .view = 0.1}},
  };
  // clang-format on
  return all;
}

// Each row becomes a test of its own with a new PictureShow, so no state passes from one hand-over
// to the next and a failed row does not stop the others.
INSTANTIATE_TEST_SUITE_P(Rows, CrossFadeTable, testing::ValuesIn(cases()), test::caseName<Case>);

// Each key finds at most one row, so no row hides behind another; every row has a case above.
TEST(CrossFadeRows, EachKeyHasOneRowAndEveryRowACase) {
  // Rows are told apart by address, which works only as long as crossFadeRow returns pointers into
  // the very table that crossFadeRows gives out.
  std::set<const CrossFadeRow*> reached;
  for (const Case& c : cases()) reached.insert(crossFadeRow(c.before, c.incoming, c.transitions));
  for (const CrossFadeRow& row : crossFadeRows()) EXPECT_TRUE(reached.count(&row)) << "a row without a case";
  // Walks each combination of the three keys by number, so both enums must run from 0 without gaps
  // up to their counts.
  for (int b = 0; b < kBeforeCount; ++b) {
    for (int i = 0; i < kIncomingCount; ++i) {
      for (bool on : {true, false}) {
        int rows = 0;
        for (const CrossFadeRow& row : crossFadeRows()) {
          const auto has = [](const auto& list, auto v) {
            return std::find(list.begin(), list.end(), v) != list.end();
          };
          // Either fits both positions of the switch. Otherwise the two comparisons must agree: a
          // row for On gives true == false when `on` is false and is passed over, while a row for
          // the opposite position gives false == false and fits.
          const bool switchFits = row.transitions == Switch::Either || (row.transitions == Switch::On) == on;
          // Adds 1 for a row that matches on all three keys, so overlapping rows show up as a
          // count of 2.
          rows += has(row.before, static_cast<Before>(b)) && has(row.incoming, static_cast<Incoming>(i)) && switchFits;
        }
        // A replay has a row only for runtime video; with another incoming kind the table must
        // hold none, so the expected count there is 0.
        const bool replayOfAnotherKind =
            static_cast<Before>(b) == Before::Replay && static_cast<Incoming>(i) != RuntimeVideo;
        EXPECT_EQ(rows, replayOfAnotherKind ? 0 : 1) << "before " << b << ", incoming " << i << ", transitions " << on;
      }
    }
  }
}

}  // namespace
}  // namespace krw
