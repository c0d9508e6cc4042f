#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "EngineRig.h"
#include "ScopedTimeZone.h"
#include "playlist/Playlist.h"
#include "shell/ComposedMessages.h"
#include "shell/Shell.h"
#include "store/Store.h"
#include "upkeep/Upkeep.h"

namespace krw {
namespace {

using test::EngineRig;
using test::ScopedTimeZone;
using Names = std::vector<std::string>;

std::string playlist(const std::string& items, const std::string& config = "", const std::string& uid = "L1",
                     const std::string& hash = "H1") {
  return "<xml><hash>" + hash + "</hash><uidlist>" + uid + "</uidlist><config>" + config +
         "</config><timeline><items>" + items + "</items></timeline></xml>";
}

std::string item(const std::string& type, const std::string& name) {
  return "<item><type>" + type + "</type><hash>h-" + name + "</hash><name>" + name + "</name></item>";
}

class Walker : public ::testing::Test {
 protected:
  ScopedTimeZone zone{"UTC"};
};

// Twenty items with working hours, schedules, a play limit, network and clock requirements,
// files missing, kinds that no player takes, and an item that comes again right after itself.
TEST_F(Walker, TwentyItemsPickExactlyThePlayableOnesRoundAfterRound) {
  EngineRig rig;  // Thursday 1 January 2026, 10:00
  const auto media = [](const std::string& name, const std::string& extra = "", const std::string& type = "imagem") {
    return EngineRig::mediaItem(name, extra, type);
  };
  const std::string items =
      media("a", "", "imagem") + media("b", "", "imagem") +         // b: not cached
      media("c", "<schedule>dia_semana::4</schedule>", "imagem") +  // Thursdays
      media("d", "<schedule>dia_semana::1</schedule>", "imagem") +  // Mondays
      media("e", "<schedule>dia_semana::4||dia_semana::5</schedule><schedulerule>not_in_or</schedulerule>") +
      media("f", "<playlimit>2</playlimit>") + media("g", "<requireonline>1</requireonline>") +
      item("webview", "h") +  // the web view is not active
      item("function", "i") + item("swf", "j") + media("k", "<requiretimesync>1</requiretimesync>") +
      media("l", "", "gif") + media("m", "", "video") +
      media("n", "<schedule>periodo_hora::09:00/10:00/-</schedule>") +  // closed at 10:00
      media("o", "<schedule>periodo_hora::10:00/11:00/4</schedule>") + media("p", "<requireonline>2</requireonline>") +
      media("q", "<schedule>mes::0||dia_mes::1</schedule><schedulerule>in_and</schedulerule>") +
      media("r", "", "video") +  // not cached
      "<item><type>imagem</type><hash>h-q</hash><name>q2</name><cachename>q.jpg</cachename></item>" + media("t");
  rig.setPlaylist(playlist(items, "<workinghours>periodo_hora::08:00/20:00/-</workinghours>"));
  for (const char* name : {"a", "c", "d", "e", "f", "g", "k", "l", "m", "n", "o", "p", "q", "t"})
    rig.cacheFile("global", std::string(name) + ".jpg");

  const Names round = {"a", "c", "f", "g", "~i", "k", "l", "m", "o", "p", "q", "=q", "t"};
  EXPECT_EQ(rig.picks(13), round);
  EXPECT_EQ(rig.picks(13), round);
  // f has played twice; offline the items that need the network drop out too.
  EXPECT_EQ(rig.picks(11), (Names{"a", "c", "g", "~i", "k", "l", "m", "o", "p", "q", "=q"}));
  rig.app->upkeep.Global_isOnline = false;
  EXPECT_EQ(rig.picks(9), (Names{"t", "a", "c", "~i", "k", "l", "m", "o", "q"}));
  EXPECT_FALSE(rig.engine().Global_todosItensRequeremEstarOnline);
  EXPECT_FALSE(rig.engine().Global_todosItensRequeremTimeSYNC);
}

// A pass asks the disk once about the file of each item it takes, main item or sub-item, and the
// record carries what it found; what it finds is the disk as it is at that pass, so a file
// deleted behind the store's back, or one the store has just stored, counts at the very next pass.
TEST_F(Walker, EachPassAsksTheDiskOnceForTheItemItTakesAndSeesEveryChangeAtOnce) {
  EngineRig rig;
  rig.setPlaylist(playlist(EngineRig::mediaItem("a") + EngineRig::mediaItem("b") +
                           "<item><type>subxml</type><hash>S</hash></item>"));
  rig.setSubPlaylist("S", "<xml><items>" + EngineRig::mediaItem("s") + "</items></xml>");
  for (const char* name : {"a", "b", "s"}) rig.cacheFile("global", std::string(name) + ".jpg");
  std::vector<std::string> lines;
  rig.app->shell.Global_myTrace_Enabled = true;
  rig.app->shell.traceConsole = [&](const std::string& line) { lines.push_back(line); };
  const auto checksOf = [&](const std::string& name) {
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.ends_with("resourceExistsInCache global " + name + ".jpg");
    });
  };
  Engine& e = rig.engine();
  for (const std::string name : {"a", "b", "s"}) {
    lines.clear();
    EXPECT_EQ(rig.pick(), name);
    EXPECT_EQ(checksOf(name), 1) << name;
    EXPECT_EQ(e.Global_XMLToPlay[static_cast<size_t>(e.Global_XMLToPlay_savedIndex_index - 1)].resource,
              "file:///" + rig.root() + "/cache/global/" + name + ".jpg");
  }

