#pragma once
#include <map>
#include <optional>
#include <string>

#include "platform/loop/Timers.h"

namespace krw {

class PlayerApp;
class WebView;

// The page queued for and last loaded into the web view, by purpose.
struct WebViewMainStage {
  bool pronto = false;
  std::map<std::string, std::string> url_in_queue;
  std::map<std::string, std::string> url_saved;
};

// Subsystem 6, the web view and web items: the one web view, its capability flags and state.
class Web {
 public:
  explicit Web(PlayerApp& app) : app_(app) {}
  Web(const Web&) = delete;
  Web& operator=(const Web&) = delete;

  // ---- the shared web view, taken at start-up
  WebView* Global_webview = nullptr;
  bool Global_podeIniciarWebview = false;

  // ---- capability flags
  bool Global_canUse_Webview = false;
  bool Global_canUse_VideoInWebview = false;
  bool Global_canUse_VideoInWebview_Android4 = false;
  bool Global_useGifInWebview = true;
  bool Global_canUse_GifInWebview = true;

  // ---- settings
  bool Global_usarVideoInWebview = false;
  std::string Global_TVLang = "pt_BR";
  unsigned Global_webview_backgroundColor = 0;

  // ---- state
  bool Global_webview_ativado = false;
  bool Global_webview_disposed = false;
  bool Global_webview_ativado_pelomenos_uma_vez = false;
  bool Global_webview_carregou_conteudo_pelomenos_uma_vez = false;
  bool Global_webview_cache_cleared = false;
  bool Global_JS_to_AS_Calledback = false;
  std::string Global_webview_evaluateJavascript_onShown;
  int Global_webviewentretenimento_init_wait_js_binding_falhas = 0;
  WebViewMainStage Global_webviewMainStage;

  // ---- timer handles
  Delay Global_webviewentretenimento_init_wait_js_binding_interval_aguardar_htmlpronto;

  void updateOrientation_webview();

  // ---- the web view host
  void ativar_webview(const std::string& url = "", bool show = false);
  // show: true shows, false hides, none leaves the view as it is.
  void carregar_local_webview(const std::string& path = "", std::optional<bool> show = std::nullopt, bool save = true);
  void mostrar_webview();
  void ocultar_webview();
  bool webview_esta_exibindo() const;
  void limparCacheWebview();
  void criarEmptyHTMLFile();
  void dispose_webview();

  // ---- the background colour the main playlist sets
  void _re_set_webview_backgroundColor(unsigned colour);

 private:
  PlayerApp& app_;
};

}  // namespace krw
