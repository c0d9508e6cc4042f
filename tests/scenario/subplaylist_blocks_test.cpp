/*
 * Checks which item the engine picks next when the main playlist contains a sub-playlist. Small
 * helpers build the XML, and the rigs load it into a player together with the cached files that
 * the items need. The tests then compare the picked names in order: a leading "=" marks a repeat
 * in place, and an empty name means that nothing was chosen. The later tests turn to an
 * entertainment sub-item, whose pick also depends on the web view, the installed package and the
 * state of its downloads.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "EngineRig.h"
#include "ScopedTimeZone.h"
#include "playlist/Playlist.h"
#include "store/Store.h"
#include "web/Web.h"

namespace krw {
namespace {

using test::EngineRig;
using test::ScopedTimeZone;
using Names = std::vector<std::string>;

std::string mainList(const std::string& items) {
  return "<xml><hash>H1</hash><uidlist>L1</uidlist><timeline><items>" + items + "</items></timeline></xml>";
}

// The key serves as both hash and name; setSubPlaylist is given the same key, which ties the
// sub-list to this item.
std::string subxmlItem(const std::string& key, const std::string& extra) {
  return "<item><type>subxml</type><hash>" + key + "</hash><name>" + key + "</name>" + extra + "</item>";
}

std::string subList(const std::string& items) { return "<xml><hash>SH1</hash><items>" + items + "</items></xml>"; }

// A rig with main items A and B around a sub-playlist S of `count` cached pictures s0, s1, ...
struct BlockRig {
  // Declared before the rig, so the time zone is in force while the rig is built and until after
  // it is destroyed.
  ScopedTimeZone zone{"UTC"};
  EngineRig rig;

  BlockRig(int count, const std::string& subxmlExtra, uint64_t seed = 1) : rig(EngineRig::kThursdayTenOClock, seed) {
    std::string subs;
    for (int i = 0; i < count; ++i) {
      const std::string name = "s" + std::to_string(i);
      subs += EngineRig::mediaItem(name);
      // Every picture has its file in the cache, so a missing file cannot affect the order of the
      // picks.
      rig.cacheFile("global", name + ".jpg");
    }
    rig.setPlaylist(mainList(EngineRig::mediaItem("A") + subxmlItem("S", subxmlExtra) + EngineRig::mediaItem("B")));
    rig.cacheFile("global", "A.jpg");
    rig.cacheFile("global", "B.jpg");
    rig.setSubPlaylist("S", subList(subs));
  }
};

TEST(SubPlaylistBlocks, ListOrderBlocks) {
  struct Case {
    int count;
    std::string extra;
    Names picks;
  };
  // In the first case the three visits to S take s0 s1, then s2 s3, then s4 and, after wrapping,
  // s0.
  const std::vector<Case> cases = {
      // the cursor runs on across blocks and wraps
      {5, "<numitems>2</numitems>", {"A", "s0", "s1", "B", "A", "s2", "s3", "B", "A", "s4", "s0", "B"}},
      // every block starts again at the first sub-item
      {5, "<numitems>2</numitems><alwaysresetindex>1</alwaysresetindex>", {"A", "s0", "s1", "B", "A", "s0", "s1", "B"}},
      // no block size: the whole sub-playlist once
      {5, "", {"A", "s0", "s1", "s2", "s3", "s4", "B", "A", "s0"}},
      // size 0: blocks of one
      {5, "<numitems>0</numitems>", {"A", "s0", "B", "A", "s1", "B"}},
      // larger than the sub-playlist: the block runs out at the next visit
      {3, "<numitems>7</numitems>", {"A", "s0", "s1", "s2", "B", "A", "s0", "s1", "s2", "B"}},
  };
  for (const auto& c : cases) {
    BlockRig b(c.count, c.extra);
    // The length of the expected list sets how many picks are asked for, so a list may end in the
    // middle of a block.
    EXPECT_EQ(b.rig.picks(static_cast<int>(c.picks.size())), c.picks) << c.extra;
  }
}

TEST(SubPlaylistBlocks, RandomOrderIsReproducibleBySeedAndNeverTakesTheSubItemExaminedLast) {
  const auto run = [](uint64_t seed) {
    // A new rig for each run leaves the seed as the only difference between runs.
    BlockRig b(4, "<numitems>3</numitems><rand>1</rand>", seed);
    return b.rig.picks(40);
  };
  const Names first = run(7);
  EXPECT_EQ(run(7), first);
  EXPECT_NE(run(8), first);
  std::set<std::string> seen;
  std::string previousSub;
  for (size_t i = 0; i < first.size(); ++i) {
    // Every fifth pick is A, every fifth B, the three between come from the block.
    const size_t inRound = i % 5;
    if (inRound == 0 || inRound == 4) {
      EXPECT_EQ(first[i], inRound == 0 ? "A" : "B") << i;
      continue;
    }
    ASSERT_EQ(first[i].front(), 's') << i;
    // The previous sub-item is kept across A and B, so the last of one block is also compared with
    // the first of the next.
    EXPECT_NE(first[i], previousSub) << i;
    previousSub = first[i];
    seen.insert(first[i]);
  }
  EXPECT_EQ(seen.size(), 4u);
}

TEST(SubPlaylistBlocks, ASubItemThatIsOnScreenAgainRepeatsInPlace) {
  ScopedTimeZone zone("UTC");
  EngineRig rig;
  rig.setPlaylist(mainList(subxmlItem("S", "")));
  rig.setSubPlaylist("S", subList(EngineRig::mediaItem("s0")));
  rig.cacheFile("global", "s0.jpg");
  // With one main item and one sub-item there is nothing else to pick, so the picks after the
  // first are repeats of what is showing.
  EXPECT_EQ(rig.picks(3), (Names{"s0", "=s0", "=s0"}));
}

TEST(SubPlaylistBlocks, ASubItemLimitCountsAndTestsUnderTheSubItemsOwnHash) {
  ScopedTimeZone zone("UTC");
  EngineRig rig;
  rig.setPlaylist(mainList(subxmlItem("S", "")));
  rig.setSubPlaylist("S", subList(EngineRig::mediaItem("s0") + EngineRig::mediaItem("s1", "<playlimit>1</playlimit>") +
                                  EngineRig::mediaItem("s2")));
  for (const char* name : {"s0", "s1", "s2"}) rig.cacheFile("global", std::string(name) + ".jpg");
  // s1 has a limit of 1: it plays in the first round and is passed over afterwards, leaving s0 and
  // s2 to alternate.
  EXPECT_EQ(rig.picks(7), (Names{"s0", "s1", "s2", "s0", "s2", "s0", "s2"}));
  EXPECT_EQ(rig.engine().Global_items_TotalExibicoes["h-s1"], 1);
  // The main item is counted as well, once for each of the 7 picks, whichever sub-item was shown.
  EXPECT_EQ(rig.engine().Global_items_TotalExibicoes["S"], 7);
}

TEST(SubPlaylistBlocks, ASubPlaylistNotLoadedYetIsPassedOverAndKeepsTheSubPosition) {
  ScopedTimeZone zone("UTC");
  EngineRig rig;
  rig.setPlaylist(mainList(subxmlItem("S", "") + EngineRig::mediaItem("B")));
  rig.cacheFile("global", "B.jpg");
  // A planted position: the pick must go on to B without resetting it, or the sub-playlist would
  // lose its place.
  rig.engine().Global_XMLPrincipal_addDinamicItem_savedIndexSubItem = 2;
  EXPECT_EQ(rig.pick(), "B");
  EXPECT_EQ(rig.engine().Global_XMLPrincipal_addDinamicItem_savedIndexSubItem, 2);
}

// An entertainment sub-item in the sub-playlist's own folder, with one picture element.
struct EntertainmentRig {
  ScopedTimeZone zone{"UTC"};
  EngineRig rig;

  EntertainmentRig() {
    rig.engine().registerItemKind(ItemKind::Entertainment, *rig.media);
    // The main item and the sub-item name different folders, so a test can tell which of the two
    // the engine used.
    rig.setPlaylist(
        mainList(subxmlItem("S",
                            "<folder>mainfolder</folder><cat>quiz</cat><ent>quizpack</ent><length>30.5</length>"
                            "<reuse_if_same_ent>0</reuse_if_same_ent>")));
    // Only the first element has a file to wait for; the text element names none.
    rig.setSubPlaylist("S", subList("<item><type>entretenimentowebview</type><hash>E1</hash><folder>subfolder</folder>"
                                    "<info>INFO</info><jsobj>{\"q\":1}</jsobj><audio>0</audio><elements>"
                                    "<element><type>imagem</type><resource>http://media.test/e1.jpg</resource>"
                                    "<cachename>e1.jpg</cachename></element><element><type>texto</type></element>"
                                    "</elements></item>"));
    auto& resources = rig.app->playlist.Global_SubXMLConfigs["S"].itens_resources["E1"];
    // Both lists get the same entries, which stands for every resource having been downloaded.
    resources.total = resources.carregados = {"http://media.test/e1.jpg", "1767261600000"};
    // Both gates are opened here, so that a test can close one at a time.
    rig.app->web.Global_webview_ativado = true;
    rig.app->store.Global_entretenimentos_Installed = true;
  }
};

TEST(SubPlaylistBlocks, AnEntertainmentSubItemWaitsForItsElementFileWhereTheSubPlaylistCachesIt) {
  EntertainmentRig e;
  const auto& state = e.rig.app->playlist.Global_SubXMLConfigs["S"];
  e.rig.engine().Global_XMLPrincipal_addDinamicItem_savedIndexSubItem = 0;
  // Nothing is picked, but the sub-item counts as run, unlike in the test below, where the counter
  // stays at 0.
  EXPECT_EQ(e.rig.pick(), "");  // the element file is missing: counted as run
  EXPECT_EQ(state.itemsrodados, 1);
  e.rig.cacheFile("mainfolder", "e1.jpg");  // the main item's folder is not where it is cached
  EXPECT_EQ(e.rig.pick(), "");
  e.rig.cacheFile("subfolder", "e1.jpg");
  EXPECT_EQ(e.rig.pick(), "S");
  // The record mixes both sources. Hash, category, package, length, folder and the reuse flag come
  // from the main item; type, info, jsobj and audio come from the sub-item. The length 30.5 is cut
  // to 30.
  const PlayRecord& r = e.rig.engine().Global_XMLToPlay[0];
  EXPECT_EQ(r.type, "entretenimentowebview");
  EXPECT_EQ(r.hash, "S");
  EXPECT_EQ(r.cat, "quiz");
  EXPECT_EQ(r.ent, "quizpack");
  EXPECT_EQ(r.length, 30);
  EXPECT_EQ(r.folder, "mainfolder");
  EXPECT_FALSE(r.reuse_if_same_ent);
  EXPECT_EQ(r.info, "INFO");
  EXPECT_EQ(r.jsobj, "{\"q\":1}");
  EXPECT_FALSE(r.audio);
  EXPECT_FALSE(r.resource);
}

TEST(SubPlaylistBlocks, EntertainmentPagesWaitUncountedForThePackageAndTheirDownloads) {
  struct Case {
    const char* what;
    std::function<void(EntertainmentRig&)> setUp;
  };
  // Each case breaks one condition of a rig that is otherwise ready to play, so an empty pick has
  // a single cause.
  const std::vector<Case> cases = {
      {"package not installed", [](EntertainmentRig& e) { e.rig.app->store.Global_entretenimentos_Installed = false; }},
      {"web view not active", [](EntertainmentRig& e) { e.rig.app->web.Global_webview_ativado = false; }},
      {"resources still downloading",
       [](EntertainmentRig& e) {
         // The total still lists two entries while none is loaded, so the downloads count as
         // unfinished.
         e.rig.app->playlist.Global_SubXMLConfigs["S"].itens_resources["E1"].carregados = {};
       }},
      {"no resource entry",
       [](EntertainmentRig& e) { e.rig.app->playlist.Global_SubXMLConfigs["S"].itens_resources = {}; }},
  };
  for (const auto& c : cases) {
    EntertainmentRig e;
    // The element file is in the right folder, which rules out the missing file as the reason for
    // the empty pick.
    e.rig.cacheFile("subfolder", "e1.jpg");
    c.setUp(e);
    EXPECT_EQ(e.rig.pick(), "") << c.what;
    EXPECT_EQ(e.rig.app->playlist.Global_SubXMLConfigs["S"].itemsrodados, 0) << c.what;
  }
}

}  // namespace
}  // namespace krw