  std::filesystem::remove(std::filesystem::path(rig.root()) / "cache/global/b.jpg");
  EXPECT_EQ(rig.picks(2), (Names{"a", "s"}));
  EXPECT_FALSE(rig.app->store.cacheFiles.saveResourceToCache("global", "b.jpg", "bytes").empty());
  EXPECT_EQ(rig.picks(2), (Names{"a", "b"}));
}

TEST_F(Walker, ThreePicturesPlayInOrderAndWrap) {
  EngineRig rig;
  rig.setPlaylist(playlist(EngineRig::mediaItem("a") + EngineRig::mediaItem("b") + EngineRig::mediaItem("c")));
  for (const char* name : {"a", "b", "c"}) rig.cacheFile("global", std::string(name) + ".jpg");
  EXPECT_EQ(rig.picks(7), (Names{"a", "b", "c", "a", "b", "c", "a"}));
  EXPECT_EQ(rig.engine().Global_PlayListTotalItems["main"], 3);
}

TEST_F(Walker, ASinglePlayableItemRepeatsInPlaceAndAPreloadedOneIsLeftWaiting) {
  EngineRig rig;
  rig.setPlaylist(playlist(EngineRig::mediaItem("a")));
  rig.cacheFile("global", "a.jpg");
  EXPECT_EQ(rig.picks(3), (Names{"a", "=a", "=a"}));
  EXPECT_EQ(rig.media->added.size(), 1u);

  // The same item already waits loaded in the slot after the one on screen: the pass ends with
  // adding locked, nothing written and nothing marked to repeat.
  Engine& e = rig.engine();
  const int next = e.getNextIndex_of_Global_arrayChildrens(e.getCurrentPlayingItem());
  e.Global_arrayChildrens[static_cast<size_t>(next)].carregado = true;
  const int written = e.Global_XMLToPlay_savedIndex_index;
  e.setGlobal_podeAddItem(1);
  e.addDinamicItem();
  EXPECT_EQ(e.Global_podeAddItem, 0);
  EXPECT_EQ(e.Global_XMLPrincipal_addDinamicItem_savedIndex, 0);  // back at the start, not past a
  EXPECT_EQ(e.Global_XMLToPlay_savedIndex_index, written);
  EXPECT_FALSE(e.Global_arrayChildrens[static_cast<size_t>(e.getCurrentPlayingItem())].repetir);
}

TEST_F(Walker, AnEmptyWalkMovesTheStartOnByOne) {
  EngineRig rig;
  rig.setPlaylist(playlist(EngineRig::mediaItem("a") + EngineRig::mediaItem("b")));
  rig.cacheFile("global", "a.jpg");  // b is not cached: the pass after a finds nothing
  EXPECT_EQ(rig.picks(4), (Names{"a", "", "=a", ""}));
}

TEST_F(Walker, PlayLimitBlocksFromTheLimitOnEvenAfterRepeatsAndCountsItemsWithoutInfo) {
  EngineRig rig;
  // Neither item has an `info` text; every play counts all the same.
  rig.setPlaylist(playlist(EngineRig::mediaItem("a", "<playlimit>2</playlimit>") + EngineRig::mediaItem("b")));
  rig.cacheFile("global", "a.jpg");
  rig.cacheFile("global", "b.jpg");
  Engine& e = rig.engine();
  EXPECT_EQ(rig.picks(6), (Names{"a", "b", "a", "b", "=b", "=b"}));
  EXPECT_EQ(e.Global_items_TotalExibicoes["h-a"], 2);
  // Repeats of a while it was on screen would have carried the count past the limit.
  e.Global_items_TotalExibicoes["h-a"] = 3;
  EXPECT_EQ(rig.picks(2), (Names{"=b", "=b"}));
  EXPECT_EQ(e.Global_items_LimiteExibicoes["h-a"], 2);
}

