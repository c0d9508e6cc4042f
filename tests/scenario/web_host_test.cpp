/*
 * Drives the player's web view host by hand and checks what reaches a scripted view that records
 * its loads, evaluated scripts, settings and visibility. A test builds a fresh WebRig, sets the
 * application's globals, calls the host and then reads the record back. Order matters throughout:
 * settings and refusal flags have to stand before the activation that reads them, and the load
 * list shows whether a hide came before or after a page. No playlist runs here; slots are filled
 * directly where a question about them is asked.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "WebRig.h"
#include "engine/Engine.h"
#include "shell/Shell.h"
#include "upkeep/Upkeep.h"
#include "web/Web.h"

namespace krw {
namespace {

using test::WebRig;

TEST(WebHost, ActivationInitialisesTheViewOnceHiddenWithItsSettings) {
  WebRig rig;
  // The file lies in the folder that is later handed to the view as its engine cache, so its
  // absence at the end shows that the clearing reached that folder.
  const auto junk = rig.root() / "cache/web/old/entry";
  std::filesystem::create_directories(junk.parent_path());
  std::ofstream(junk) << "x";
  rig.web().Global_webview_backgroundColor = 0xFF102030;
  rig.web().ativar_webview();
  // The second call has to find the view already active; a set-up that ran again would raise
  // initCount to 2.
  rig.web().ativar_webview();
  rig.show.world.runFor(0.5);
  auto& view = rig.view();
  EXPECT_EQ(view.initCount(), 1);
  EXPECT_FALSE(view.visible());
  EXPECT_TRUE(view.loads().empty());
  EXPECT_EQ(view.viewport(), (Viewport{0, 0, 1920, 1080}));
  EXPECT_EQ(view.backgroundArgb(), 0xFF102030u);
  EXPECT_DOUBLE_EQ(view.scaleFactor(), 1);
  const WebViewSettings& s = view.settings();
  // The flags are joined with "or", so one that is switched on fails the check without telling
  // which.
  EXPECT_FALSE(s.downloadsEnabled || s.pageCacheEnabled || s.contextMenuEnabled || s.mediaPlaybackRequiresUserGesture ||
               s.scriptsMayOpenWindows || s.scrollBarsVisible);
  EXPECT_EQ(s.engineCacheFolder, (rig.root() / "cache/web").string());
  EXPECT_EQ(s.engineSwitches.at("autoplay-policy"), "no-user-gesture-required");
  EXPECT_FALSE(std::filesystem::exists(junk)) << "the engine cache is cleared before the activation";
  EXPECT_TRUE(std::filesystem::exists(rig.root() / "empty.html"));
  // The activation leaves a page of zero bytes in the root folder, so both its presence and its
  // size are checked.
  EXPECT_EQ(std::filesystem::file_size(rig.root() / "empty.html"), 0u);
  EXPECT_TRUE(rig.web().webview_esta_ativo());
}

TEST(WebHost, ActivationIsRefused) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing; each one spoils a
    // single condition of an otherwise ready player.
    void (*set)(PlayerApp&);
  } cases[] = {
      {"closing", [](PlayerApp& a) { a.shell.Global_appIraFechar = true; }},
      {"device cannot use it", [](PlayerApp& a) { a.web.Global_canUse_Webview = false; }},
      {"no instance", [](PlayerApp& a) { a.web.Global_podeIniciarWebview = false; }},
  };
  for (const auto& c : cases) {
    WebRig rig;
    c.set(rig.app());
    rig.web().ativar_webview();
    // Loading with "show" set must not bring up the view by a side door: after a refused
    // activation this call neither initialises it nor records a load.
    rig.web().carregar_webview("http://s.test/p", true);
    EXPECT_EQ(rig.view().initCount(), 0) << c.name;
    EXPECT_TRUE(rig.view().loads().empty()) << c.name;
    EXPECT_FALSE(rig.web().webview_esta_ativo()) << c.name;
  }
}

// The colour reaches the view only at its set-up; a change later asks for one restart instead.
TEST(WebHost, BackgroundColourRule) {
  // The reads are the colours handed over one after another. In "0 then a colour" the first 0 is
  // stored as opaque black, 0xFF000000, so 0xFF336699 then counts as a change and asks for a
  // restart, while black stays stored. A later 0 means "no colour given" and changes nothing. With
  // a restart already pending the read is skipped, which leaves the stored value at 0.
  struct Case {
    const char* name;
    std::vector<unsigned> reads;
    bool restartPending;
    unsigned stored;
    bool restartAsked;
  } cases[] = {
      {"absent or 0 at the first read", {0}, false, 0xFF000000u, false},
      {"a colour at the first read", {0xFF336699u}, false, 0xFF336699u, false},
      {"a later different colour", {0xFF336699u, 0xFF000001u}, false, 0xFF336699u, true},
      {"a later 0", {0xFF336699u, 0}, false, 0xFF336699u, false},
      {"the same colour again", {0xFF336699u, 0xFF336699u}, false, 0xFF336699u, false},
      {"0 then a colour", {0, 0xFF336699u}, false, 0xFF000000u, true},
      {"a restart already pending", {0xFF336699u}, true, 0, true},
  };
  for (const auto& c : cases) {
    WebRig rig;
    // Set before the reads, because a pending restart decides whether a read is taken at all.
    rig.app().upkeep.Global_restartAppInTransition = c.restartPending;
    for (unsigned colour : c.reads) rig.web()._re_set_webview_backgroundColor(colour);
    EXPECT_EQ(rig.web().Global_webview_backgroundColor, c.stored) << c.name;
    EXPECT_EQ(rig.app().upkeep.Global_restartAppInTransition, c.restartAsked) << c.name;
  }
}

// A remote load changes the visibility after the load, a local one before it; a hide blanks the page.
TEST(WebHost, LoadAndShowOrder) {
  WebRig rig;
  const std::string local = rig.page("cache/entretenimentos/quiz/h.html");
  rig.web().mostrar_webview();
  rig.web().carregar_webview("http://s.test/a", false);
  // The trailing "<html>" is the empty page written by the hide. It stands after the address
  // because a remote load hides last.
  EXPECT_EQ(rig.loadAddresses(), (std::vector<std::string>{"http://s.test/a", "<html>"}));
  rig.web().mostrar_webview();
  rig.web().carregar_local_webview(local + "?index=1", false);
  // Here the hide comes first, so its empty page precedes the local address and the local page
  // stays loaded in the hidden view.
  EXPECT_EQ(rig.loadAddresses(), (std::vector<std::string>{"http://s.test/a", "<html>", "<html>", local + "?index=1"}));
  EXPECT_FALSE(rig.view().visible());
  rig.web().carregar_webview("http://s.test/b", std::nullopt);
  EXPECT_FALSE(rig.view().visible()) << "neither true nor false leaves the view as it is";
  // The address is remembered under "main" even though the visibility was left alone.
  EXPECT_EQ(rig.web().Global_webviewMainStage.url_saved["main"], "http://s.test/b");
  // The third argument, false, keeps this address out of url_saved, so the next check still finds
  // the page loaded before.
  rig.web().carregar_webview("http://s.test/c", true, false);
  EXPECT_TRUE(rig.view().visible());
  EXPECT_EQ(rig.web().Global_webviewMainStage.url_saved["main"], "http://s.test/b") << "not remembered";
  // Before each page the one being replaced loses its unload handler.
  int clears = 0;
  for (const auto& script : rig.view().evaluated()) clears += script == "window.onbeforeunload = null";
  // Four pages were loaded by address: a, the local one, b and c. The empty pages written by the
  // hides add no clearing script.
  EXPECT_EQ(clears, 4);
  rig.web().ocultar_webview();
  rig.web().mostrar_webview();
  EXPECT_EQ(rig.loadAddresses().back(), "<html>") << "shown again, the view holds the empty page";
}

TEST(WebHost, ThePendingOnShowScriptRunsWhenTheViewBecomesVisible) {
  WebRig rig;
  rig.web().ativar_webview();
  rig.web().mostrar_webview();
  // Set while the view is already visible, so the next show is no change from hidden to visible
  // and must not use the script up.
  rig.web().Global_webview_evaluateJavascript_onShown = "init();";
  rig.web().mostrar_webview();
  EXPECT_EQ(rig.web().Global_webview_evaluateJavascript_onShown, "init();") << "already visible: stays pending";
  rig.web().ocultar_webview();
  rig.web().mostrar_webview();
  EXPECT_EQ(rig.view().evaluated().back(), "init();");
  // The script is emptied once it has run, so a later show does not run it a second time.
  EXPECT_TRUE(rig.web().Global_webview_evaluateJavascript_onShown.empty());
}

// A local page that is not there is never loaded, so no item waits on a load that fails unseen.
TEST(WebHost, AMissingLocalPageIsNotLoaded) {
  WebRig rig;
  EXPECT_FALSE(
      rig.web().carregar_local_webview((rig.root() / "cache/entretenimentos/none/h.html").string() + "?index=0", true));
  // The text "false" standing where a path belongs is treated like a missing file.
  EXPECT_FALSE(rig.web().carregar_local_webview("false?index=0", true));
  EXPECT_TRUE(rig.view().loads().empty());
  const std::string page = rig.page("cache/entretenimentos/quiz/h.html");
  EXPECT_TRUE(rig.web().carregar_local_webview(page + "?index=0", true));
  // An ASSERT, since the next line indexes the first load and would read past the end of an empty
  // list.
  ASSERT_EQ(rig.view().loads().size(), 1u);
  const LocalReadAccess& access = rig.view().loads()[0].access;
  EXPECT_TRUE(access.resolve("cache/entretenimentos/quiz/h.html"));
  // The file is really written, so the refusal below comes from the access rule and not from a
  // file that is absent.
  rig.page("config.xml", "<config><key>secret</key></config>");
  EXPECT_FALSE(access.resolve("config.xml")) << "a local page never reads the configuration";
}

TEST(WebHost, DisposeWaitsUntilTheViewIsHidden) {
  WebRig rig;
  rig.web().mostrar_webview();
  // A call on a visible view leaves it undisposed, so the test asks again after the hide.
  rig.web().dispose_webview();
  EXPECT_FALSE(rig.view().disposed());
  rig.web().ocultar_webview();
  rig.web().dispose_webview();
  EXPECT_TRUE(rig.view().disposed());
  EXPECT_TRUE(rig.web().Global_webview_disposed);
  EXPECT_FALSE(rig.web().webview_esta_ativo());
}

TEST(WebHost, TheEngineCacheIsClearedOncePerRun) {
  WebRig rig;
  // This call uses up the run's one clearing although there is nothing to delete. The entry
  // written next therefore survives the clearing that the activation would otherwise do.
  rig.web().limparCacheWebview();  // no folder yet
  rig.page("cache/web/entry", "x");
  rig.web().ativar_webview();
  EXPECT_TRUE(std::filesystem::exists(rig.root() / "cache/web/entry"));
}

// A "webview" item is a web item but not a local one, while "entretenimentowebview" is both. A GIF
// or video counts as both when its own flag is set and as neither when it is not.
TEST(WebHost, SlotQuestions) {
  struct Case {
    const char* tipo;
    bool gifinwebview, videoinwebview, web, local;
  } cases[] = {
      {"webview", false, false, true, false}, {"entretenimentowebview", false, false, true, true},
      {"gif", true, false, true, true},       {"gif", false, false, false, false},
      {"video", false, true, true, true},     {"video", false, false, false, false},
      {"imagem", false, false, false, false}, {"", false, false, false, false},
  };
  WebRig rig;
  for (const auto& c : cases) {
    ItemSlot& slot = rig.app().engine.Global_arrayChildrens[2];
    // The slot is reused by all the cases, so it is reset first; a flag left from the case before
    // would change the answer.
    slot = {};
    slot.tipo = c.tipo;
    slot.gifinwebview = c.gifinwebview;
    slot.videoinwebview = c.videoinwebview;
    EXPECT_EQ(rig.web()._checkIfIsWebview(2), c.web) << c.tipo << c.gifinwebview << c.videoinwebview;
    EXPECT_EQ(rig.web()._checkIfIsWebviewLocal(2), c.local) << c.tipo << c.gifinwebview << c.videoinwebview;
  }
  // Position 7 is filled by no case, so this asks about an empty slot.
  EXPECT_FALSE(rig.web()._checkIfIsWebview(7));
}

TEST(WebHost, TheViewportFollowsTheScreen) {
  WebRig rig;
  rig.web().ativar_webview();
  // Changed after the activation, which had already given the view its first viewport; the new
  // size has to be passed on by updateOrientation_webview.
  rig.app().upkeep.Global_FullScreen_width = 1080;
  rig.app().upkeep.Global_FullScreen_height = 1920;
  rig.web().updateOrientation_webview();
  EXPECT_EQ(rig.view().viewport(), (Viewport{0, 0, 1080, 1920}));
}

}  // namespace
}  // namespace krw
