/*
 * Checks how playlist XML becomes play records and how those records reach the player kinds. Most
 * tests build an EngineRig, write fields or cached files straight into it, call one engine method
 * and read the result back. Records pass through the Global_XMLToPlay ring, and
 * Global_podeAddItem, 1 for unlocked and 0 for locked, tells whether the walker may take another
 * item. Scripted kinds stand in for the players and log each call as text, such as "photo add 3".
 * Time moves when a test calls runFor, so delays are checked without real waiting.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "EngineRig.h"
#include "players/GifItem.h"
#include "players/Players.h"
#include "players/RuntimeVideoRules.h"
#include "playlist/Playlist.h"
#include "upkeep/Upkeep.h"
#include "web/Web.h"

namespace krw {
namespace {

using test::EngineRig;
using test::registerScriptedKinds;
using test::ScriptedKind;
using Names = std::vector<std::string>;

// Parses one element and has the engine turn it into a record with ring index 7, the number that
// the index check below expects. The XML document is local and gone after the return, so the
// checks work on the returned record alone.
PlayRecord recordOf(EngineRig& rig, const std::string& element, const std::string& itemHash = "",
                    const std::string& subHash = "") {
  pugi::xml_document doc;
  doc.load_string(element.c_str());
  return rig.engine()._getitemData_fromXML_toXMLToPlay(doc.document_element(), 7, itemHash, subHash);
}

TEST(PlayRecords, FromPlaylistElements) {
  EngineRig rig;
  rig.cacheFile("global", "a.jpg");
  rig.cacheFile("pics", "b.jpg");
  auto& web = rig.app->web;
  // One element with its expectations. setUp may be left empty, and the loop then skips it; check
  // receives the finished record.
  struct Case {
    const char* what;
    std::string element;
    std::function<void(EngineRig&)> setUp;
    std::function<void(const PlayRecord&)> check;
  };
  const std::vector<Case> cases = {
      {"a photo in the global folder",
       "<item><type>imagem</type><hash>h</hash><cachename>a.jpg</cachename><length>12.7</length></item>",
       {},
       [](const PlayRecord& r) {
         // Covers a plain item: 12.7 seconds is cut to 12 rather than rounded, a missing cat gives
         // the folder "global", and no sub hash leaves subitem_hash unset.
         EXPECT_EQ(r.type, "imagem");
         EXPECT_EQ(r.length, 12);
         EXPECT_EQ(r.folder, "global");
         EXPECT_EQ(r.index, 7);
         ASSERT_TRUE(r.resource);
         EXPECT_NE(r.resource->find("file:///"), std::string::npos);
         EXPECT_FALSE(r.subitem_hash);
       }},
      {"no length, audio and forcelength texts",
       "<item><type>gif</type><audio>2</audio><forcelength>true</forcelength></item>",
       {},
       [](const PlayRecord& r) {
         // Audio "2" counts as on while forcelength "true" counts as off, so the two flags read
         // their text by different rules.
         EXPECT_FALSE(r.length);
         EXPECT_TRUE(r.audio);
         EXPECT_FALSE(r.forcelength);
         EXPECT_EQ(r.resource, "");  // not in the cache
       }},
      // Numbers that are not numbers read as none; the players fall back on their defaults.
      {"malformed numbers",
       "<item><type>gif</type><width>wide</width><height> 480 "
       "</height><framerate>fast</framerate><audio>off</audio></item>",
       {},
       [](const PlayRecord& r) {
         // "wide" and "fast" leave their fields unset, while " 480 " still gives 480 despite the
         // spaces. The text "off" does not switch audio off. Without a frame rate the GIF slot
         // runs at 25 and the video buffer is 10 seconds.
         EXPECT_FALSE(r.width);
         EXPECT_EQ(r.height, 480);
         EXPECT_FALSE(r.framerate);
         EXPECT_TRUE(r.audio);
         EXPECT_EQ(GifItem::slotFrameRate(r.framerate), 25);
         EXPECT_EQ(videoBufferSeconds(r.framerate), 10);
       }},
      {"size and frame rate",
       "<item><type>gif</type><width>1280</width><height>720</height><framerate>50</framerate></item>",
       {},
       [](const PlayRecord& r) {
         EXPECT_EQ(r.width, 1280);
         EXPECT_EQ(r.height, 720);
         EXPECT_EQ(GifItem::slotFrameRate(r.framerate), 50);
         EXPECT_EQ(videoBufferSeconds(r.framerate), 5);
       }},
      {"audio off, forced length, a category",
       "<item><type>imagem</type><cat>pics</cat><cachename>b.jpg</cachename><audio>0</audio><forcelength>1</"
       "forcelength><length> 30s</length></item>",
       {},
       [](const PlayRecord& r) {
         // "0" turns audio off and "1" sets forcelength. The length " 30s" reads as 30: the
         // leading space and the trailing letter are ignored.
         EXPECT_FALSE(r.audio);
         EXPECT_TRUE(r.forcelength);
         EXPECT_EQ(r.length, 30);
         EXPECT_EQ(r.folder, "pics");
         EXPECT_NE(r.resource->find("pics/b.jpg"), std::string::npos);
       }},
      {"a web page offline", "<item><type>webview</type><resource>http://x</resource></item>",
       [](EngineRig& r) {
         // The web view is on here, so being offline is what empties the record; the next case
         // keeps the same type and address online and gets a full one.
         r.app->web.Global_webview_ativado = true;
         r.app->upkeep.Global_isOnline = false;
       },
       [](const PlayRecord& r) { EXPECT_TRUE(r.empty()); }},
      {"a web page", "<item><type>webview</type><resource>http://x</resource><webvideo>1</webvideo><cc>c</cc></item>",
       [](EngineRig& r) { r.app->web.Global_webview_ativado = true; },
       [](const PlayRecord& r) {
         EXPECT_EQ(r.resource, "http://x");
         EXPECT_TRUE(r.webvideo);
         EXPECT_FALSE(r.webvideolivestream);
         EXPECT_EQ(r.cc, "c");
       }},
      {"a video for the native player", "<item><type>video</type><jsobj>j</jsobj></item>",
       [](EngineRig& r) { r.app->players.Global_MediaPlayerVideoDisponivel = true; },
       [](const PlayRecord& r) {
         // videoinwebview is an optional, so EXPECT_FALSE demands that it holds no value; a stored
         // false would fail. The jsobj text is dropped as well, since the native player takes the
         // video.
         EXPECT_TRUE(r.video_mediaplayer);
         EXPECT_FALSE(r.videoinwebview);
         EXPECT_EQ(r.jsobj, "");
       }},
      {"a video in the web view", "<item><type>video</type><jsobj>j</jsobj></item>",
       [](EngineRig& r) {
         // Turns the native player off again after the case before, then raises the three web view
         // flags together. With these settings the record keeps its jsobj.
         r.app->players.Global_MediaPlayerVideoDisponivel = false;
         r.app->web.Global_webview_ativado = r.app->web.Global_usarVideoInWebview =
             r.app->web.Global_canUse_VideoInWebview = true;
       },
       [](const PlayRecord& r) {
         EXPECT_EQ(r.videoinwebview, true);
         EXPECT_EQ(r.jsobj, "j");
       }},
      {"a function item",
       "<item><type>function</type><hash>f</hash><fin>in</fin><fout>out</fout><name>n</name></item>",
       {},
       [](const PlayRecord& r) {
         // A function item has an empty resource rather than none and still yields a filled
         // record. The dispatch tests below show that no add takes it.
         EXPECT_EQ(r.type, "function");
         EXPECT_EQ(r.resource, "");
         EXPECT_EQ(r.fin, "in");
         EXPECT_EQ(r.name, "n");
       }},
      {"any other type",
       "<item><type>multielements</type></item>",
       {},
       [](const PlayRecord& r) { EXPECT_TRUE(r.empty()); }},
  };
  // One rig serves all the cases, and the loop resets just these two flags. The native player and
  // video-in-web-view flags stay as the last case left them, so a new video case has to set its
  // own.
  for (const auto& c : cases) {
    web.Global_webview_ativado = false;
    rig.app->upkeep.Global_isOnline = true;
    if (c.setUp) c.setUp(rig);
    SCOPED_TRACE(c.what);
    c.check(recordOf(rig, c.element));
  }
  // With both hashes passed in, the record's hash is the item hash "S" and the element's own hash
  // moves to subitem_hash.
  const PlayRecord sub = recordOf(rig, "<item><type>imagem</type><hash>own</hash></item>", "S", "own");
  EXPECT_EQ(sub.hash, "S");
  EXPECT_EQ(sub.subitem_hash, "own");
}

// A GIF is shown in the web view whenever the view is active, and drawn by the player otherwise.
// A GIF goes to the web view while the view is active and the package's GIF page is installed.
TEST(PlayRecords, AGifTakesTheWebViewWhenItIsActiveAndItsPageIsThere) {
  EngineRig rig;
  const std::string gif = "<item><type>gif</type><jsobj>j</jsobj></item>";
  const PlayRecord drawn = recordOf(rig, gif);
  EXPECT_FALSE(drawn.gifinwebview);
  EXPECT_EQ(drawn.jsobj, "");
  rig.app->web.Global_webview_ativado = true;
  EXPECT_FALSE(recordOf(rig, gif).gifinwebview) << "no GIF page in the package";
  // The page sits under the rig's own cache folder, so creating it changes the outcome for this
  // rig between one recordOf call and the next.
  const auto page = std::filesystem::path(rig.root()) / "cache/entretenimentos/gifinwebview/h.html";
  std::filesystem::create_directories(page.parent_path());
  // The temporary stream closes at the end of the statement, so the page is fully written before
  // the next lookup.
  std::ofstream(page) << "<html></html>";
  const PlayRecord shown = recordOf(rig, gif);
  EXPECT_TRUE(shown.gifinwebview);
  EXPECT_EQ(shown.jsobj, "j");
}

TEST(PlayRecords, AnEmptyCachedFileCountsAsMissingAndIsDeleted) {
  EngineRig rig;
  const auto file = std::filesystem::path(rig.root()) / "cache" / "global" / "empty.jpg";
  std::filesystem::create_directories(file.parent_path());
  // Opening the stream creates a file of zero bytes, and the temporary closes it at once. The
  // engine then deletes a file that nobody holds open, which matters on platforms that refuse to
  // delete open files.
  std::ofstream(file, std::ios::binary).flush();
  const PlayRecord r = recordOf(rig, "<item><type>imagem</type><cachename>empty.jpg</cachename></item>");
  EXPECT_EQ(r.resource, "");
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(PlayRecords, TheRingIsWrittenAtZeroAgainAfterThirtyRecords) {
  EngineRig rig;
  rig.setPlaylist("<xml><timeline><items>" + EngineRig::mediaItem("a") + EngineRig::mediaItem("b") +
                  "</items></timeline></xml>");
  rig.cacheFile("global", "a.jpg");
  rig.cacheFile("global", "b.jpg");
  Engine& e = rig.engine();
  // Starts at the last of the thirty entries: "a" goes to 29, the index wraps, "b" goes to 0, and
  // the index ends at 1, ready for the next record.
  e.Global_XMLToPlay_savedIndex_index = 29;
  EXPECT_EQ(rig.picks(2), (Names{"a", "b"}));
  EXPECT_EQ(e.Global_XMLToPlay_savedIndex_index, 1);
  EXPECT_EQ(e.Global_XMLToPlay[0].name, "b");
}

// ---- dispatch

struct DispatchRig {
  EngineRig rig;
  Engine& e = rig.engine();
  std::vector<std::unique_ptr<ScriptedKind>> kinds = registerScriptedKinds(e);

  // Joins the logs kind by kind, not in the order of the calls. It returns whatever was logged,
  // including next and repeat calls, not just adds.
  Names adds() {
    Names all;
    for (auto& k : kinds) all.insert(all.end(), k->calls.begin(), k->calls.end());
    return all;
  }
};

TEST(Dispatch, RecordsReachTheAddOfTheirKind) {
  struct Case {
    PlayRecord record;
    const char* added;  // "" when no add takes it
  };
  // Builds a record with just the fields that dispatch is tested on. A nullopt resource means none
  // was found, which differs from an empty one.
  const auto record = [](std::string type, std::optional<std::string> resource, bool native = false,
                         std::optional<bool> videoweb = std::nullopt, bool gifweb = false) {
    PlayRecord r;
    r.type = std::move(type);
    r.resource = std::move(resource);
    r.video_mediaplayer = native;
    r.videoinwebview = videoweb;
    r.gifinwebview = gifweb;
    return r;
  };
  // Type alone does not decide: a GIF goes to gifweb or gif by its flag, and a video to native,
  // videoweb or runtime. An imagem without a resource is refused, yet entretenimentowebview is
  // added without one.
  const std::vector<Case> cases = {
      {record("imagem", "f"), "photo add 3"},
      {record("gif", "f"), "gif add 3"},
      {record("gif", "f", false, std::nullopt, true), "gifweb add 3"},
      {record("video", "f", true), "native add 3"},
      {record("video", "f", false, true), "videoweb add 3"},
      {record("video", "f", false, false), "runtime add 3"},
      {record("webview", "http://x"), "webview add 3"},
      {record("entretenimentowebview", std::nullopt), "ent add 3"},
      {record("imagem", std::nullopt), ""},
      {record("function", ""), ""},
      {PlayRecord{}, ""},
  };
  for (const auto& c : cases) {
    DispatchRig d;
    d.e.Global_XMLToPlay[3] = c.record;
    // Locks the walker first, so a 1 afterwards comes from the dispatch itself. A record that a
    // kind takes leaves the lock on; one that no kind takes releases it so that the walker can
    // move on.
    d.e.setGlobal_podeAddItem(0);
    d.e.addDinamicItemToTimeline(3);
    // The first character of "" is the terminator, which tests false, so such a case expects an
    // empty log.
    const Names expected = *c.added ? Names{c.added} : Names{};
    EXPECT_EQ(d.adds(), expected) << c.record.type;
    EXPECT_EQ(d.e.Global_podeAddItem, *c.added ? 0 : 1) << c.record.type;
  }
}

TEST(Dispatch, TheAddWaitsHalfASecondDuringTheFirstMomentsOfAnItem) {
  struct Case {
    bool started, idle, quick;
    double addedAfter;
  };
  // The half second applies when playback has started, the engine is not idle and no quick add was
  // asked for. In the second row nothing is logged at 0.45 s and the photo add is there at 0.55 s.
  for (const auto& c : std::vector<Case>{
           {true, true, false, 0}, {true, false, false, 0.5}, {true, false, true, 0}, {false, false, false, 0}}) {
    DispatchRig d;
    d.e.Global_TimelineIniciada = c.started;
    d.e.Global_imInIDLE = c.idle;
    d.e.Global_addDinamicItem_Rapidamente = c.quick;
    d.e.Global_XMLToPlay[0].type = "imagem";
    d.e.Global_XMLToPlay[0].resource = "f";
    d.e.addDinamicItemToTimeline(0);
    // The add uses up the quick mark, so a later add falls back on the ordinary delay.
    EXPECT_FALSE(d.e.Global_addDinamicItem_Rapidamente);
    const auto& photoAdds = d.kinds[0]->calls;
    EXPECT_EQ(photoAdds.size(), c.addedAfter == 0 ? 1u : 0u);
    d.rig.world.runFor(0.45);
    EXPECT_EQ(photoAdds.size(), c.addedAfter == 0 ? 1u : 0u);
    d.rig.world.runFor(0.1);
    EXPECT_EQ(photoAdds, Names{"photo add 0"});
    EXPECT_EQ(isLive(d.e.createTimelineWait()), !c.started);  // before playback it waits for slot 0
  }
}

TEST(Dispatch, TemplateRecordsAndOtherUntakenRecordsLetTheWalkerGoOnBeforePlaybackToo) {
  DispatchRig d;
  d.rig.setPlaylist("<xml><timeline><items><item><type>function</type><name>f</name></item>" +
                    EngineRig::mediaItem("a") + "</items></timeline></xml>");
  d.rig.cacheFile("global", "a.jpg");
  d.e.Global_TimelineIniciada = false;
  d.e.addDinamicItem();  // takes the function item: no kind plays it
  EXPECT_EQ(d.e.Global_podeAddItem, 1);
  EXPECT_TRUE(d.adds().empty());
  // The function item used ring entry 0, so the photo arrives as entry 1.
  d.rig.world.runFor(1.6);  // before playback no tick runs the walker: it looks again by itself
  EXPECT_EQ(d.adds(), Names{"photo add 1"});
  d.rig.world.runFor(1);
  EXPECT_TRUE(d.e.Global_TimelineIniciada);  // slot 0 has loaded

  // A record of a sub-playlist that names a movie template is not shown.
  auto& state = d.rig.app->playlist.Global_SubXMLConfigs["S"];
  state.loader = "http://templates.test/t.swf";
  state.loadercarregado = true;
  // Entry 5 would pass as an ordinary photo. Its hash "S" leads to the configuration filled in
  // above, whose loader makes dispatch refuse it and unlock the walker, and the photo log stays as
  // it was.
  d.e.Global_XMLToPlay[5].type = "imagem";
  d.e.Global_XMLToPlay[5].resource = "f";
  d.e.Global_XMLToPlay[5].hash = "S";
  d.e.setGlobal_podeAddItem(0);
  d.e.addDinamicItemToTimeline(5);
  EXPECT_EQ(d.e.Global_podeAddItem, 1);
  EXPECT_EQ(d.kinds[0]->calls, Names{"photo add 1"});
}

TEST(Dispatch, NextAndRepeatGoThroughTheKindOfTheSlot) {
  DispatchRig d;
  // Next and repeat have no record to go by, so the slot's own type and flag must lead to the web
  // view's GIF kind.
  auto& s = d.e.Global_arrayChildrens[2];
  s.tipo = "gif";
  s.gifinwebview = true;
  s.repetir = true;
  d.e._item_play_proximo(2);
  d.e._item_repetir(2);
  EXPECT_EQ(d.adds(), (Names{"gifweb next 2", "gifweb repeat 2"}));
  // After the repeat the slot's mark is cleared, so one request does not repeat the item again,
  // and the timing of the freezer handler is told to start over.
  EXPECT_FALSE(s.repetir);
  EXPECT_TRUE(d.e.Global_antiItemFreezerHandler_current_item_timing_reset);
}

// ---- quick add

TEST(QuickAdd, OnlyWhileLockedAndThenInQuickModeTwoFramesLater) {
  EngineRig rig;
  Engine& e = rig.engine();
  rig.setPlaylist("<xml><timeline><items>" + EngineRig::mediaItem("a") + EngineRig::mediaItem("b") +
                  "</items></timeline></xml>");
  rig.cacheFile("global", "a.jpg");
  rig.cacheFile("global", "b.jpg");
  e.Global_imInIDLE = false;  // an add would otherwise wait 0.5 s

  // Unlocked, the walker can take an item by itself, so the quick add does nothing, even after a
  // full second.
  e.setGlobal_podeAddItem(1);
  e.addDinamicItemRapidamente();
  rig.world.runFor(1);
  EXPECT_TRUE(rig.media->added.empty());

  // At the start of the run no slot was allocated: the slot two back is 3, and it is free.
  e.setGlobal_podeAddItem(0);
  e.addDinamicItemRapidamente();
  EXPECT_TRUE(e.Global_arrayChildrens[3].tipo.empty());
  // Two frames at the platform's rate, plus a small margin so that rounding cannot leave the
  // second one out.
  rig.world.runFor(2.0 / rig.world.platform().frames.rate() + 0.01);
  EXPECT_EQ(rig.media->added, Names{"a"});
  // The pass took "a", used up the quick mark and left the walker locked.
  EXPECT_FALSE(e.Global_addDinamicItem_Rapidamente);
  EXPECT_EQ(e.Global_podeAddItem, 0);
}

TEST(QuickAdd, DisposesTheSlotTwoBehindTheNewest) {
  EngineRig rig;
  Engine& e = rig.engine();
  // A fresh rig hands out slots from 0, so record i lands in slot i. With 3 as the newest, two
  // behind is slot 1.
  for (int i = 0; i < 4; ++i) {
    e.Global_XMLToPlay[static_cast<size_t>(i)].type = "imagem";
    e.beginItemSlot(i);  // slots 0 to 3; the newest is 3
  }
  e.setGlobal_podeAddItem(0);
  e.addDinamicItemRapidamente(true, false);
  EXPECT_EQ(rig.media->calls, Names{"media dispose 1"});
  // The 0 marks the slot as disposed at once, while slots 0, 2 and 3 received no dispose call.
  EXPECT_EQ(e.Global_arrayChildrens[1].disposed, 0);
}

}  // namespace
}  // namespace krw
