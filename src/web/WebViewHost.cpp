#include "platform/fs/FileSystem.h"
#include "platform/web/WebView.h"
#include "shell/PlayerApp.h"

namespace krw {

namespace {
constexpr const char* kCacheFolder = "cache/web";
constexpr const char* kEmptyPage = "empty.html";
constexpr const char* kClearBeforeUnload = "window.onbeforeunload = null";
}  // namespace

void Web::ativar_webview(const std::string& url, bool show) {
  auto& shell = app_.shell;
  if (Global_webview_ativado || !Global_podeIniciarWebview || !Global_canUse_Webview || !Global_webview) return;
  if (shell.Global_appIraFechar) {
    shell.myTrace(kTraceInfo, "Global_appIraFechar - Nao ativa mais o webview!");
    return;
  }
  limparCacheWebview();
  Global_webview_ativado = true;
  WebViewSettings settings;
  settings.engineCacheFolder = (app_.store.files.root() / kCacheFolder).string();
  settings.engineSwitches = {{"autoplay-policy", "no-user-gesture-required"}};
  // Messages from pages and load failures belong to the page bridge; until it stands they are traced.
  Global_webview->setHostFunction("js_to_as", [&shell](const HostCall& call) {
    shell.myTrace(kTraceInfo, "js_to_as", call.arguments.size(), "arguments");
  });
  const auto& upkeep = app_.upkeep;
  Global_webview->init({0, 0, upkeep.get_screen_width(), upkeep.get_screen_height()}, settings, 1,
                       Global_webview_backgroundColor);
  Global_webview->setLoadFailureListener([&shell](const LoadFailure& failure) {
    shell.myTrace(kTraceError, "webview_url_failed_to_load", failure.url, failure.errorCode, failure.errorText);
  });
  if (shell.isDebug) app_.platform.timers.delayedCall(2, [this] { Global_webview->showDeveloperTools(); });
  if (!url.empty()) Global_webview->loadUrl(url);
  Global_webview->setVisible(show);
  Global_webview_ativado_pelomenos_uma_vez = true;
  criarEmptyHTMLFile();
}

void Web::carregar_local_webview(const std::string& path, std::optional<bool> show, bool save) {
  if (!Global_webview_ativado) ativar_webview();
  if (!Global_webview_ativado) return;
  if (show == true) mostrar_webview();
  if (show == false) ocultar_webview();
  if (path.empty()) return;
  Global_webview->evaluate(kClearBeforeUnload);
  Global_webview->loadLocalFile(path, app_.store.files.root().string());
  if (save) Global_webviewMainStage.url_saved["main"] = path;
}

void Web::mostrar_webview() {
  if (!Global_webview_ativado) ativar_webview();
  if (!Global_webview_ativado || Global_webview->visible()) return;
  const auto& upkeep = app_.upkeep;
  Global_webview->setViewport({0, 0, upkeep.get_screen_width(), upkeep.get_screen_height()});
  Global_webview->setVisible(true);
  if (Global_webview_evaluateJavascript_onShown.empty()) return;
  Global_webview->evaluate(std::exchange(Global_webview_evaluateJavascript_onShown, ""), [this](const ScriptResult& r) {
    app_.shell.myTrace(kTraceInfo, "onJsEvaluated", r.error, r.result, r.message, r.success);
  });
}

void Web::ocultar_webview() {
  if (!Global_webview || !Global_webview_ativado || !Global_webview_ativado_pelomenos_uma_vez) return;
  if (!Global_webview->visible()) return;
  Global_webview->loadHtml("");
  Global_webview->setVisible(false);
}

bool Web::webview_esta_exibindo() const { return Global_webview && Global_webview_ativado && Global_webview->visible(); }

void Web::limparCacheWebview() {
  if (Global_webview_cache_cleared) return;
  Global_webview_cache_cleared = true;
  app_.store.files._apagarRecursivo(kCacheFolder, false);
}

void Web::criarEmptyHTMLFile() {
  auto& shell = app_.shell;
  auto& files = app_.store.files;
  if (shell.Global_appIraFechar || !shell.Global_temPermissoes || files.existeArquivo(kEmptyPage)) return;
  if (const auto path = files.resolve(kEmptyPage)) app_.platform.fs.writeAsync(path->string(), "");
}

}  // namespace krw
