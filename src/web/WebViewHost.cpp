/*
 * Runs the web view that the web items share: sets it up on first need, loads pages into it,
 * shows, hides, resizes and disposes of it. Loading and showing start the set-up themselves and
 * then test Global_webview_ativado again, because the set-up can decline, for instance while the
 * application is closing. Remote addresses and local files come in by separate methods, each with
 * its own check before the view gets the address.
 */
#include "engine/Engine.h"
#include "platform/fs/FileSystem.h"
#include "platform/fs/PathText.h"
#include "platform/web/WebView.h"
#include "shell/PlayerApp.h"
#include "shell/Shell.h"
#include "store/Store.h"
#include "upkeep/Upkeep.h"
#include "web/PageUrl.h"
#include "web/Web.h"

namespace krw {

namespace {
constexpr const char* kCacheFolder = "cache/web";
constexpr const char* kEmptyPage = "empty.html";
constexpr const char* kClearBeforeUnload = "window.onbeforeunload = null";
// The full alpha byte also keeps black apart from 0, which stands for no colour chosen yet.
constexpr unsigned kOpaqueBlack = 0xFF000000u;
constexpr double kDeveloperToolsAfterSeconds = 2;
}  // namespace

// Stricter than Global_webview_ativado alone: that flag is set before init, the last one only near
// the end of ativar_webview, so hiding and resizing do nothing during a first set-up.
bool Web::viewReady() const {
  return Global_webview && Global_webview_ativado && Global_webview_ativado_pelomenos_uma_vez;
}

void Web::ativar_webview(const std::string& url, bool show) {
  auto& shell = app_.shell;
  if (Global_webview_ativado || !Global_podeIniciarWebview || !Global_canUse_Webview || !Global_webview) return;
  if (shell.Global_appIraFechar) {
    shell.myTrace(kTraceInfo, "Global_appIraFechar - Nao ativa mais o webview!");
    return;
  }
  // Emptied before init, because the engine is given this same folder as its cache and would then
  // have files in use there.
  limparCacheWebview();
  Global_webview_ativado = true;
  WebViewSettings settings;
  settings.engineCacheFolder = joinPath(app_.store.files.root(), kCacheFolder);
  // Lets media start without a click, which an unattended screen never gets.
  settings.engineSwitches = {{"autoplay-policy", "no-user-gesture-required"}};
  // Registered before any page is loaded, so that a page's first script can already call js_to_as.
  Global_webview->setHostFunction("js_to_as", [this](const HostCall& call) { jsToAsCallback(call); });
  const auto& upkeep = app_.upkeep;
  Global_webview->init({0, 0, upkeep.get_screen_width(), upkeep.get_screen_height()}, settings, 1,
                       Global_webview_backgroundColor);
  Global_webview->setLoadFailureListener([this](const LoadFailure& failure) { webview_url_failed_to_load(failure); });
  if (shell.isDebug)
    app_.platform.timers.delayedCall(kDeveloperToolsAfterSeconds, [this] {
      // The view may have been disposed of during the two seconds.
      if (Global_webview_ativado) Global_webview->showDeveloperTools();
    });
  if (!url.empty()) Global_webview->loadUrl(url);
  Global_webview->setVisible(show);
  Global_webview_ativado_pelomenos_uma_vez = true;
  criarEmptyHTMLFile();
}

// The first call fixes the colour, with 0 taken as opaque black, so the stored value is not 0
// afterwards. A later call with 0 or the same colour changes nothing; a different one asks for a
// restart, and further calls are ignored while that is pending.
void Web::_re_set_webview_backgroundColor(unsigned colour) {
  auto& upkeep = app_.upkeep;
  if (upkeep.Global_restartAppInTransition) return;
  if (Global_webview_backgroundColor == 0) {
    Global_webview_backgroundColor = colour == 0 ? kOpaqueBlack : colour;
  } else if (colour != 0 && colour != Global_webview_backgroundColor) {
    upkeep._set_auto_reiniciar_in_transition(true);  // the colour is taken only when the view is set up
  }
}

// An empty address only changes the visibility, and an absent `show` leaves the visibility as it
// is. A refused address is neither loaded nor saved, but `show` is still obeyed.
void Web::carregar_webview(const std::string& url, std::optional<bool> show, bool save) {
  if (!Global_webview_ativado) ativar_webview();
  if (!Global_webview_ativado) return;
  if (!url.empty() && !isRemotePageAddress(url)) {
    // A local file shown full screen would also go out in the next screenshot.
    app_.shell.myTrace(kTraceError, "carregar_webview: only http and https addresses are loaded, refused:", url);
  } else if (!url.empty()) {
    // Has to run in the old page before the load, or its unload handler could hold up the change
    // of page.
    Global_webview->evaluate(kClearBeforeUnload);
    refusedMessages_.pageChanged();
    Global_webview->loadUrl(url);
    if (save) Global_webviewMainStage.url_saved["main"] = url;
  }
  if (show == true) mostrar_webview();
  if (show == false) ocultar_webview();
}

bool Web::carregar_local_webview(const std::string& path, std::optional<bool> show, bool save) {
  if (!Global_webview_ativado) ativar_webview();
  if (!Global_webview_ativado) return false;
  if (show == true) mostrar_webview();
  // Hiding comes before the load, since ocultar_webview loads a blank page that would otherwise
  // replace the file.
  if (show == false) ocultar_webview();
  if (path.empty()) return false;
  // The query is no part of the file name: "a.html?x=1" is looked up as "a.html", but loaded with
  // its query.
  const std::string file = path.substr(0, path.find('?'));
  const auto relative = localPageAccess().relativeOf(file);
  if (!relative || !app_.store.files.existeArquivo(*relative)) {
    // Loading it would fail without a word while the item ran for nothing.
    app_.shell.myTrace(kTraceError, "carregar_local_webview: the page does not exist:", file);
    return false;
  }
  Global_webview->evaluate(kClearBeforeUnload);
  refusedMessages_.pageChanged();
  Global_webview->loadLocalFile(path, localPageAccess());
  if (save) Global_webviewMainStage.url_saved["main"] = path;
  return true;
}

LocalReadAccess Web::localPageAccess() const {
  // Below "cache/" lie the package and the media it shows; the engine's own cache and the
  // sub-playlists are no business of a page.
  return {app_.store.files.root(), {"cache/"}, {"cache/web/", "cache/xmls/"}, {kEmptyPage}};
}

void Web::mostrar_webview() {
  if (!Global_webview_ativado) ativar_webview();
  if (!Global_webview_ativado || Global_webview->visible()) return;
  const auto& upkeep = app_.upkeep;
  // The size is read again at each show, as the screen may have been turned while the view was
  // hidden.
  Global_webview->setViewport({0, 0, upkeep.get_screen_width(), upkeep.get_screen_height()});
  Global_webview->setVisible(true);
  if (Global_webview_evaluateJavascript_onShown.empty()) return;
  // The pending script is emptied before it runs, so it serves one show only.
  evaluate(std::exchange(Global_webview_evaluateJavascript_onShown, ""));
}

// A view already hidden is left alone, so a page loaded ahead in it survives. A visible one gets a
// blank page first, which ends the old page and its media instead of letting them run on unseen.
void Web::ocultar_webview() {
  if (!viewReady() || !Global_webview->visible()) return;
  refusedMessages_.pageChanged();
  Global_webview->loadHtml("");
  Global_webview->setVisible(false);
}

void Web::updateOrientation_webview() {
  if (!viewReady()) return;
  const auto& upkeep = app_.upkeep;
  Global_webview->setViewport({0, 0, upkeep.get_screen_width(), upkeep.get_screen_height()});
}

// A script sent before the set-up is dropped, not kept for later.
void Web::evaluate(const std::string& script, bool traceResult) {
  if (!Global_webview || !Global_webview_ativado) return;
  if (!traceResult) {
    Global_webview->evaluate(script);
    return;
  }
  Global_webview->evaluate(script, [this](const ScriptResult& r) { onJsEvaluated(r); });
}

void Web::onJsEvaluated(const ScriptResult& r) {
  app_.shell.myTrace(kTraceInfo, "onJsEvaluated", "error:", r.error, "result:", r.result, "message:", r.message,
                     "success:", r.success);
}

bool Web::webview_esta_exibindo() const {
  return Global_webview && Global_webview_ativado && Global_webview->visible();
}

// Does nothing while the view is on screen: it has to be hidden first. Clearing
// Global_webview_ativado keeps evaluate and the others from touching the disposed view.
void Web::dispose_webview(bool) {
  if (Global_webview_disposed || !Global_webview_ativado || webview_esta_exibindo() || !Global_webview ||
      !Global_webview_ativado_pelomenos_uma_vez)
    return;
  Global_webview->dispose();
  Global_webview_ativado = false;
  Global_webview_disposed = true;
}

// Runs once for this object, so a later set-up keeps what the engine has cached since.
void Web::limparCacheWebview() {
  if (Global_webview_cache_cleared) return;
  Global_webview_cache_cleared = true;
  app_.store.files._apagarRecursivo(kCacheFolder, false);
}

// Creates the empty page that localPageAccess lists by name, unless it exists already.
void Web::criarEmptyHTMLFile() {
  auto& shell = app_.shell;
  auto& files = app_.store.files;
  if (shell.Global_appIraFechar || !shell.Global_temPermissoes || files.existeArquivo(kEmptyPage)) return;
  if (const auto path = files.resolve(kEmptyPage)) app_.platform.fs.writeAsync(*path, "");
}

ItemSlot* Web::slotAt(int slot) const { return app_.engine.slotAt(slot); }

// A missing slot or one whose tipo is still empty is no web item; itemKindOf is not asked about
// it.
bool Web::_checkIfIsWebview(int slot) const {
  const ItemSlot* s = slotAt(slot);
  return s && !s->tipo.empty() && isWebKind(itemKindOf(*s));
}

bool Web::_checkIfIsWebviewLocal(int slot) const {
  const ItemSlot* s = slotAt(slot);
  return s && !s->tipo.empty() && isLocalWebKind(itemKindOf(*s));
}

}  // namespace krw
