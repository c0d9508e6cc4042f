#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/loop/Timers.h"
#include "platform/web/LocalReadAccess.h"
#include "web/RefusedPageMessages.h"

namespace krw {

class EntertainmentItem;
class GifPageItem;
class PlayerApp;
class VideoPageItem;
class WebPageItem;
class WebView;
struct HostCall;
struct ItemSlot;
struct LoadFailure;
struct ScriptResult;

// The page queued for and last loaded into the web view, by purpose.
struct WebViewMainStage {
  bool pronto = false;
  std::map<std::string, std::string> url_saved;
};

// Subsystem 6, the web view and web items: the one web view, its capability flags and state, the
// host that drives it and the bridge that hears its pages.
class Web {
 public:
  explicit Web(PlayerApp& app);
  ~Web();
  Web(const Web&) = delete;
  Web& operator=(const Web&) = delete;

  // ---- the shared web view, taken at start-up
  WebView* Global_webview = nullptr;
  bool Global_podeIniciarWebview = false;

  // ---- capability flags
  bool Global_canUse_Webview = false;
  bool Global_canUse_VideoInWebview = false;

  // ---- settings
  bool Global_usarVideoInWebview = false;
  std::string Global_TVLang = "pt_BR";
  unsigned Global_webview_backgroundColor = 0;

  // ---- state
  bool Global_webview_ativado = false;
  bool Global_webview_disposed = false;
  bool Global_webview_ativado_pelomenos_uma_vez = false;
  bool Global_webview_carregou_conteudo_pelomenos_uma_vez = false;
  bool Global_JS_to_AS_Calledback = false;
  std::string Global_webview_evaluateJavascript_onShown;
  WebViewMainStage Global_webviewMainStage;

  // ---- timer handles
  const Delay& pageReadyWatch() const {
    return Global_webviewentretenimento_init_wait_js_binding_interval_aguardar_htmlpronto;
  }

  // ---- the web view host
  void ativar_webview(const std::string& url = "", bool show = false);
  // show: true shows, false hides, none leaves the view as it is.
  void carregar_webview(const std::string& url = "", std::optional<bool> show = std::nullopt, bool save = true);
  // path: a page file below the storage root, with an optional query. A file that does not exist
  // is not loaded: false, with an error in the trace.
  bool carregar_local_webview(const std::string& path = "", std::optional<bool> show = std::nullopt, bool save = true);
  void mostrar_webview();
  void ocultar_webview();
  void updateOrientation_webview();
  void onJsEvaluated(const ScriptResult& result);
  bool webview_esta_exibindo() const;
  bool webview_esta_ativo() const { return Global_webview_ativado; }
  // Whether a record built now plays its video or GIF in the web view.
  bool useVideoInWebview() const;
  bool useGifInWebview() const;
  void dispose_webview(bool unused = false);
  void limparCacheWebview();
  void criarEmptyHTMLFile();
  bool _checkIfIsWebview(int slot) const;
  bool _checkIfIsWebviewLocal(int slot) const;
  // A script run in the page on screen, its result traced; nothing while the view is not active.
  void evaluate(const std::string& script, bool traceResult = true);
  // What local pages may read: the entertainment package, the media cache and the empty page.
  LocalReadAccess localPageAccess() const;

  // ---- the background colour the main playlist sets
  void _re_set_webview_backgroundColor(unsigned colour);

  // ---- the page bridge
  void jsToAsCallback(const HostCall& call);
  void webview_url_failed_to_load(const LoadFailure& failure);
  void playWebviewVideo(int slot = 0, bool repeat = false);
  void stopWebviewVideo();
  // The page of a slot of a local web kind loaded and shown again, its data object to be sent
  // anew: an entertainment page by its address as it stands now, another by the one it loaded.
  void reloadSlotPage(int slot);
  // The slot's data object reaches its page once: now when the view shows (or evenHidden), else
  // when it next shows.
  void _entretenimento_evaluate_init_js(int slot, int idleAfterSeconds = 1, bool evenHidden = false);

  // ---- the page-ready watcher: one at a time, for the item that is starting
  void _webviewentretenimento_init_wait_js_binding(int slot, int seconds = 2, bool force = true);
  void clear_webviewentretenimento_init_wait_js_binding();

 private:
  bool viewReady() const;
  ItemSlot* slotAt(int slot) const;
  // Does a message of that kind from that page belong to the slot?
  bool messageDrivesSlot(const std::string& kind, const std::string& pageAddress, const ItemSlot& slot) const;
  void webVideoMessage(int slot, const std::string& event, double seconds, const std::string& live);
  void localPageMessage(int slot, const std::string& event);
  void endItemNow(ItemSlot& slot, bool almostOverToo);
  void armLiveCheck(int slot);
  void armEndAfterPlaylistChange(int slot);

  // Only the subsystem's own code reads and writes these.
  bool Global_useGifInWebview = true;
  bool Global_canUse_GifInWebview = true;
  bool Global_webview_cache_cleared = false;
  Delay Global_webviewentretenimento_init_wait_js_binding_interval_aguardar_htmlpronto;

  PlayerApp& app_;
  RefusedPageMessages refusedMessages_;
  std::unique_ptr<WebPageItem> webPage_;
  std::unique_ptr<EntertainmentItem> entertainment_;
  std::unique_ptr<VideoPageItem> videoPage_;
  std::unique_ptr<GifPageItem> gifPage_;
};

}  // namespace krw
