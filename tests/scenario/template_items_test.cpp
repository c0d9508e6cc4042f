#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "PictureShow.h"
#include "playlist/Playlist.h"

namespace krw {
namespace {

using test::PictureShow;

// A show whose first main item brings in a sub-playlist of two pictures that names a movie
// template; a plain picture follows it.
struct TemplateShow : PictureShow {
  explicit TemplateShow(bool templateReady) : PictureShow(true) {
    for (const char* name : {"b", "s1", "s2"}) cachePicture(name, 0xFF0000FF);
    auto sub = std::make_shared<pugi::xml_document>();
    const std::string xml = "<xml><hash>SH</hash><items>" + item("s1") + item("s2") + "</items></xml>";
    sub->load_string(xml.c_str());
    app->playlist.Global_SubXMLToPlay["S"] = sub;
    auto& state = app->playlist.Global_SubXMLConfigs["S"];
    state.loader = "http://templates.test/t.json";
    state.loadercarregado = templateReady;
    state.loaderpath = templateReady ? "file:///cache/cache/t.json" : state.loader;
  }
};

// Template items are never shown; while the template is not ready the dispatcher refuses them.
// Either way the walker goes on at start-up, before any engine tick runs, and the item after
// them plays; none of them reaches the play log.
TEST(TemplateItems, PassedOverAtStartUpAndTheFollowingItemPlays) {
  for (const bool ready : {true, false}) {
    SCOPED_TRACE(ready ? "template ready" : "template not ready");
    TemplateShow show(ready);
    show.start("<item><type>subxml</type><hash>S</hash><name>S</name><numitems>2</numitems></item>" +
               PictureShow::item("b"));
    ASSERT_TRUE(show.world.runUntil([&] { return show.onScreen() == "b"; }, 30));
    show.world.runFor(60);
    for (const auto& msg : show.playLog()) EXPECT_FALSE(msg.starts_with("play of s")) << msg;
    EXPECT_EQ(show.plays("s1") + show.plays("s2"), 0);
    EXPECT_GE(show.plays("b"), 6);
  }
}

}  // namespace
}  // namespace krw