TEST_F(Walker, NetworkRequirementsOffline) {
  struct Case {
    std::string items;
    Names picks;
  };
  const auto media = [](const std::string& name, const std::string& extra = "", const std::string& type = "imagem") {
    return EngineRig::mediaItem(name, extra, type);
  };
  const std::vector<Case> cases = {
      // Every item needs the network: the "1" items play from the cache.
      {media("a", "<requireonline>1</requireonline>") + media("b", "<requireonline>1</requireonline>"),
       {"a", "b", "a"}},
      // Once an item without the requirement has been met, the "1" items drop out.
      {media("a") + media("b", "<requireonline>1</requireonline>"), {"a", "", "=a"}},
      // "2" items never play offline.
      {media("a", "<requireonline>2</requireonline>") + media("b", "<requireonline>1</requireonline>"), {"b", "=b"}},
  };
  for (const auto& c : cases) {
    EngineRig rig;
    rig.app->upkeep.Global_isOnline = false;
    rig.setPlaylist(playlist(c.items));
    rig.cacheFile("global", "a.jpg");
    rig.cacheFile("global", "b.jpg");
    EXPECT_EQ(rig.picks(static_cast<int>(c.picks.size())), c.picks) << c.items;
  }
}

TEST_F(Walker, StartingAtThreeOfFiveWithOnlyItemOnePlayable) {
  EngineRig rig;
  std::string items;
  for (const char* name : {"p0", "p1", "p2", "p3", "p4"}) items += EngineRig::mediaItem(name);
  rig.setPlaylist(playlist(items));
  rig.cacheFile("global", "p1.jpg");
  Engine& e = rig.engine();
  e.Global_XMLPrincipal_addDinamicItem_savedIndex = 3;
  std::vector<int> starts;
  std::string picked;
  while (picked.empty() && starts.size() < 5) {
    starts.push_back(e.Global_XMLPrincipal_addDinamicItem_savedIndex);
    picked = rig.pick();
  }
  EXPECT_EQ(picked, "p1");
  EXPECT_EQ(starts, (std::vector<int>{3, 4, 5}));  // 5 is past the end: the walk starts over at 0
}

TEST_F(Walker, ListUpdateBehaviour) {
  struct Case {
    std::string behaviour, uid, hash;
    std::string next;
  };
  const std::vector<Case> cases = {
      {"continue", "L1", "H2", "c"},  // a new hash keeps the position
      {"reset", "L1", "H2", "a"},     // ... or starts again
      {"continue", "L2", "H1", "a"},  // a new list identity always starts again
      {"reset", "L1", "H1", "c"},
  };
  for (const auto& c : cases) {
    EngineRig rig;
    std::string items;
    for (const char* name : {"a", "b", "c", "d"}) {
      items += EngineRig::mediaItem(name);
      rig.cacheFile("global", std::string(name) + ".jpg");
    }
    rig.setPlaylist(playlist(items));
    rig.engine().Global_onListUpdateBehavior = c.behaviour;
    EXPECT_EQ(rig.picks(2), (Names{"a", "b"}));
    rig.app->playlist.Global_XMLPrincipal.load_string(playlist(items, "", c.uid, c.hash).c_str());
    EXPECT_EQ(rig.pick(), c.next) << c.behaviour << " " << c.uid << " " << c.hash;
  }
}

TEST_F(Walker, ResumePointContinuesAfterTheItemLastShown) {
  std::string items;
  for (const char* name : {"p0", "p1", "p2", "p3", "p4"}) items += EngineRig::mediaItem(name, "<info>shown</info>");
  std::string written;
  {
    EngineRig first;
    first.setPlaylist(playlist(items));
    for (const char* name : {"p0", "p1", "p2", "p3", "p4"}) first.cacheFile("global", std::string(name) + ".jpg");
    EXPECT_EQ(first.picks(3), (Names{"p0", "p1", "p2"}));
    first.world.runFor(1);              // the write is asynchronous
    written = first.resumePointText();  // written by the proof of play of p2
  }
  EXPECT_EQ(written, "L1::3::0");
  struct Case {
    std::string resumePoint;
    std::string first;
  };
  for (const Case& c : std::vector<Case>{{written, "p3"}, {"L0::3::0", "p0"}, {"L1::9::0", "p0"}}) {
    EngineRig again(EngineRig::kThursdayTenOClock, 1, c.resumePoint);
    again.setPlaylist(playlist(items));
    for (const char* name : {"p0", "p1", "p2", "p3", "p4"}) again.cacheFile("global", std::string(name) + ".jpg");
    EXPECT_EQ(again.pick(), c.first) << c.resumePoint;
  }
}

// ---- the gates and the waits before playback

