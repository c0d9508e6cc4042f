// How each item kind of the web view takes the screen over from the item before it, and when an
// entertainment page stays on screen for the next item.
#include <gtest/gtest.h>

#include "WebPagesRig.h"
#include "players/Players.h"

namespace krw {
namespace {

using test::dataOf;
using test::entItem;
using test::gifItem;
using test::PagesRig;
using test::PictureShow;
using test::videoItem;
using test::webItem;

// An item of a kind, 20 s long, named name.
std::string itemOf(const std::string& kind, const std::string& name, int length) {
  if (kind == "page") return webItem(name, "http://pages.test/" + name, length);
  if (kind == "ent") return entItem(name, "quiz", length, dataOf(name));
  if (kind == "video") return videoItem(name, length);
  if (kind == "gif") return gifItem(name, length);
  return PictureShow::item(name);
}

// When the item before is disposed after the start, and, for a page loaded ahead after a
// picture, when the view shows. A plain web page is loaded and shown at its start and counts any
// video as a video; an entertainment page disposes the item before a third of its slot length
// (21 s) after the start or after the fade.
TEST(WebTransitions, ByTheItemBefore) {
  struct Case {
    const char* kind;
    const char* before;
    bool transitions;
    double dispose;
    double show;  // -1: not measured, the view already shows
  } cases[] = {
      {"page", "picture", true, 1.5, 0}, {"page", "picture", false, 0.5, 0},    {"page", "page", true, 0.5, -1},
      {"page", "ent", false, 0.5, -1},   {"page", "video", true, 2, -1},        {"page", "gif", false, 0.5, -1},
      {"ent", "picture", true, 8, 1.25}, {"ent", "picture", false, 7, 0.1},     {"ent", "page", true, 7, -1},
      {"ent", "gif", false, 7, -1},      {"video", "picture", true, 1.5, 1.25}, {"video", "picture", false, 1, 0.1},
      {"video", "page", true, 1.5, -1},  {"video", "ent", false, 1, -1},        {"video", "video", true, 1, -1},
      {"video", "gif", true, 1.5, -1},   {"gif", "picture", true, 1.5, 1.25},   {"gif", "picture", false, 1, 0.1},
      {"gif", "page", false, 1, -1},     {"gif", "ent", true, 1.5, -1},         {"gif", "video", false, 1, -1},
      {"gif", "gif", true, 1.5, -1},
  };
  for (const auto& c : cases) {
    const std::string name = std::string(c.kind) + " after " + c.before + (c.transitions ? "" : ", no transitions");
    PagesRig rig;
    rig.page("cache/entretenimentos/quiz/h.html");
    rig.app().players.Global_usarTransicao = c.transitions;
    const bool afterPicture = std::string(c.before) == "picture";
    rig.start(PictureShow::item("a") + (afterPicture ? "" : itemOf(c.before, "p", 8)) + itemOf(c.kind, "s", 20));
    ASSERT_TRUE(rig.runUntilOnScreen("s", 90)) << name;
    const int before = afterPicture ? 0 : 1;
    const double t0 = rig.show.world.now();
    double shown = rig.view().visible() ? 0 : -1, disposed = -1;
    rig.show.world.runUntil(
        [&] {
          const double t = rig.show.world.now() - t0;
          if (shown < 0 && rig.view().visible()) shown = t;
          if (disposed < 0 && rig.slot(before).disposed == 0) disposed = t;
          return shown >= 0 && disposed >= 0;
        },
        12, 0.01);
    EXPECT_NEAR(disposed, c.dispose, 0.05) << name;
    if (c.show >= 0) {
      EXPECT_NEAR(shown, c.show, 0.05) << name;
    }
    EXPECT_EQ(rig.slot(before).playing, 0) << name;
  }
}

// The same-entertainment rule: a page loaded at play stays on screen for the next slot when the
// item before carried the same hash (entries of one sub-playlist carry their main item's) or,
// with the reuse flag on, the same entertainment id. Records as the sub-playlist blocks make them.
TEST(WebTransitions, TheSameEntertainmentKeepsItsPage) {
  struct Case {
    const char* name;
    const char* hashBefore;
    const char* entBefore;
    const char* hash;
    const char* ent;
    bool reuse;
    bool samePage;
  } cases[] = {
      {"entries of one sub-playlist", "h-s", "E", "h-s", "F", false, true},
      {"same id, reuse on", "h-s", "E", "h-t", "E", true, true},
      {"same id, reuse off", "h-s", "E", "h-t", "E", false, false},
      {"no id on either", "h-s", "", "h-t", "", true, false},
      {"another id", "h-s", "E", "h-t", "F", true, false},
  };
  for (const auto& c : cases) {
    PagesRig rig;
    const std::string page = rig.page("cache/entretenimentos/quiz/h.html");
    rig.start(PictureShow::item("a", "imagem", 100));
    ASSERT_TRUE(rig.runUntilOnScreen("a")) << c.name;
    Engine& engine = rig.app().engine;
    const auto addAndPlay = [&](int position, const char* name, const char* hash, const char* ent, bool reuse) {
      PlayRecord& r = engine.Global_XMLToPlay[static_cast<size_t>(position)];
      r.type = "entretenimentowebview", r.name = name, r.hash = hash, r.ent = ent, r.reuse_if_same_ent = reuse;
      r.cat = "quiz", r.jsobj = dataOf(name), r.length = 30, r.info = std::string("play of ") + name,
      r.carregado = true;
      engine.addDinamicItemToTimeline(position);
      rig.show.world.runFor(0.6);
      const int slot = engine.getCurrent_indexAtualEmExecucao();
      engine.playProximoItem(slot);
      rig.show.world.runFor(1);
      return slot;
    };
    addAndPlay(20, "e1", c.hashBefore, c.entBefore, true);
    const size_t loadsBefore = rig.view().loads().size();
    const int second = addAndPlay(21, "e2", c.hash, c.ent, c.reuse);
    ASSERT_EQ(rig.show.onScreen(), "e2") << c.name;
    const bool updated = rig.evaluatedCount("updateGlobalArgIndex(" + std::to_string(second) + ");") == 1 &&
                         rig.evaluatedCount("update(" + dataOf("e2") + ");") == 1;
    EXPECT_EQ(updated, c.samePage) << c.name;
    EXPECT_EQ(rig.view().loads().size() == loadsBefore, c.samePage) << c.name;
    if (!c.samePage) {
      EXPECT_EQ(rig.loadsOf(page + "?windows=0&amazon=0&index=" + std::to_string(second)), 1) << c.name;
      EXPECT_EQ(rig.evaluatedCount("exit();"), 1) << c.name << ": the page before is told to leave first";
    }
  }
}

}  // namespace
}  // namespace krw
