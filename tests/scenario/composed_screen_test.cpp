#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "EngineRig.h"
#include "platform/codec/Md5.h"
#include "platform/scripted/ScriptedTemplateHost.h"
#include "players/ComposedScreen.h"
#include "players/Players.h"
#include "playlist/Playlist.h"
#include "shell/Shell.h"
#include "store/Store.h"
#include "upkeep/Upkeep.h"

namespace krw {
namespace {

using test::EngineRig;
using Names = std::vector<std::string>;

ComposedElement text(const std::string& name, const std::string& value) {
  return {name, "texto", value, "", 0, 0, "", ""};
}
ComposedElement picture(const std::string& name, const std::string& cachename, const std::string& h = "",
                        const std::string& v = "") {
  return {name, "imagem", "http://media.test/" + cachename, cachename, 300, 100, h, v};
}

// A template with two sets for the text element "news", a clip "photo", and the functions that
// name what leaves at a change.
const ScriptedTemplate kTemplate{{"news_1", "news_2", "news_mask", "news_2_mask", "photo"},
                                 {{"get_staticos", {"news_1"}}, {"get_resources", {"photo"}}, {"dispose", {}}}};

// The player on the sim backend with a sub-playlist "S" whose template is cached, and a
// composed-screen play list "L".
struct ComposedRig {
  EngineRig rig;
  std::string tpl;

  explicit ComposedRig(const ScriptedTemplate& content = kTemplate) {
    tpl = rig.root() + "/cache/tpl/t.tpl";
    auto& state = rig.app->playlist.Global_SubXMLConfigs["S"];
    state.loader = "http://templates.test/t.tpl";
    state.loadercarregado = true;
    state.loaderpath = "file:///" + tpl;
    host().scriptTemplate(tpl, content);
    // The device has its key, so the play log is sent (and never answered).
    rig.app->shell.Global_alreadyCalled["_init_"] = true;
    rig.app->shell.Global_EncryptionKey = rig.app->shell.gerarEncryptionKey();
  }
  // The play-log messages sent so far, in order.
  Names playLogs() {
    Names out;
    for (const auto& sent : rig.world.backend->http.sent()) {
      if (sent.request.url.find("putonlinelog") == std::string::npos) continue;
      for (const auto& [name, value] : sent.request.form)
        if (name == "msg") out.push_back(value);
    }
    return out;
  }
  ScriptedTemplateHost& host() { return rig.world.backend->templates; }
  ComposedScreenItem& kind() { return rig.app->players.composedScreen(); }
  Engine& engine() { return rig.app->engine; }

