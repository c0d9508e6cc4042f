#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "GifWriter.h"
#include "PictureShow.h"
#include "engine/Engine.h"
#include "platform/capture/Capture.h"
#include "platform/capture/ImageEncoder.h"
#include "platform/display/Bitmap.h"
#include "platform/display/ImageDecoder.h"
#include "platform/display/Stage.h"
#include "players/Players.h"
#include "playlist/Playlist.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"
#include "store/Store.h"
#include "upkeep/Upkeep.h"

namespace krw {
namespace {

using test::PictureShow;

constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kBlue = 0xFF0000FF;

// Three pictures and a GIF for an hour: every item in order, each for its length less half a
// second, each play counted once and reported once to the content server, in order.
TEST(Pictures, ACachedPlaylistPlaysInOrderForAnHour) {
  PictureShow show(true);
  for (const auto& [name, colour] : std::map<std::string, uint32_t>{{"a", kRed}, {"b", kBlue}, {"c", 0xFF00FF00}})
    show.cachePicture(name, colour);
  show.cache("d",
             test::makeGif(8, 8, {{std::vector<uint32_t>(64, 0xFF0000), 10}, {std::vector<uint32_t>(64, 0xFF), 10}}));
  show.start(PictureShow::item("a") + PictureShow::item("b") + PictureShow::item("c") +
             PictureShow::item("d", "gif", 10));
  ASSERT_TRUE(show.world.runUntil([&] { return show.onScreen() == "a"; }, 30));
  const std::vector<std::string> order = {"b", "c", "d", "a"};
  std::vector<std::string> reports = {"play of a"};
  int changes = 0;
  while (show.world.now() < 3600) {
    const auto [name, stood] = show.nextChange();
    ASSERT_EQ(name, order[static_cast<size_t>(changes % 4)]) << "change " << changes;
    reports.push_back("play of " + name);
    EXPECT_NEAR(stood, 9.5, 0.1) << "change " << changes;
    ++changes;
  }
  show.world.runFor(1);
  const int rounds = changes / 4;
  for (const char* name : {"a", "b", "c", "d"}) {
    EXPECT_GE(show.plays(name), rounds) << name;
    EXPECT_LE(show.plays(name), rounds + 1) << name;
  }
  EXPECT_EQ(show.app->engine.Global_itensExecutados, changes + 1);
  // Besides the plays the log carries the engine's own status messages.
  std::vector<std::string> played;
  for (const auto& msg : show.playLog())
    if (msg.starts_with("play of ")) played.push_back(msg);
  EXPECT_EQ(played, reports);
}

// For a launcher trying a new version: the run reports itself started once, when its first item
// goes on screen, and not before.
TEST(Pictures, TheRunReportsItselfStartedOnceWhenItsFirstItemPlays) {
  PictureShow show;
  show.cachePicture("a", kRed);
  show.cachePicture("b", kBlue);
  const SimAppExtension& device = show.world.backend->device.app();
  show.start(PictureShow::item("a") + PictureShow::item("b"));
  ASSERT_TRUE(show.world.runUntil([&] { return device.startedReports() > 0; }, 30, 0.01));
  EXPECT_EQ(show.app->upkeep.Global_Status, "reproduzindo");
  ASSERT_TRUE(show.world.runUntil([&] { return show.onScreen() == "a"; }, 1, 0.01)) << "the first item follows";
  show.world.runFor(60);
  EXPECT_GE(show.app->engine.Global_itensExecutados, 5);
  EXPECT_EQ(device.startedReports(), 1);
}

// A picture that does not decode is tried three times, reported once as a playback error of its
// file and skipped; the show goes on with the next one.
TEST(Pictures, ACorruptPictureIsSkipped) {
  PictureShow show;
  show.cachePicture("a", kRed);
  show.cache("b", "not a picture at all");
  show.cachePicture("c", kBlue);
  show.start(PictureShow::item("a") + PictureShow::item("b") + PictureShow::item("c"));
  ASSERT_TRUE(show.world.runUntil([&] { return show.onScreen() == "a"; }, 30));
  std::vector<std::string> shown;
  for (int i = 0; i < 4; ++i) shown.push_back(show.nextChange().first);
  EXPECT_EQ(shown, (std::vector<std::string>{"c", "a", "c", "a"}));
  EXPECT_EQ(show.plays("b"), 0);
  EXPECT_GE(show.app->store.Global_FalhasLoaders, 1);
}

// A GIF that fails for good while the picture before it waits at its end: the picture stands
// until the GIF's replacement cuts it short, shown and counted once; it is not repeated, and
// reported again, moments before the replacement comes. Each length puts the picture's end at
// another moment of the GIF's failure.
TEST(Pictures, APictureBeforeAFailedGifIsNotRepeatedJustBeforeItsReplacement) {
  for (const int length : {2, 3, 4, 6}) {
    SCOPED_TRACE(length);
    PictureShow show;
    show.cachePicture("red", kRed);
    const std::string gif =
        test::makeGif(8, 8, {{std::vector<uint32_t>(64, 0xFF0000), 10}, {std::vector<uint32_t>(64, 0xFF), 10}});
    show.cache("gif", gif.substr(0, gif.size() / 2));
    show.cachePicture("blue", kBlue);
    show.start(PictureShow::item("red", "imagem", length) + PictureShow::item("gif", "gif", length) +
               PictureShow::item("blue", "imagem", length));
    ASSERT_TRUE(show.world.runUntil([&] { return show.onScreen() == "red"; }, 30));
    ASSERT_EQ(show.nextChange().first, "blue");
    EXPECT_EQ(show.plays("red"), 1);
    EXPECT_EQ(show.plays("gif"), 0);
    EXPECT_EQ(show.plays("blue"), 1);
  }
}

// The final load failure of a picture or a GIF reaches the content server as one error report
// naming the loader, with the item's uida and uidv.
TEST(Pictures, AFinalLoadFailureIsReportedToTheContentServer) {
  for (const std::string type : {"imagem", "gif"}) {
    SCOPED_TRACE(type);
    PictureShow show(true);
    show.cachePicture("a", kRed);
    show.cache("b", "not a picture at all");
    std::string broken = PictureShow::item("b", type);
    broken.insert(broken.find("</item>"), "<uida>A-17</uida><uidv>V-4</uidv>");
    show.start(PictureShow::item("a") + broken);
    const auto reports = [&] { return show.world.server.receivedAt("error"); };
    ASSERT_TRUE(show.world.runUntil([&] { return !reports().empty(); }, 30));
    show.world.runFor(1);
    const auto received = reports();
    ASSERT_EQ(received.size(), 1u);
    const auto& report = received.front();
    EXPECT_EQ(report.deviceCode, show.app->store.config.getCodigoParaURL());
    EXPECT_TRUE(report.field("msg").starts_with(type == "gif" ? "GIFLoader -> 0::" : "PictureFetcher -> 0::"))
        << report.field("msg");
    EXPECT_GT(report.field("msg").size(), std::string("GIFLoader -> 0::").size()) << "the loader's error text";
    EXPECT_EQ(report.field("uida"), "A-17");
    EXPECT_EQ(report.field("uidv"), "V-4");
  }
}

// The GIF's next, repeat and dispose hooks each write a trace line naming themselves with their
// arguments; the photo's hooks write none.
TEST(Pictures, TheGifHooksTraceThemselves) {
  PictureShow show;
  std::vector<std::string> lines;
  show.app->shell.Global_myTrace_Enabled = true;
  show.app->shell.traceConsole = [&](const std::string& line) { lines.push_back(line); };
  show.cachePicture("a", kRed);
  show.cache("g",
             test::makeGif(8, 8, {{std::vector<uint32_t>(64, 0xFF0000), 10}, {std::vector<uint32_t>(64, 0xFF), 10}}));
  show.start(PictureShow::item("a") + PictureShow::item("g", "gif"));
  ASSERT_TRUE(show.world.runUntil([&] { return show.onScreen() == "g"; }, 40));
  auto& engine = show.app->engine;
  const int slot = engine.getCurrentPlayingItem();
  engine._item_repetir(slot);
  ASSERT_EQ(show.nextChange().first, "a");
  show.world.runFor(2);
  const auto traced = [&](const std::string& text) {
    return std::any_of(lines.begin(), lines.end(), [&](const auto& line) { return line.ends_with(text); });
  };
  const std::string n = std::to_string(slot);
  EXPECT_TRUE(traced("_gif_play_proximo " + n + " true"));
  EXPECT_TRUE(traced("_gif_repetir " + n));
  EXPECT_TRUE(traced("_gif_dispose " + n + " false"));
  EXPECT_FALSE(std::any_of(lines.begin(), lines.end(),
                           [](const auto& line) { return line.find("_photo_") != std::string::npos; }));
}

// With the next item never ready the item on screen repeats 4.2 s after its end.
TEST(Pictures, TheItemOnScreenRepeatsWhenTheNextIsNotReady) {
  PictureShow show;
  show.cachePicture("a", kRed);
  show.cachePicture("b", kBlue);
  show.start(PictureShow::item("a", "imagem", 30) + PictureShow::item("b"));
  ASSERT_TRUE(show.world.runUntil([&] { return show.onScreen() == "a"; }, 30));
  // The walker stays locked: the next item is never added.
  auto& engine = show.app->engine;
  engine._kill_timeoutitemrodando_delayedcall_in_item(engine.getCurrentPlayingItem());
  show.world.runFor(29.5 + 4.1);
  EXPECT_EQ(show.plays("a"), 1);
  show.world.runFor(0.2);
  EXPECT_EQ(show.plays("a"), 2);
  EXPECT_EQ(show.onScreen(), "a");
  // A repeat changes no container and no frame rate.
  const auto& slot = engine.Global_arrayChildrens[static_cast<size_t>(engine.getCurrentPlayingItem())];
  const auto& layer = show.layer(slot.id_container);
  EXPECT_DOUBLE_EQ(layer.alpha(), 1);
  EXPECT_TRUE(layer.visible());
  EXPECT_EQ(show.rate(), 5);
}

// The cross-fade of a photo after a photo: both containers fade in opposite directions for 1 s,
// the rate is 12 during it and 5 after it, the outgoing slot is disposed at 1.5 s. A capture
// halfway shows both pictures blended.
TEST(Pictures, APhotoAfterAPhotoCrossFades) {
  PictureShow show;
  show.cachePicture("a", kRed);
  show.cachePicture("b", kBlue);
  show.start(PictureShow::item("a") + PictureShow::item("b"));
  ASSERT_TRUE(show.world.runUntil([&] { return show.onScreen() == "a"; }, 30));
  show.world.runFor(0.05);
  // First photo: every layer hidden at once, its own fades in.
  EXPECT_FALSE(show.layer("0").visible());
  EXPECT_EQ(show.rate(), 12);
  show.world.runFor(1.1);
  EXPECT_EQ(show.rate(), 5);
  const auto& slots = show.app->engine.Global_arrayChildrens;
  const std::string first = slots[0].id_container;
  const std::string second = first == "1" ? "2" : "1";
  EXPECT_DOUBLE_EQ(show.layer(first).alpha(), 1);

  ASSERT_EQ(show.nextChange().first, "b");
  show.world.runFor(0.5);
  EXPECT_EQ(show.rate(), 12);
  EXPECT_NEAR(show.layer(second).alpha(), 0.5, 0.1);
  EXPECT_NEAR(show.layer(first).alpha(), 0.5, 0.1);
  const auto picture = captureStage(show.world.platform().stage);
  const auto jpeg = encodeJpeg(*picture, 90);
  const auto decoded = decodeImage(jpeg);
  ASSERT_TRUE(decoded.ok());
  const uint32_t middle = decoded.bitmap->pixel(decoded.bitmap->width() / 2, decoded.bitmap->height() / 2);
  EXPECT_GT((middle >> 16) & 0xFF, 60u) << std::hex << middle;  // red of the outgoing picture
  EXPECT_GT(middle & 0xFF, 60u) << std::hex << middle;          // blue of the incoming one
  show.world.runFor(0.55);                                      // 1.05 s in
  EXPECT_EQ(show.rate(), 5);
  EXPECT_FALSE(show.layer(first).visible());
  EXPECT_EQ(slots[0].disposed, -1);
  show.world.runFor(0.5);  // 1.55 s in
  EXPECT_NE(slots[0].disposed, -1);
}

// Two pictures taking turns are kept decoded between their turns; a file downloaded again
// under its name meanwhile comes on screen as it now is, fitted as before.
TEST(Pictures, APictureKeptBetweenItsTurnsShowsItsFileAsItNowIs) {
  PictureShow show;
  show.cachePicture("a", kRed);
  show.cachePicture("b", kBlue);
  show.start(PictureShow::item("a") + PictureShow::item("b"));
  const auto centre = [&] {
    const auto screen = captureStage(show.world.platform().stage);
    return screen->pixel(screen->width() / 2, screen->height() / 2);
  };
  const auto edge = [&] { return captureStage(show.world.platform().stage)->pixel(100, 540); };
  ASSERT_TRUE(show.world.runUntil([&] { return show.onScreen() == "a"; }, 30));
  show.world.runFor(1.2);
  EXPECT_EQ(centre(), kRed);
  EXPECT_EQ(edge(), 0xFF000000u) << "a 4:3 picture leaves black bars";
  ASSERT_EQ(show.nextChange().first, "b");
  ASSERT_EQ(show.nextChange().first, "a");
  show.world.runFor(1.2);
  EXPECT_EQ(centre(), kRed) << "kept from its first turn";
  ASSERT_EQ(show.nextChange().first, "b");
  show.cachePicture("a", 0xFF00FF00);
  ASSERT_EQ(show.nextChange().first, "a");
  show.world.runFor(1.2);
  EXPECT_EQ(centre(), 0xFF00FF00u);
  EXPECT_EQ(edge(), 0xFF000000u);
}

// The content scale mode fits a 4:3 picture and a 4:3 GIF to the 16:9 screen: whole with black
// bars, stretched, or covering it; a mode this player does not know fits it whole.
TEST(Pictures, PicturesFitTheScreenByTheContentScaleMode) {
  struct Case {
    std::string mode;
    bool bars;
  };
  const Case cases[] = {
      {"proportionalInside", true}, {"stretch", false}, {"proportionalOutside", false}, {"exactFit", true}};
  for (const auto& c : cases) {
    for (const std::string type : {"imagem", "gif"}) {
      SCOPED_TRACE(c.mode + " " + type);
      PictureShow show;
      if (type == "gif") {
        show.cache("a", test::makeGif(64, 48,
                                      {{std::vector<uint32_t>(64 * 48, 0xFF0000), 10},
                                       {std::vector<uint32_t>(64 * 48, 0xFF0000), 10}}));
      } else {
        show.cachePicture("a", kRed);
      }
      show.app->players.Global_ContentScaleMode = c.mode;
      show.start(PictureShow::item("a", type));
      ASSERT_TRUE(show.world.runUntil([&] { return show.onScreen() == "a"; }, 30));
      show.world.runFor(1.2);
      const auto screen = captureStage(show.world.platform().stage);
      EXPECT_EQ(screen->pixel(screen->width() / 2, screen->height() / 2), kRed);
      EXPECT_EQ(screen->pixel(100, screen->height() / 2), c.bars ? 0xFF000000u : kRed);
    }
  }
}

// A load failure of a slot that is not the newest one only clears it: the allocation pointer
// stays, so the live preloaded slot after it is not handed to the next add.
TEST(Pictures, AFailedOlderSlotIsClearedWithoutSteppingThePointerBack) {
  PictureShow show;
  auto& engine = show.app->engine;
  auto& slots = engine.Global_arrayChildrens;
  for (int i : {1, 2}) {
    slots[static_cast<size_t>(i)].tipo = "imagem";
    slots[static_cast<size_t>(i)].id = "imagem" + std::to_string(i);
    slots[static_cast<size_t>(i)].disposed = -1;
  }
  slots[2].carregado = true;
  engine.Global_arrayChildrens_indexAtualEmExecucao = 2;
  engine.itemFail_to_Play_DoSomething(1);
  show.world.runFor(2.1);
  EXPECT_EQ(engine.getCurrent_indexAtualEmExecucao(), 2);
  EXPECT_TRUE(slots[1].tipo.empty());
  EXPECT_EQ(slots[2].disposed, -1);
  EXPECT_TRUE(slots[2].carregado);

  // The newest slot gives its place back.
  slots[3].tipo = "imagem";
  slots[3].disposed = -1;
  engine.Global_arrayChildrens_indexAtualEmExecucao = 3;
  engine.itemFail_to_Play_DoSomething(3);
  show.world.runFor(2.1);
  EXPECT_EQ(engine.getCurrent_indexAtualEmExecucao(), 2);
}

// A slot that never loads: after 61 polls it is disposed and an item is added again; the poll
// then waits for the slot the new item went into and plays it.
TEST(Pictures, TheSlotPollFollowsTheItemAddedAfterItsTimeOut) {
  PictureShow show;
  show.cachePicture("a", kRed);
  auto& engine = show.app->engine;
  show.app->playlist.Global_XMLPrincipal.load_string(
      ("<xml><hash>H</hash><uidlist>L</uidlist><config/><timeline><items>" + PictureShow::item("a") +
       "</items></timeline></xml>")
          .c_str());
  auto& stuck = engine.Global_arrayChildrens[0];
  stuck.tipo = "imagem";
  stuck.id = "imagem0";
  stuck.disposed = -1;
  engine.Global_arrayChildrens_indexAtualEmExecucao = 0;
  engine.Global_TimelineIniciada = true;
  engine.Global_Timeline_Iniciou = true;
  engine.setGlobal_podeAddItem(0);
  engine.playProximoItem(0);
  show.world.runFor(20);
  EXPECT_EQ(show.onScreen(), "");
  ASSERT_TRUE(show.world.runUntil([&] { return show.onScreen() == "a"; }, 3));
  EXPECT_EQ(engine.getCurrentPlayingItem(), 1);
  EXPECT_EQ(engine.playNextPollSlot(), 1);
}

}  // namespace
}  // namespace krw
