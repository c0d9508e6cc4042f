/*
 * Checks how the player finds its screen size, whether it counts as vertical, and what it lays out
 * again when the stage is resized or turned. The size comes from the display metrics unless a test
 * sets them to zero, which makes the stage's size count. A test then resizes the stage or calls
 * changeOrientation, and reads the stored size, the vertical flag and the web view's viewport. To
 * see whether a layout pass ran, a node or the viewport is first put at a value the layout would
 * not give, and looked at again afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "UpkeepWorld.h"
#include "engine/Engine.h"
#include "platform/display/Node.h"
#include "platform/display/RectNode.h"
#include "platform/display/Stage.h"
#include "platform/display/TextNode.h"
#include "platform/web/WebView.h"
#include "players/Players.h"
#include "shell/Shell.h"
#include "web/Web.h"

namespace krw::test {
namespace {

// The layouts expected in these tests start at 0,0, so finding this viewport afterwards shows that
// the web view was left alone.
constexpr Viewport kUntouched{1, 2, 3, 4};

// A device whose display metrics give no size, so that the stage's size counts, with the web
// view active at a viewport of its own.
UpkeepWorld::Options stageSized() {
  UpkeepWorld::Options options;
  options.profile.display.widthPx = 0;
  options.profile.display.heightPx = 0;
  return options;
}

// Sets the platform's view and the app's two flags together, so that the app takes the view as
// active while its viewport still holds the marker value.
void activateWebView(UpkeepWorld& w) {
  w.world.platform().webView.init(kUntouched, {}, 1, 0);
  w.app->web.Global_webview_ativado = true;
  w.app->web.Global_webview_ativado_pelomenos_uma_vez = true;
}

Viewport viewportOf(UpkeepWorld& w) { return w.world.backend->webView.viewport(); }

TEST(ScreenGeometry, StartSizeComesFromTheDisplayMetrics) {
  UpkeepWorld w;
  EXPECT_EQ(w.upkeep().get_screen_width(), 1920);
  EXPECT_EQ(w.upkeep().get_screen_height(), 1080);
  EXPECT_EQ(w.upkeep().get_hardwareScreenSize_width(), 1920);
  EXPECT_EQ(w.upkeep().get_hardwareScreenSize_height(), 1080);
  EXPECT_FALSE(w.upkeep().tvVertical()) << "false until measured at 25 %";
}

// The boot screen's status line and background fill, as the start-up flow built them.
std::shared_ptr<TextNode> statusLine(UpkeepWorld& w) {
  // The first text child of container 10 is taken as the status line. A missing container makes
  // at() throw, while a container without text gives a null pointer, which the callers assert on.
  for (const auto& child : w.app->shell.Global_Containers.at("10")->children()) {
    if (auto text = std::dynamic_pointer_cast<TextNode>(child)) return text;
  }
  return nullptr;
}
std::shared_ptr<RectNode> background(UpkeepWorld& w) {
  // The fill is looked for as the first child; an empty container or another kind of node in that
  // place gives a null pointer.
  const auto& children = w.app->shell.Global_Containers.at("00")->children();
  return children.empty() ? nullptr : std::dynamic_pointer_cast<RectNode>(children.front());
}

TEST(ScreenGeometry, TheVerticalFlagIsSetFromTheSizeWhenTheStartShows25Percent) {
  UpkeepWorld::Options options;
  options.profile.display.widthPx = 1080;
  options.profile.display.heightPx = 1920;
  UpkeepWorld w(options);
  // The display is portrait from the start, yet the flag is not derived from it before the
  // progress reaches 25.
  EXPECT_FALSE(w.upkeep().tvVertical());
  ASSERT_TRUE(w.world.runUntil([&] { return w.app->shell.Global_LoadingProgress >= 25; }, 30));
  EXPECT_TRUE(w.upkeep().tvVertical());
  EXPECT_TRUE(w.upkeep().getTVVerticalStatus());
}

TEST(ScreenGeometry, UnchangedSizeLaysOutTheBootScreenOrResizesTheVideoButLeavesTheViews) {
  UpkeepWorld w;
  w.runFor(2);
  activateWebView(w);
  auto& stage = w.world.platform().stage;
  const auto line = statusLine(w);
  ASSERT_TRUE(line);
  const double centredX = line->x();
  // Moving the line off its centre makes the next layout visible: the resize brings the size
  // already stored, and the line must still return to centredX.
  line->setPosition(0, 0);
  stage.resize(1920, 1080);
  EXPECT_EQ(line->x(), centredX) << "the status line is centred again";
  EXPECT_EQ(viewportOf(w), kUntouched);

  // A native video on screen: its view is laid out again.
  auto& players = w.app->players;
  // The state of a running native video is put together by hand: slot 0 is marked as playing
  // through the media player, and the index of the running video points at that slot.
  players.Global_MediaPlayerVideoDisponivel = true;
  players._mediaplayer_criar();
  auto& slot = w.app->engine.Global_arrayChildrens[0];
  slot.video_mediaplayer = true;
  slot.playing = 1;
  players.Global_MediaPlayerVideo_indexAtualEmExecucao = 0;
  // Counts exact log entries over the whole run, so the 1 expected below also shows that the
  // resize made before the video existed logged no such call.
  const auto resizes = [&] {
    const auto& calls = w.world.backend->mediaPlayer.calls();
    return std::count(calls.begin(), calls.end(), "resize 0,0,1920,1080 on");
  };
  w.app->engine.Global_Timeline_Iniciou = true;
  line->setPosition(0, 0);
  stage.resize(1920, 1080);
  EXPECT_EQ(resizes(), 1);
  EXPECT_EQ(line->x(), 0) << "no boot-screen layout once playback began";
  EXPECT_EQ(viewportOf(w), kUntouched);
  EXPECT_FALSE(w.upkeep().tvVertical());
}

TEST(ScreenGeometry, ANewSizeIsStoredAndResetsTheViewportTheVerticalFlagAndTheBootScreen) {
  UpkeepWorld w(stageSized());
  w.runFor(2);
  activateWebView(w);
  // With the metrics at zero this is a real change of size for the player, unlike the resizes in
  // the test above, so the viewport has to give up its marker value as well.
  w.world.platform().stage.resize(1080, 1920);
  EXPECT_EQ(w.upkeep().get_screen_width(), 1080);
  EXPECT_EQ(w.upkeep().get_screen_height(), 1920);
  EXPECT_TRUE(w.upkeep().tvVertical());
  EXPECT_EQ(viewportOf(w), (Viewport{0, 0, 1080, 1920}));
  ASSERT_TRUE(background(w));
  EXPECT_EQ(background(w)->width(), 1080) << "the background is repainted at the new size";
  EXPECT_EQ(background(w)->height(), 1920);
  const auto line = statusLine(w);
  ASSERT_TRUE(line);
  // The middle of the line must sit at 1080 / 2 = 540, within one pixel.
  EXPECT_NEAR(line->x() + line->width() / 2, 540, 1) << "the status line is centred on the new width";

  // Without the views flag only the size is stored.
  w.world.platform().stage.resize(1280, 720);
  w.upkeep().Global_resizeHandler_inQueue = true;  // drops the events of this resize
  w.world.platform().stage.resize(800, 600);
  w.upkeep().Global_resizeHandler_inQueue = false;
  EXPECT_EQ(w.upkeep().get_screen_width(), 1280) << "an event while an update is pending is dropped";
  // The dropped event left the stage at 800 by 600 and the stored size at 1280 by 720, so this
  // direct call finds a real difference. The width becomes 800 while the viewport keeps 1280 by
  // 720, which shows that the layout part was skipped.
  w.upkeep()._check_and_update_fullscreen_size(false);
  EXPECT_EQ(w.upkeep().get_screen_width(), 800);
  EXPECT_EQ(viewportOf(w), (Viewport{0, 0, 1280, 720}));
  EXPECT_FALSE(w.upkeep().tvVertical());
}

// The arguments of one changeOrientation call. The calls of a case run in order on the same world,
// so a later one starts from what the earlier ones left.
struct Turn {
  std::string orientation;
  std::string engine;
};

struct OrientationCase {
  const char* name;
  std::vector<Turn> turns;
  Stage::Orientation stage;
  // True where the picture has to count as vertical although the stage is not turned, which is the
  // app engine with a rotated text.
  bool forced;
  bool vertical;  // getTVVerticalStatus on this landscape screen
};

TEST(ScreenGeometry, OrientationTable) {
  using O = Stage::Orientation;
  // Two routes make the screen vertical: air turns the stage, whose size becomes portrait, while
  // app puts the stage back to its default and sets the forced flag for a rotated text. Upside
  // down keeps the landscape size and is vertical with neither engine.
  const OrientationCase cases[] = {
      {"air rotated_left turns the stage", {{"rotated_left", "air"}}, O::RotatedLeft, false, true},
      {"air upside_down", {{"upside_down", "air"}}, O::UpsideDown, false, false},
      {"air default from start changes nothing", {{"default", "air"}}, O::Default, false, false},
      {"air back to default", {{"rotated_right", "air"}, {"default", "air"}}, O::Default, false, false},
      {"app after air rotated puts the stage back",
       {{"rotated_right", "air"}, {"rotated_right", "app"}},
       O::Default,
       true,
       true},
      {"app then air again turns the stage",
       {{"rotated_right", "air"}, {"rotated_right", "app"}, {"rotated_right", "air"}},
       O::RotatedRight,
       false,
       true},
      {"app from start never turns", {{"rotated_right", "app"}}, O::Default, true, true},
      {"app upside_down is not vertical", {{"upside_down", "app"}}, O::Default, false, false},
      {"empty texts leave the stage", {{"rotated_left", "air"}, {"", ""}}, O::RotatedLeft, false, true},
      {"unknown engine leaves the stage", {{"rotated_right", "other"}}, O::Default, false, false},
  };
  for (const auto& c : cases) {
    UpkeepWorld w(stageSized());
    for (const auto& t : c.turns) w.upkeep().changeOrientation(t.orientation, t.engine);
    EXPECT_EQ(w.world.platform().stage.orientation(), c.stage) << c.name;
    EXPECT_EQ(w.upkeep().Global_TVVerticalForcible, c.forced) << c.name;
    EXPECT_EQ(w.upkeep().getTVVerticalStatus(), c.vertical) << c.name;
    // The last pair is stored as given, even when it is empty or names an unknown engine and the
    // stage was left alone.
    EXPECT_EQ(w.upkeep().Global_orientation, c.turns.back().orientation) << c.name;
    EXPECT_EQ(w.upkeep().Global_orientation_engine, c.turns.back().engine) << c.name;
  }
}

TEST(ScreenGeometry, AStageTurnIsFollowedByTheSizeAndTheViewport15SecondsLater) {
  UpkeepWorld w(stageSized());
  activateWebView(w);
  w.upkeep().changeOrientation("rotated_left", "air");
  EXPECT_EQ(w.world.platform().stage.aspectRatio(), Stage::AspectRatio::Portrait);
  EXPECT_EQ(w.upkeep().get_screen_width(), 1080) << "the turn's resize event stores the new size";
  EXPECT_EQ(w.upkeep().get_screen_height(), 1920);

  // The viewport is marked again so that the later pass can be told from the work of the resize
  // event. The two runs end 14.9 and 15.1 s after the turn, one on each side of that pass.
  w.world.platform().webView.setViewport(kUntouched);
  w.runFor(14.9);
  EXPECT_EQ(viewportOf(w), kUntouched);
  w.runFor(0.2);
  EXPECT_EQ(viewportOf(w), (Viewport{0, 0, 1080, 1920}));

  // The same pair again changes nothing.
  w.world.platform().webView.setViewport(kUntouched);
  w.upkeep().changeOrientation("rotated_left", "air");
  // Sixteen seconds is longer than the delay, so a pass set off by the repeated call would show in
  // the viewport.
  w.runFor(16);
  EXPECT_EQ(viewportOf(w), kUntouched);
}

}  // namespace
}  // namespace krw::test