  void setRecord(std::vector<ComposedSubItem> subitems, double length = 20) {
    kind().playLists["L"] = {{"S", "screen", "info of screen", length, std::move(subitems), -1}};
  }
  int add() {
    kind().multielements_addToTimeline("L", 0);
    return kind().playLists["L"][0].indexarraychildrens;
  }
  ItemSlot& slot(int i) { return engine().Global_arrayChildrens[static_cast<size_t>(i)]; }
  ComposedSlot& screen(int i) { return dynamic_cast<ComposedSlot&>(*slot(i).loader); }
  Names callsLike(const std::string& prefix) {
    Names out;
    for (const auto& c : host().calls())
      if (c.starts_with(prefix)) out.push_back(c);
    return out;
  }
  // The time until the slot is loaded, or -1.
  double readyAfter(int i, double limit = 15) {
    const double start = rig.world.now();
    if (!rig.world.runUntil([&] { return slot(i).carregado; }, limit)) return -1;
    return rig.world.now() - start;
  }
};

ComposedSubItem subItem(const std::string& name, std::vector<ComposedElement> elements,
                        const std::string& cat = "pics") {
  return {cat, name, "h-" + name, "info of " + name, std::move(elements)};
}

// What the template has no place for, what has no type of ours and a picture without an address
// are left out of the count, so the sub-item is ready at the first poll instead of never; a
// picture without a cache name is looked up under the media cache's own name for it.
TEST(ComposedScreen, ReadinessCountsOnlyWhatCanBeShown) {
  struct Case {
    const char* what;
    std::vector<ComposedElement> elements;
    int loads;
  };
  const std::string unnamed = md5Hex("http://media.test/unnamed.jpg");
  const std::vector<Case> cases = {
      {"texts only", {text("news", "a")}, 0},
      {"no elements", {}, 0},
      {"an element the template lacks", {text("news", "a"), text("ghost", "b")}, 0},
      {"another type", {text("news", "a"), {"news", "audio", "x", "", 0, 0, "", ""}}, 0},
      {"a picture without address", {{"photo", "imagem", "", "a.jpg", 10, 10, "", ""}}, 0},
      {"a cached picture", {picture("photo", "a.jpg")}, 1},
      {"a picture without cache name", {{"photo", "imagem", "http://media.test/unnamed.jpg", "", 10, 10, "", ""}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ComposedRig r;
    r.rig.cacheFile("pics", "a.jpg");
    r.rig.cacheFile("pics", unnamed);
    r.setRecord({subItem("one", c.elements)});
    const int slot = r.add();
    EXPECT_NEAR(r.readyAfter(slot), 1, 0.01);
    EXPECT_EQ(r.callsLike("loadPicture").size(), static_cast<size_t>(c.loads));
    EXPECT_EQ(r.screen(slot).total, r.screen(slot).carregados);
  }
}

// A picture not in the cache leaves the showing and is asked of the media cache 0.5 s later,
// with a fresh attempt; the rest of the sub-item is ready all the same.
TEST(ComposedScreen, AMissingPictureIsLeftOutAndFetched) {
  ComposedRig r;
  r.setRecord({subItem("one", {text("news", "a"), picture("photo", "missing.jpg")})});
  const int slot = r.add();
  const auto& status = r.rig.app->store.cacheFiles.Global_cacheResources_Status;
  r.rig.world.runFor(0.4);
  EXPECT_FALSE(status.count("http://media.test/missing.jpg"));
  r.rig.world.runFor(0.2);
  EXPECT_TRUE(status.count("http://media.test/missing.jpg"));
  EXPECT_GE(r.readyAfter(slot), 0);
  EXPECT_EQ(r.screen(slot).total, 1);
  EXPECT_TRUE(r.callsLike("loadPicture").empty());
}

// The box of a picture follows its alignment; an unknown alignment counts as none, whatever the
// element before it had.
TEST(ComposedScreen, PicturesArePlacedByTheirAlignment) {
  ComposedRig r;
  r.rig.cacheFile("pics", "a.jpg");
  r.rig.cacheFile("pics", "b.jpg");
  r.setRecord(
      {subItem("one", {picture("photo", "a.jpg", "right", "top_center"), picture("photo", "b.jpg", "middle", "")})});
  r.readyAfter(r.add());
  const std::string dir = r.rig.root() + "/cache/pics/";
  EXPECT_EQ(r.callsLike("loadPicture"), (Names{"loadPicture photo " + dir + "a.jpg at 300,-50 300x100",
                                               "loadPicture photo " + dir + "b.jpg at 0,0 300x100"}));
}

// A picture that fails is tried again at once twice; the third failure leaves it out.
TEST(ComposedScreen, APictureThatKeepsFailingIsLeftOut) {
  ComposedRig r;
  r.rig.cacheFile("pics", "a.jpg");
  r.host().failPicture(r.rig.root() + "/cache/pics/a.jpg");
  r.setRecord({subItem("one", {text("news", "a"), picture("photo", "a.jpg")})});
  const int slot = r.add();
  EXPECT_NEAR(r.readyAfter(slot), 1, 0.01);
  EXPECT_EQ(r.callsLike("loadPicture").size(), 3u);
  EXPECT_EQ(r.screen(slot).total, 1);
}

// The first sub-item fills the first set: its text goes into news_1, the second set and the mask
// turn transparent, and the text with its mask is revealed, at once in slot 0 and 2.5 s after
// readiness in any other slot.
TEST(ComposedScreen, TheFirstSubItemIsRevealedAtOnceOnlyInSlotZero) {
  for (const int before : {-1, 0}) {
    SCOPED_TRACE(before);
    ComposedRig r;
    r.engine().Global_arrayChildrens_indexAtualEmExecucao = before;
    r.setRecord({subItem("one", {text("news", "hello")})});
    const int slot = r.add();
    ASSERT_EQ(slot, before + 1);
    r.readyAfter(slot);
    const Names reveal{"setOpacity news_1 1", "setOpacity news_mask 1"};
    EXPECT_EQ(r.callsLike("setText"), Names{"setText news_1 hello"});
    const Names atReady = r.callsLike("setOpacity");
    EXPECT_EQ(atReady.size(), slot == 0 ? 4u : 2u) << "news_2 and news_mask made transparent first";
    r.rig.world.runFor(2.6);
    EXPECT_EQ(r.callsLike("setOpacity").size(), 4u);
    EXPECT_TRUE(std::equal(reveal.begin(), reveal.end(), r.callsLike("setOpacity").end() - 2));
    const LastAddedItem& last = r.engine().Global_UltimoItemExibido;
    EXPECT_EQ(last.tipo, "entretenimento");
    EXPECT_EQ(last.id, "entretenimento" + std::to_string(slot));
    EXPECT_EQ(last.id_alternador, "2");
    EXPECT_EQ(r.slot(slot).id_container, "2");
  }
}

// Changes take turns between the two sets: the first fills news_2 and lets the first set's
// objects leave, the second fills news_1 again and lets the second set's leave.
TEST(ComposedScreen, ChangesAlternateTheObjectSets) {
  ComposedRig r;
  r.rig.cacheFile("pics", "a.jpg");
  r.rig.cacheFile("pics", "b.jpg");
  r.setRecord({subItem("one", {text("news", "first"), picture("photo", "a.jpg")}),
               subItem("two", {text("news", "second"), picture("photo", "b.jpg")})});
  const int slot = r.add();
  r.readyAfter(slot);
  const std::string dir = r.rig.root() + "/cache/pics/";
  struct Step {
    int position;
    std::string text;
    Names out;
    Names in;
  };
  const std::vector<Step> steps = {
      {1,
       "setText news_2 second",
       {"news_1", "photo/" + dir + "a.jpg"},
       {"news_2", "news_2_mask", "photo/" + dir + "b.jpg"}},
      {0,
       "setText news_1 first",
       {"news_2", "news_2_mask", "photo/" + dir + "b.jpg"},
       {"news_1", "photo/" + dir + "a.jpg"}},
  };
  for (const Step& s : steps) {
    r.host().clearCalls();
    r.kind().multielements_changeTimeline("L", 0, s.position);
    EXPECT_TRUE(r.screen(slot).changing_em_andamento);
    ASSERT_TRUE(r.rig.world.runUntil([&] { return r.screen(slot).subitems.back().carregado; }, 2));
    EXPECT_FALSE(r.screen(slot).changing_em_andamento);
    EXPECT_EQ(r.callsLike("setText"), Names{s.text});
    const PreparedSubItem& prepared = r.screen(slot).subitems.back();
    r.host().clearCalls();
    auto& t = r.screen(slot).loader->instance();
    t.fade(prepared.tweenout, 0, 0, {});
    t.fade(prepared.tweenin, 1, 0, {});
    EXPECT_EQ(r.host().calls(), (Names{"fade" +
                                           [&] {
                                             std::string line;
                                             for (const auto& n : s.out) line += " " + n;
                                             return line;
                                           }() +
                                           " to 0",
                                       "fade" +
                                           [&] {
                                             std::string line;
                                             for (const auto& n : s.in) line += " " + n;
                                             return line;
                                           }() +
                                           " to 1"}));
  }
  EXPECT_EQ(r.screen(slot).subitems.size(), 3u);
}

// Which sub-item a change prepares.
TEST(ComposedScreen, ChangeChoosesTheSubItem) {
  struct Case {
    const char* what;
    std::vector<std::string> names;  // "" for a sub-item without name
    int position;
    std::string prepared;  // "" when nothing is prepared
    int indexStep;
  };
  const std::vector<Case> cases = {
      {"default: the last", {"a", "b", "c"}, -1, "c", 0},
      {"default: the one before a last without name", {"a", "b", ""}, -1, "b", 0},
      {"a single sub-item again", {"a"}, -1, "a", 0},
      {"at a position", {"a", "b", "c"}, 1, "b", 0},
      {"the next one when the position has no name", {"a", "", "c"}, 1, "c", 1},
      {"the next one past the end", {"a", "b"}, 2, "", 1},
      {"neither", {"a", "", ""}, 1, "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ComposedRig r;
    std::vector<ComposedSubItem> subs;
    for (const auto& n : c.names) subs.push_back(subItem(n, {text("news", n)}));
    r.setRecord(subs);
    const int slot = r.add();
    r.readyAfter(slot);
    r.kind().multielements_changeTimeline("L", 0, c.position);
    r.rig.world.runFor(1.1);
    const ComposedSlot& s = r.screen(slot);
    EXPECT_EQ(s.subitems.size(), c.prepared.empty() ? 1u : 2u);
    if (!c.prepared.empty()) {
      EXPECT_EQ(s.subitems.back().name, c.prepared);
    }
    EXPECT_EQ(s.index_subitems, -1 + c.indexStep);
  }
}

// A template that never loads is tried three times 1.1 s apart; its slot is then cleared, adding
// unlocked, the walker run a moment later, and the failure counted.
TEST(ComposedScreen, ATemplateThatFailsThreeTimesDropsTheSlot) {
  ComposedRig r;
  r.host().failLoading(r.tpl);
  r.setRecord({subItem("one", {text("news", "a")})});
  r.engine().setGlobal_podeAddItem(0);
  const int failuresBefore = r.rig.app->store.Global_FalhasLoaders;
  const int slot = r.add();
  r.rig.world.runFor(2.3);
  EXPECT_EQ(r.callsLike("load ").size(), 3u);
  EXPECT_EQ(r.rig.app->store.Global_FalhasLoaders, failuresBefore + 1);
  EXPECT_EQ(r.slot(slot).tipo, "entretenimento");
  r.rig.world.runFor(0.5);
  EXPECT_TRUE(r.slot(slot).tipo.empty()) << "cleared";
  EXPECT_EQ(r.engine().Global_arrayChildrens_indexAtualEmExecucao,
            r.engine().getPreviousIndex_of_Global_arrayChildrens(slot));
  EXPECT_EQ(r.engine().Global_podeAddItem, 1);
}

// A slot whose first sub-item waits for a picture that never answers: its readiness poll goes on.
int addNeverReady(ComposedRig& r) {
  r.rig.cacheFile("pics", "a.jpg");
  r.setRecord({subItem("one", {picture("photo", "a.jpg")})});
  const int slot = r.add();
  r.rig.world.runFor(0.1);
  r.screen(slot).total = 5;
  return slot;
}

// A first sub-item that is not ready at the 11th poll drops the slot without counting a failure.
TEST(ComposedScreen, AFirstSubItemNeverReadyDropsTheSlot) {
  ComposedRig r;
  const int slot = addNeverReady(r);
  r.rig.world.runFor(11.0);
  EXPECT_EQ(r.slot(slot).tipo, "entretenimento") << "cleared half a second after the 11th poll";
  r.rig.world.runFor(0.5);
  EXPECT_TRUE(r.slot(slot).tipo.empty());
  EXPECT_EQ(r.rig.app->store.Global_FalhasLoaders, 0);
  EXPECT_EQ(r.callsLike("unload").size(), 1u);
}

// A slot record replaced without being disposed takes its polls with it.
TEST(ComposedScreen, ASlotsPollsEndWithItsRecord) {
  ComposedRig r;
  const int slot = addNeverReady(r);
  const std::weak_ptr<DelayedCall> poll = r.screen(slot).poll;
  ASSERT_TRUE(isLive(poll.lock()));
  r.slot(slot).loader.reset();
  r.rig.world.runFor(60);
  EXPECT_TRUE(poll.expired()) << "the poll of a record that has gone still runs";
}

// ---- the template slot on screen

TEST(TemplateSlot, FirstShowLogsItsFirstSubItemAndSwapsFadeTheNextIn) {
  ComposedRig r;
  r.setRecord({subItem("one", {text("news", "a")}), subItem("two", {text("news", "b")})});
  const int slot = r.add();
  ASSERT_EQ(slot, 0);
  r.readyAfter(slot);
  r.host().clearCalls();
  r.kind().playEntretenimento(slot);
  EXPECT_EQ(r.slot(slot).playing, 1);
  EXPECT_EQ(r.rig.app->upkeep.Global_Status, "reproduzindo");
  EXPECT_EQ(r.host().calls(), (Names{"setOpacity root 1", "setVisible root on"}));
  const auto logged = [&] {
    const Names logs = r.playLogs();
    return logs.empty() ? std::string() : logs.back();
  };
  r.rig.world.runFor(0.9);
  EXPECT_NE(logged(), "{INFO::info of one}");
  r.rig.world.runFor(0.2);
  EXPECT_EQ(logged(), "{INFO::info of one}") << "slot 0 logs 1 s after its play";

  // A change that is not ready yet leaves the screen as it is.
  r.kind().multielements_changeTimeline("L", 0, 1);
  r.host().clearCalls();
  r.kind().playEntretenimento(slot, true);
  EXPECT_TRUE(r.callsLike("fade").empty());
  r.rig.world.runFor(1.1);
  ASSERT_TRUE(r.screen(slot).subitems.back().carregado);
  r.kind().playEntretenimento(slot, true);
  EXPECT_EQ(r.callsLike("fade"), (Names{"fade news_1 to 0", "fade news_2 news_2_mask to 1"}));
  EXPECT_EQ(logged(), "{INFO::info of one}");
  r.rig.world.runFor(1.05);
  EXPECT_EQ(logged(), "{INFO::info of two}") << "logged when the fade-in ends";
}

// At the end of the sub-item the slot plays the next slot once it has loaded; without one it
// prepares its next sub-item after more than three polls and plays it in place.
TEST(TemplateSlot, TheEndPollPlaysTheNextSlotOrTheNextSubItem) {
  for (const bool nextLoaded : {true, false}) {
    SCOPED_TRACE(nextLoaded ? "next slot loaded" : "nothing follows");
    ComposedRig r;
    r.setRecord({subItem("one", {text("news", "a")}), subItem("two", {text("news", "b")}),
                 subItem("three", {text("news", "c")})},
                10);
    const int slot = r.add();
    r.readyAfter(slot);
    r.kind().playEntretenimento(slot);
    ItemSlot& next = r.slot(slot + 1);
    if (nextLoaded) {
      next.tipo = "imagem";
      next.disposed = -1;
      next.carregado = true;
    }
    r.rig.world.runFor(9.5 + 1.05);  // the end of the item, then the first poll
    if (nextLoaded) {
      EXPECT_EQ(r.rig.media->calls, Names{"media play 1"});
      continue;
    }
    EXPECT_EQ(r.screen(slot).subitems.size(), 1u);
    r.rig.world.runFor(3);  // the 4th miss
    EXPECT_TRUE(r.slot(slot).repetir);
    EXPECT_EQ(r.screen(slot).index_subitems, 0);
    ASSERT_EQ(r.screen(slot).subitems.size(), 2u);
    EXPECT_EQ(r.screen(slot).subitems.back().name, "one");
    r.host().clearCalls();
    r.rig.world.runFor(1.05);  // ready: played at once, in place, as a repeat
    EXPECT_FALSE(r.slot(slot).repetir);
    EXPECT_EQ(r.screen(slot).index_subitems, 1) << "the repeat's step";
    EXPECT_EQ(r.callsLike("fade").size(), 2u);
  }
}

TEST(TemplateSlot, DisposeReleasesTheTemplateOnce) {
  ComposedRig r;
  r.setRecord({subItem("one", {text("news", "a")})});
  const int slot = r.add();
  r.readyAfter(slot);
  r.host().clearCalls();
  r.engine()._dispose_item(slot);
  r.engine()._dispose_item(slot);
  r.kind()._entretenimento_dispose(slot);
  EXPECT_EQ(r.host().calls(), (Names{"call dispose", "unload"}));
  EXPECT_EQ(r.slot(slot).disposed, 0);
  EXPECT_FALSE(r.slot(slot).carregado);
}

// ---- queueing steps

TEST(ComposedQueue, AnEntryWaitsForItsResourcesAtMostFivePolls) {
  struct Case {
    const char* what;
    MultiElementsCount count;
    double queuedAfter;
  };
  for (const Case& c : std::vector<Case>{{"resources loaded", {2, 2}, 0}, {"never loaded", {2, 1}, 6.5}}) {
    SCOPED_TRACE(c.what);
    ComposedRig r;
    r.engine().Global_TimelineIniciada = false;
    r.kind().Global_SubXMLMultiElementsCarregados["Sscreen"] = c.count;
    r.kind().multielements_cacheAndAddToPlay(0, "pics", "screen", 10, "S", {text("news", "a")});
    r.kind().multielements_cacheAndAddToPlay(0, "pics", "screen", 10, "S", {text("news", "a")});
    const auto queued = [&] { return r.kind().queue["S"].size(); };
    if (c.queuedAfter == 0) {
      EXPECT_EQ(queued(), 2u) << "queued at once, each call";
      EXPECT_TRUE(r.kind().queue["S"][0].carregado);
      EXPECT_EQ(r.kind().queuedEntries, 2);
      continue;
    }
    r.rig.world.runFor(c.queuedAfter - 0.1);
    EXPECT_EQ(queued(), 0u);
    r.rig.world.runFor(0.2);
    EXPECT_EQ(queued(), 1u) << "the second call queued nothing while the first waited";
    EXPECT_EQ(r.kind().queue["S"][0].type, "multi");
  }
}

}  // namespace
}  // namespace krw
