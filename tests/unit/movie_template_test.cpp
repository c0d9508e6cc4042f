/*
 * Tests the handling of templates at two levels. The first tests run the contract over a scripted
 * host that records calls, and compare that record to see which objects leave the screen and what
 * a release does. The later ones load JSON descriptions from a temporary folder through the
 * declarative host, then check the result by handles and by rendered pixels. In both, a load is
 * answered through a callback, so the rigs turn the loop once before they use the instance.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "DisplayRig.h"
#include "GifWriter.h"
#include "LoopRig.h"
#include "TempDir.h"
#include "platform/display/Renderer.h"
#include "platform/scripted/ScriptedTemplateHost.h"
#include "platform/template/DeclarativeTemplateHost.h"
#include "players/TemplateContract.h"

namespace krw {
namespace {

using Names = std::vector<std::string>;

TEST(TemplateContract, SecondSetNames) {
  // The first _1 in the name becomes _2, wherever it stands: a_1_b_1 gives a_2_b_1, and x_10 gives
  // x_20. A name without _1 gets _2 at its end, as logo does.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"news_1", "news_2"}, {"logo", "logo_2"}, {"a_1_b_1", "a_2_b_1"}, {"x_10", "x_20"}, {"_1", "_2"}};
  for (const auto& [first, second] : cases) EXPECT_EQ(secondSetName(first), second) << first;
}

// The box's top-left corner by alignment, for an element 300 wide and 100 high.
TEST(TemplateContract, PlacementOffsets) {
  struct Case {
    const char* align;
    double h, v;
  };
  // A name moves the box along one axis at most, by the whole size or half of it: left is -300 and
  // left_center -150, top is -100 and top_center -50. Names are matched by exact letter case, so
  // Right, like an unknown or empty name, moves nothing.
  const std::vector<Case> cases = {{"left", -300, 0},      {"left_center", -150, 0},
                                   {"center", 0, 0},       {"right_center", 150, 0},
                                   {"right", 300, 0},      {"top", 0, -100},
                                   {"top_center", 0, -50}, {"bottom_center", 0, 50},
                                   {"bottom", 0, 100},     {"", 0, 0},
                                   {"Right", 0, 0},        {"middle", 0, 0}};
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(horizontalOffset(c.align, 300), c.h) << c.align;
    EXPECT_DOUBLE_EQ(verticalOffset(c.align, 100), c.v) << c.align;
  }
}

// The host is given the rig's loop, so the loop is declared first and outlives it.
struct ContractRig {
  LoopRig rig;
  ScriptedTemplateHost host{rig.loop};

  std::unique_ptr<TemplateContract> load(ScriptedTemplate content) {
    host.scriptTemplate("/t", std::move(content));
    std::unique_ptr<TemplateInstance> instance;
    // The callback writes to a local variable, so the answer has to come before this method
    // returns; runFor(0) gives the loop its turn for that.
    host.load("/t", {.layer = "1"}, [&](std::unique_ptr<TemplateInstance> i) { instance = std::move(i); });
    rig.runFor(0);
    // Drops what loading recorded, so that a test sees only the calls its contract makes.
    host.clearCalls();
    return std::make_unique<TemplateContract>(std::move(instance));
  }
  // The objects' names, as a fade of them records them.
  Names namesOf(TemplateContract& t, const std::vector<TemplateObject>& objects) {
    // The objects were worked out before this body runs, so any calls made for that are dropped
    // here and the fade stands alone in the record.
    host.clearCalls();
    t.instance().fade(objects, 0, 0, {});
    return host.calls();
  }
};

// What leaves the screen follows the set on screen; names of nothing, clips without a picture
// and absent functions are passed over.
TEST(TemplateContract, LeavingObjectsBySetOnScreen) {
  ContractRig r;
  auto t = r.load(
      {{"news_1", "news_1_mask", "news_2", "logo", "logo_2_mask", "a_2_b_1", "photo", "empty"},
       {{"get_staticos", {"news_1", "logo", "a_1_b_1", "ghost_1"}}, {"get_resources", {"photo", "empty", "nope"}}}});
  // Two pictures go into the same clip; the later one, /p2, is on top and is the one that leaves.
  t->instance().loadPicture(t->find("photo"), "/p1", {}, true, {});
  t->instance().loadPicture(t->find("photo"), "/p2", {}, true, {});
  r.rig.runFor(0);
  r.host.clearCalls();
  // news_1 brings its mask along and logo has none. a_1_b_1 and ghost_1 are listed but not in the
  // template, empty holds no picture, and nope does not exist.
  EXPECT_EQ(r.namesOf(*t, t->leaving(true)), Names{"fade news_1 news_1_mask logo photo//p2 to 0"});
  // The listed names are turned into those of the second set: news_1 to news_2, a_1_b_1 to
  // a_2_b_1. logo_2 is absent, yet its mask logo_2_mask still leaves. The photo is in both sets.
  EXPECT_EQ(r.namesOf(*t, t->leaving(false)), Names{"fade news_2 logo_2_mask a_2_b_1 photo//p2 to 0"});

  auto bare = r.load({{"news_1"}, {}});
  EXPECT_TRUE(bare->leaving(true).empty());
  EXPECT_TRUE(r.host.calls().empty()) << "no function is called that the template lacks";
}

TEST(TemplateContract, ReleaseCallsDisposeOnlyWhenOfferedAndOnlyOnce) {
  for (const bool offersDispose : {true, false}) {
    ContractRig r;
    ScriptedTemplate content{{"a"}, {}};
    // An empty result is enough: the key alone makes the template offer the function.
    if (offersDispose) content.functions["dispose"] = {};
    auto t = r.load(content);
    t->release();
    t->release();
    EXPECT_EQ(t->find("a"), 0);
    // The second release adds nothing to the record, and dispose comes before unload, while the
    // template can still run it.
    EXPECT_EQ(r.host.calls(), offersDispose ? (Names{"call dispose", "unload"}) : Names{"unload"});
  }
}

// ---- the declarative host

struct HostRig {
  // The host works with the display's loop and tweens, so the display is declared first and is
  // destroyed after it.
  test::DisplayRig display{200, 100};
  TempDir dir;
  DeclarativeTemplateHost host{display.loop, display.tweens};
  std::shared_ptr<ContainerNode> layer = std::make_shared<ContainerNode>("1");

  std::string write(const std::string& name, const std::string& bytes) {
    // The temporary stream closes at the end of this statement, so the file is complete when its
    // path is returned. An existing file of that name is overwritten.
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return dir / name;
  }
  std::unique_ptr<TemplateInstance> load(const std::string& path, int width = 200, int height = 100) {
    std::unique_ptr<TemplateInstance> out;
    // Kept apart from the result, because a refused load also answers, with null.
    bool answered = false;
    host.load(path, {.layer = "1", .container = layer, .width = width, .height = height},
              [&](std::unique_ptr<TemplateInstance> i) {
                answered = true;
                out = std::move(i);
              });
    EXPECT_FALSE(answered) << "a load is answered on a later turn";
    display.runFor(0);
    EXPECT_TRUE(answered);
    return out;
  }
  // Draws the layer over black and masks off the top byte, so that colours compare as plain RGB
  // values.
  uint32_t pixel(int x, int y) { return Renderer::renderContent(*layer, 200, 100, 0x000000)->pixel(x, y) & 0xFFFFFF; }
};

// A design of 400x200 loaded at 200x100: everything at half size. A mask, a text field and a
// clip whose picture is fitted into its box at the offset the player gives.
const char* kDesign = R"({"width": 400, "height": 200,
  "layers": [
    {"name": "band", "kind": "mask", "x": 0, "y": 100, "width": 400, "height": 100, "color": "#0000ff"},
    {"name": "news_1", "kind": "text", "x": 10, "y": 10, "text": "old", "size": 20},
    {"name": "photo", "kind": "clip", "x": 200, "y": 0, "opacity": 0.5, "visible": false}
  ],
  "functions": {"get_staticos": ["news_1"], "dispose": []}})";

TEST(DeclarativeTemplateHost, TurnsTheDescriptionIntoNodesScaledToFit) {
  HostRig r;
  auto t = r.load(r.write("t.json", kDesign));
  ASSERT_TRUE(t);
  ASSERT_EQ(r.layer->children().size(), 1u);
  // The band runs from 100 to 200 in the design, so from 50 to 100 on screen; 75 lies in it and 25
  // above it.
  EXPECT_EQ(r.pixel(100, 75), 0x0000ffu) << "the band, at half size";
  EXPECT_EQ(r.pixel(100, 25), 0x000000u) << "the background";
  const TemplateObject news = t->child("news_1"), photo = t->child("photo");
  ASSERT_NE(news, 0);
  ASSERT_NE(photo, 0);
  EXPECT_EQ(t->child("nope"), 0);
  EXPECT_DOUBLE_EQ(t->opacity(photo), 0.5);
  EXPECT_EQ(t->call("get_staticos"), Names{"news_1"});
  EXPECT_TRUE(t->hasFunction("dispose"));
  EXPECT_FALSE(t->hasFunction("get_resources"));
  t->setText(news, "new");
  EXPECT_EQ(t->topChild(photo), 0);

  // A red 40x20 picture into a 40x40 box right of the clip's origin (design units).
  const std::string pic = r.write("p.gif", test::makeGif(40, 20, {{std::vector<uint32_t>(800, 0xff0000), 10}}));
  // Starts at -1 to tell no answer yet from 0, which means that no picture was made.
  TemplateObject picture = -1;
  // The design has the clip hidden and at half opacity; without these two calls the pixel below
  // could not be pure red.
  t->setVisible(photo, true);
  t->setOpacity(photo, 1);
  t->loadPicture(photo, pic, {40, 0, 40, 40}, true, [&](TemplateObject p) { picture = p; });
  r.display.runFor(0);
  ASSERT_GT(picture, 0);
  EXPECT_EQ(t->topChild(photo), picture);
  // The clip starts at 200 and the box 40 further on, so 240 in the design is 120 on screen. The
  // 40x20 picture becomes 20x10 in a box 20 high, which leaves 5 above and below; that is why y 2
  // is still black.
  EXPECT_EQ(r.pixel(130, 10), 0xff0000u) << "box from 120 to 140, the picture centred from 5 to 15";
  EXPECT_EQ(r.pixel(130, 2), 0x000000u);
  t->fade({picture}, 0, 1, {});
  // Runs a little past the fade's length of 1, so that it has reached its end.
  r.display.runFor(1.1);
  EXPECT_EQ(r.pixel(130, 10), 0x000000u);

  TemplateObject failed = -1;
  t->loadPicture(photo, r.write("bad.gif", "not a picture"), {0, 0, 10, 10}, true,
                 [&](TemplateObject p) { failed = p; });
  r.display.runFor(0);
  // A file that is no picture is still answered, with 0, and the earlier picture keeps its place
  // in the clip.
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(t->topChild(photo), picture);

  // The instance may still be asked after this, but it finds no child and offers no function.
  t->unload();
  EXPECT_TRUE(r.layer->children().empty());
  EXPECT_EQ(t->child("news_1"), 0);
  EXPECT_FALSE(t->hasFunction("dispose"));
}

// Anything but a well-formed description fails to load as a whole.
TEST(DeclarativeTemplateHost, RefusesFilesThatAreNoDescription) {
  // The last entry carries 1,048,576 bytes of padding, which puts the whole file just over 1 MiB.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"not JSON", "<movie/>"},
      {"no design size", R"({"layers": []})"},
      {"zero width", R"({"width": 0, "height": 10})"},
      {"unknown kind", R"({"width": 10, "height": 10, "layers": [{"name": "a", "kind": "script"}]})"},
      {"layer without a name", R"({"width": 10, "height": 10, "layers": [{"kind": "text"}]})"},
      {"wrong type", R"({"width": 10, "height": 10, "layers": [{"name": "a", "kind": "text", "size": "big"}]})"},
      {"bad colour", R"({"width": 10, "height": 10, "layers": [{"name": "a", "kind": "mask", "color": "red"}]})"},
      {"a function that is no list", R"({"width": 10, "height": 10, "functions": {"dispose": "rm -rf /"}})"},
      {"too large", R"({"width": 10, "height": 10, "pad": ")" + std::string(1 << 20, 'x') + "\"}"},
  };
  HostRig r;
  for (const auto& [what, text] : cases) {
    SCOPED_TRACE(what);
    EXPECT_EQ(r.load(r.write("t.json", text)), nullptr);
  }
  EXPECT_EQ(r.load(r.dir / "missing.json"), nullptr);
  // Checked after all the refusals, since one that failed halfway could have left nodes in the
  // layer.
  EXPECT_TRUE(r.layer->children().empty());
}

}  // namespace
}  // namespace krw