TEST_F(Walker, OutsideWorkingHoursAtStartTheScreenStaysBlackUntilTheyBegin) {
  EngineRig rig(EngineRig::kThursdayTenOClock - 2 * 3600 * 1000 - 3000);  // 07:59:57
  Engine& e = rig.engine();
  e.Global_TimelineIniciada = false;
  auto& layers = rig.app->shell.Global_Containers;
  ASSERT_TRUE(layers["10"]);
  rig.setPlaylist(playlist(EngineRig::mediaItem("a"), "<workinghours>periodo_hora::08:00/20:00/-</workinghours>"));
  rig.cacheFile("global", "a.jpg");
  e.addDinamicItem();
  EXPECT_FALSE(layers["10"]);  // the boot screen is gone: only the black backdrop shows
  EXPECT_FALSE(layers["00"]);
  EXPECT_EQ(e.Global_podeAddItem, 1);
  EXPECT_EQ(e.Global_workinghoursStateBefore, false);
  EXPECT_TRUE(rig.media->added.empty());
  // The pass comes back 5 s later by itself, inside the working hours now.
  rig.world.runFor(5.1);
  EXPECT_EQ(e.Global_workinghoursStateBefore, true);
  EXPECT_EQ(rig.media->added, (Names{"a"}));
  EXPECT_TRUE(isLive(e.createTimelineWait()));
}

TEST_F(Walker, LeavingWorkingHoursPausesAndHidesTheItemAndEnteringAgainResumesIt) {
  EngineRig rig(EngineRig::kThursdayTenOClock + 10 * 3600 * 1000 - 30 * 1000);  // 19:59:30
  Engine& e = rig.engine();
  rig.setPlaylist(playlist(EngineRig::mediaItem("a") + EngineRig::mediaItem("b"),
                           "<workinghours>periodo_hora::08:00/20:00/-</workinghours>"));
  rig.cacheFile("global", "a.jpg");
  rig.cacheFile("global", "b.jpg");
  ASSERT_EQ(rig.pick(), "a");
  const int shown = e.getCurrentPlayingItem();
  int ended = 0;
  e.armItemTimers(shown, [&ended] { ++ended; });
  const auto& container =
      rig.app->shell.Global_Containers[e.Global_arrayChildrens[static_cast<size_t>(shown)].id_container];
  ASSERT_TRUE(container);
  container->setAlpha(1);
  container->setVisible(true);

  rig.world.backend->clock.jumpWallMs(60 * 1000);  // 20:00:30
  EXPECT_EQ(rig.pick(), "");
  EXPECT_TRUE(e.Global_TimelinePausada);
  EXPECT_FALSE(container->visible());
  EXPECT_EQ(container->alpha(), 0);
  EXPECT_FALSE(rig.app->shell.Global_Containers["10"]);
  rig.world.runFor(30);
  EXPECT_EQ(ended, 0);                 // its timers are held
  EXPECT_EQ(e.Global_podeAddItem, 1);  // the refused pass unlocked 5 s later

  rig.world.backend->clock.jumpWallMs(12 * 3600 * 1000);  // 08:01 the next day
  e.addDinamicItem();                                     // refused once more: it was still paused when the pass began
  EXPECT_FALSE(e.Global_TimelinePausada);
  EXPECT_TRUE(container->visible());
  EXPECT_EQ(container->alpha(), 1);
  rig.world.runFor(10);
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(rig.pick(), "b");
}

TEST_F(Walker, NothingPlayableBeforePlaybackShowsTheWaitAndLooksAgainEveryOneAndAHalfSeconds) {
  struct Case {
    bool online;
    std::string requireonline;
    bool connectionText;  // every item met needs the network, and the player is offline
  };
  for (const auto& c : std::vector<Case>{{true, "", false}, {false, "<requireonline>1</requireonline>", true}}) {
    EngineRig rig;
    const ComposedMessages messages{rig.app->shell.Global_Locale};
    const std::string text = c.connectionText ? messages.connectionProblem() : messages.downloadLine(std::nullopt);
    Engine& e = rig.engine();
    e.Global_TimelineIniciada = false;
    rig.app->upkeep.Global_isOnline = c.online;
    rig.setPlaylist(playlist(EngineRig::mediaItem("a", c.requireonline)));  // a is not cached yet
    e.addDinamicItem();
    EXPECT_EQ(rig.app->shell.Global_TextoCarregando.texto, text);
    EXPECT_EQ(rig.app->upkeep.Global_Status, "baixando-conteudo");
    EXPECT_EQ(e.Global_podeAddItem, 1);
    rig.world.runFor(1.6);
    EXPECT_DOUBLE_EQ(rig.app->store.Global_TempoBaixandoConteudos, 3.0);
    rig.cacheFile("global", "a.jpg");
    rig.world.runFor(1.5);
    EXPECT_EQ(rig.media->added, (Names{"a"}));
  }
}

}  // namespace
}  // namespace krw
