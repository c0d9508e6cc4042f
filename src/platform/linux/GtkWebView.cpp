#include "platform/linux/GtkWebView.h"

#include <gtkmm/overlay.h>
#include <webkit2/webkit2.h>

#include <cmath>
#include <iostream>
#include <map>

#include "platform/loop/EventLoop.h"
#include "platform/web/PageArguments.h"

namespace krw {
namespace {

// Local pages live at kerrowan-local://package/<path below the storage root>.
constexpr const char* kLocalScheme = "kerrowan-local";
constexpr const char* kLocalPrefix = "kerrowan-local://package/";

// Pages call js_to_as(...) like any function; the arguments cross as one JSON text. The function
// lives in the top frame only, and what it posts begins with the view's own token, held where no
// frame inside the page can read it: a message without it did not come from the page itself.
std::string hostFunctionScript(const std::string& name, const std::string& token) {
  return "(function () { var post = window.webkit.messageHandlers." + name +
         ".postMessage.bind(window.webkit.messageHandlers." + name +
         "), stringify = JSON.stringify, slice = Array.prototype.slice; window." + name + " = function () { post('" +
         token + "' + stringify(slice.call(arguments))); }; })();";
}
constexpr const char* kNoScrollBars = "::-webkit-scrollbar { display: none !important; }";

const char* mimeTypeOf(const std::string& path) {
  static const std::map<std::string, const char*> types = {
      {".html", "text/html"},   {".htm", "text/html"},         {".js", "text/javascript"}, {".mjs", "text/javascript"},
      {".css", "text/css"},     {".json", "application/json"}, {".png", "image/png"},      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},  {".gif", "image/gif"},         {".svg", "image/svg+xml"},  {".webp", "image/webp"},
      {".mp4", "video/mp4"},    {".webm", "video/webm"},       {".mp3", "audio/mpeg"},     {".woff", "font/woff"},
      {".woff2", "font/woff2"}, {".ttf", "font/ttf"},          {".txt", "text/plain"},     {".xml", "application/xml"}};
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos) return "application/octet-stream";
  std::string ext = path.substr(dot);
  for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const auto it = types.find(ext);
  return it == types.end() ? "application/octet-stream" : it->second;
}

std::string percentEncodePath(const std::string& path) {
  char* escaped = g_uri_escape_string(path.c_str(), "/", FALSE);
  std::string out = escaped ? escaped : "";
  g_free(escaped);
  return out;
}

}  // namespace

std::optional<int> webFailureCode(unsigned domain, int code) {
  if (domain == WEBKIT_NETWORK_ERROR && code == WEBKIT_NETWORK_ERROR_CANCELLED) return std::nullopt;
  if (domain == WEBKIT_POLICY_ERROR && code == WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)
    return std::nullopt;
  if (domain == G_RESOLVER_ERROR) return -106;
  if (domain == G_IO_ERROR &&
      (code == G_IO_ERROR_NETWORK_UNREACHABLE || code == G_IO_ERROR_HOST_UNREACHABLE ||
       code == G_IO_ERROR_CONNECTION_REFUSED || code == G_IO_ERROR_TIMED_OUT || code == G_IO_ERROR_HOST_NOT_FOUND))
    return -106;
  if (domain == G_TLS_ERROR) return -159;
  return -1;
}

struct GtkWebView::State : std::enable_shared_from_this<GtkWebView::State> {
  explicit State(EventLoop& l) : loop(l) {}

  EventLoop& loop;
  Gtk::Overlay* layers = nullptr;
  WebKitUserContentManager* content = nullptr;
  std::map<std::string, std::function<void(const HostCall&)>> hostFunctions;
  std::function<void(const LoadFailure&)> failureListener;
  WebKitWebContext* context = nullptr;
  WebKitWebView* view = nullptr;
  LocalReadAccess access;
  // Begins every message the page's own host function posts; made anew for each view.
  std::string token;
  // The load the player asked for and the engine has not committed yet: the address as the
  // player gave it (the path and query of a local page) and the URI the engine loads for it.
  std::string pendingAddress;
  std::string pendingUri;
  bool ownLoadPending = false;
  // The main frame's document on screen: the address its messages are reported from, and its
  // URI. Frames inside the page and changes within the document (a "#fragment") leave it as it is.
  std::string address;
  std::string uri;
  bool visible = false;
  Viewport viewport;
  guint hideSource = 0;  // takes a view the player hid off the screen
  bool disposed = false;

  // Runs on the core's loop, unless the view has gone by then.
  void post(std::function<void(State&)> task) {
    loop.post([weak = weak_from_this(), task = std::move(task)] {
      if (auto self = weak.lock(); self && !self->disposed) task(*self);
    });
  }

  void startLoad(const std::string& playerAddress, const std::string& engineUri) {
    pendingAddress = playerAddress;
    pendingUri = engineUri;
    ownLoadPending = true;
    webkit_web_view_load_uri(view, engineUri.c_str());
  }

  // A failure of the load the player asked for is reported under the address it gave; one of the
  // document on screen under that document's address.
  void reportFailure(const std::string& failingUri, int code, const std::string& text) {
    std::string url = failingUri == uri ? address : failingUri;
    if (ownLoadPending) {
      ownLoadPending = false;
      url = pendingAddress;
    }
    post([url, code, text](State& s) {
      if (s.failureListener) s.failureListener({url, code, text});
    });
  }

  // The main frame has a new document: the player's own load, or a page gone elsewhere by itself.
  void committed(const std::string& target) {
    if (ownLoadPending) {
      ownLoadPending = false;
      address = pendingAddress;
    } else {
      address = target;
    }
    uri = target;
  }

  // What a page posted, as the call the player hears.
  HostCall hostCall(const std::string& name, const std::string& text) const {
    HostCall call{{}, name, "", address};
    std::string why;
    if (!text.starts_with(token)) {
      call.refusal = "not posted by the page's own host function (a frame inside the page?)";
    } else if (auto arguments = decodePageArguments(text.substr(token.size()), &why)) {
      call.arguments = std::move(*arguments);
    } else {
      call.refusal = why;
    }
    return call;
  }

  void serveLocal(WebKitURISchemeRequest* request);
};

void GtkWebView::State::serveLocal(WebKitURISchemeRequest* request) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  char* decoded = g_uri_unescape_string(path ? path : "", nullptr);
  std::string relative = decoded ? decoded : "";
  g_free(decoded);
  while (!relative.empty() && relative.front() == '/') relative.erase(0, 1);
  const auto file = access.resolve(relative);
  if (!file) {
    GError* error =
        g_error_new(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "not open to local pages: %s", relative.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  GFile* gfile = g_file_new_for_path(file->c_str());
  GError* error = nullptr;
  GFileInputStream* stream = g_file_read(gfile, nullptr, &error);
  g_object_unref(gfile);
  if (!stream) {
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  std::error_code ec;
  const auto size = std::filesystem::file_size(*file, ec);
  webkit_uri_scheme_request_finish(request, G_INPUT_STREAM(stream), ec ? -1 : static_cast<gint64>(size),
                                   mimeTypeOf(file->string()));
  g_object_unref(stream);
}

namespace {

GtkWebView::State* stateOf(gpointer data) { return static_cast<GtkWebView::State*>(data); }

void onScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  G_GNUC_END_IGNORE_DEPRECATIONS
  char* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
  auto* s = stateOf(data);
  HostCall call = s->hostCall("js_to_as", text ? text : "");
  g_free(text);
  s->post([call = std::move(call)](GtkWebView::State& st) {
    auto it = st.hostFunctions.find(call.functionName);
    if (it != st.hostFunctions.end() && it->second) it->second(call);
  });
}

gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* failingUri, GError* error, gpointer data) {
  const auto code = webFailureCode(error->domain, error->code);
  if (code) stateOf(data)->reportFailure(failingUri ? failingUri : "", *code, error->message);
  return TRUE;  // no error page of the engine's own
}

gboolean onTlsFailed(WebKitWebView*, gchar* failingUri, GTlsCertificate*, GTlsCertificateFlags, gpointer data) {
  stateOf(data)->reportFailure(failingUri ? failingUri : "", -159, "TLS certificate not accepted");
  return TRUE;
}

// Only the main frame's loads come here; a page's frames and its changes within the document do not.
void onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  WebKitWebResource* main = webkit_web_view_get_main_resource(view);
  WebKitURIResponse* response = main ? webkit_web_resource_get_response(main) : nullptr;
  const guint status = response ? webkit_uri_response_get_status_code(response) : 0;
  const char* uri = webkit_web_view_get_uri(view);
  const std::string target = uri ? uri : "";
  auto* s = stateOf(data);
  const bool refusedPort = s->ownLoadPending && target == "about:blank" && s->pendingUri.starts_with("http");
  if (refusedPort) {
    // The engine refuses some ports (1, 25, ...) without a load failure: it shows a blank page
    // in place of the address. Nothing of the page was reached, as with a refused connection.
    s->reportFailure(target, -106, "the web engine does not connect to this address's port");
    return;
  }
  s->committed(target);
  if (status >= 400 && target.starts_with("http"))
    s->reportFailure(target, 500, "HTTP status " + std::to_string(status));
}

// No page opens windows, and no frame goes to a file of the machine.
gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  if (!uri || g_ascii_strncasecmp(uri, "file:", 5) != 0) return FALSE;
  std::cerr << "web view: a page may not go to a local file: " << uri << "\n";
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }
gboolean onContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) { return TRUE; }
void onDownload(WebKitWebContext*, WebKitDownload* download, gpointer) { webkit_download_cancel(download); }

void onLocalRequest(WebKitURISchemeRequest* request, gpointer data) { stateOf(data)->serveLocal(request); }

GdkRGBA rgbaOf(uint32_t argb) {
  return {((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
          ((argb >> 24) & 0xFF) / 255.0};
}

}  // namespace

GtkWebView::GtkWebView(EventLoop& loop) : state_(std::make_shared<State>(loop)) {}

void GtkWebView::setLayers(Gtk::Overlay& layers) { state_->layers = &layers; }

GtkWebView::~GtkWebView() { dispose(); }

void GtkWebView::setHostFunction(const std::string& name, std::function<void(const HostCall&)> callback) {
  if (!state_->disposed) state_->hostFunctions[name] = std::move(callback);
}

void GtkWebView::init(const Viewport& viewport, const WebViewSettings& settings, double scaleFactor,
                      uint32_t backgroundArgb) {
  State& s = *state_;
  if (s.disposed || s.view || !s.layers) return;
  char* token = g_uuid_string_random();
  s.token = std::string(token) + ":";
  g_free(token);
  const std::string cache = settings.engineCacheFolder;
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-cache-directory", (cache + "/cache").c_str(), "base-data-directory", (cache + "/data").c_str(), nullptr);
  s.context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  webkit_web_context_set_cache_model(
      s.context, settings.pageCacheEnabled ? WEBKIT_CACHE_MODEL_WEB_BROWSER : WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_register_uri_scheme(s.context, kLocalScheme, onLocalRequest, &s, nullptr);
  if (!settings.downloadsEnabled) g_signal_connect(s.context, "download-started", G_CALLBACK(onDownload), nullptr);

  WebKitSettings* ws = webkit_settings_new();
  webkit_settings_set_enable_page_cache(ws, settings.pageCacheEnabled);
  webkit_settings_set_javascript_can_open_windows_automatically(ws, settings.scriptsMayOpenWindows);
  webkit_settings_set_media_playback_requires_user_gesture(ws, settings.mediaPlaybackRequiresUserGesture);
  webkit_settings_set_allow_file_access_from_file_urls(ws, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(ws, FALSE);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  for (const auto& [name, callback] : s.hostFunctions) {
    g_signal_connect(content, ("script-message-received::" + name).c_str(), G_CALLBACK(onScriptMessage), &s);
    webkit_user_content_manager_register_script_message_handler(content, name.c_str());
    WebKitUserScript* script =
        webkit_user_script_new(hostFunctionScript(name, s.token).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }
  if (!settings.scrollBarsVisible) {
    WebKitUserStyleSheet* sheet = webkit_user_style_sheet_new(kNoScrollBars, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                              WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
    webkit_user_content_manager_add_style_sheet(content, sheet);
    webkit_user_style_sheet_unref(sheet);
  }
  // Media may start by itself: the engine's own form of the autoplay switch.
  const auto autoplay = settings.engineSwitches.find("autoplay-policy");
  const bool autoplayAllowed =
      autoplay != settings.engineSwitches.end() && autoplay->second == "no-user-gesture-required";
  WebKitWebsitePolicies* policies = webkit_website_policies_new_with_policies(
      "autoplay", autoplayAllowed ? WEBKIT_AUTOPLAY_ALLOW : WEBKIT_AUTOPLAY_ALLOW_WITHOUT_SOUND, nullptr);
  s.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", s.context, "settings", ws,
                                        "user-content-manager", content, "website-policies", policies, nullptr));
  g_object_unref(policies);
  s.content = content;  // the view holds it
  g_object_unref(ws);
  g_object_ref_sink(s.view);
  webkit_web_view_set_zoom_level(s.view, scaleFactor > 0 ? scaleFactor : 1);
  const GdkRGBA background = rgbaOf(backgroundArgb);
  webkit_web_view_set_background_color(s.view, &background);
  g_signal_connect(s.view, "load-failed", G_CALLBACK(onLoadFailed), &s);
  g_signal_connect(s.view, "load-failed-with-tls-errors", G_CALLBACK(onTlsFailed), &s);
  g_signal_connect(s.view, "load-changed", G_CALLBACK(onLoadChanged), &s);
  g_signal_connect(s.view, "decide-policy", G_CALLBACK(onDecidePolicy), nullptr);
  g_signal_connect(s.view, "create", G_CALLBACK(onCreate), nullptr);
  if (!settings.contextMenuEnabled) g_signal_connect(s.view, "context-menu", G_CALLBACK(onContextMenu), nullptr);
  gtk_overlay_add_overlay(s.layers->gobj(), GTK_WIDGET(s.view));
  setViewport(viewport);
  gtk_widget_set_visible(GTK_WIDGET(s.view), s.visible);
}

bool GtkWebView::initialised() const { return state_->view && !state_->disposed; }

void GtkWebView::setLoadFailureListener(std::function<void(const LoadFailure&)> listener) {
  if (!state_->disposed) state_->failureListener = std::move(listener);
}

void GtkWebView::loadUrl(const std::string& url) {
  if (initialised()) state_->startLoad(url, url);
}

void GtkWebView::loadLocalFile(const std::string& pathWithQuery, const LocalReadAccess& access) {
  if (!initialised()) return;
  const size_t q = pathWithQuery.find('?');
  const auto relative = access.relativeOf(pathWithQuery.substr(0, q));
  if (!relative) {
    std::cerr << "web view: a local page outside the storage root is not loaded: " << pathWithQuery << "\n";
    return;
  }
  state_->access = access;
  const std::string query = q == std::string::npos ? "" : pathWithQuery.substr(q);
  state_->startLoad(pathWithQuery, kLocalPrefix + percentEncodePath(*relative) + query);
}

void GtkWebView::loadHtml(const std::string& html) {
  if (!initialised()) return;
  State& s = *state_;
  s.pendingAddress.clear();
  s.pendingUri = "about:blank";
  s.ownLoadPending = true;
  webkit_web_view_load_html(s.view, html.c_str(), "about:blank");
}

namespace {

struct Evaluation {
  std::weak_ptr<GtkWebView::State> state;
  std::function<void(const ScriptResult&)> onResult;
};

void evaluated(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Evaluation> evaluation(static_cast<Evaluation*>(data));
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
  ScriptResult r;
  if (error) {
    r.error = true;
    r.success = false;
    r.message = error->message;
    g_error_free(error);
  } else if (value) {
    if (!jsc_value_is_undefined(value)) {
      char* text = jsc_value_to_string(value);
      r.result = text ? text : "";
      g_free(text);
    }
    g_object_unref(value);
  }
  auto state = evaluation->state.lock();
  if (!state || !evaluation->onResult) return;
  state->post([r, onResult = std::move(evaluation->onResult)](GtkWebView::State&) { onResult(r); });
}

void snapshotTaken(GObject* source, GAsyncResult* result, gpointer data) {
  using Done = std::function<void(const std::optional<ArgbImage>&)>;
  std::unique_ptr<std::pair<std::weak_ptr<GtkWebView::State>, Done>> pending(
      static_cast<std::pair<std::weak_ptr<GtkWebView::State>, Done>*>(data));
  cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
  std::optional<ArgbImage> image;
  if (surface) {
    cairo_surface_t* flat = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(surface),
                                                       cairo_image_surface_get_height(surface));
    cairo_t* cr = cairo_create(flat);
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(flat);
    ArgbImage out{cairo_image_surface_get_width(flat), cairo_image_surface_get_height(flat), {}};
    const int stride = cairo_image_surface_get_stride(flat);
    const unsigned char* data8 = cairo_image_surface_get_data(flat);
    out.pixels.reserve(static_cast<size_t>(out.width) * static_cast<size_t>(out.height));
    for (int y = 0; y < out.height; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(data8 + static_cast<ptrdiff_t>(y) * stride);
      out.pixels.insert(out.pixels.end(), row, row + out.width);
    }
    cairo_surface_destroy(flat);
    cairo_surface_destroy(surface);
    image = std::move(out);
  }
  auto state = pending->first.lock();
  if (!state) return;
  state->post([image = std::move(image), done = std::move(pending->second)](GtkWebView::State&) { done(image); });
}

}  // namespace

void GtkWebView::evaluate(const std::string& script, std::function<void(const ScriptResult&)> onResult) {
  if (!initialised()) return;
  auto* evaluation = new Evaluation{state_, std::move(onResult)};
  webkit_web_view_evaluate_javascript(state_->view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, evaluated, evaluation);
}

std::string GtkWebView::pageAddress() const { return initialised() ? state_->address : ""; }

namespace {

// How long a view the player hid is still drawn, out of sight, before it is taken off the screen.
constexpr guint kDrawnAfterHidingMs = 1000;
// Where a view drawn out of sight stands: past the right edge of any screen (margins are 16 bits).
constexpr int kOutOfSightX = 30000;

// At its viewport, or out of sight to the right of the window.
void place(GtkWebView::State& s, bool inSight) {
  GtkWidget* w = GTK_WIDGET(s.view);
  gtk_widget_set_halign(w, GTK_ALIGN_START);
  gtk_widget_set_valign(w, GTK_ALIGN_START);
  gtk_widget_set_margin_start(w, inSight ? s.viewport.x : kOutOfSightX);
  gtk_widget_set_margin_top(w, s.viewport.y);
  gtk_widget_set_size_request(w, s.viewport.width, s.viewport.height);
}

gboolean takeOffScreen(gpointer data) {
  auto* s = stateOf(data);
  s->hideSource = 0;
  gtk_widget_hide(GTK_WIDGET(s->view));
  place(*s, true);
  return G_SOURCE_REMOVE;
}

void stopTakingOff(GtkWebView::State& s) {
  if (s.hideSource) g_source_remove(s.hideSource);
  s.hideSource = 0;
}

}  // namespace

// A view taken off the screen keeps the last picture it drew and shows it again when it comes
// back, until its page draws anew. So a hidden view is first only moved out of the window, and
// stays on the screen for a moment: the page it was given last (the blank that replaces the page
// hidden) is drawn, and is what the view comes back with, never the page before. Moved rather
// than made transparent: a transparent view is drawn through full-screen buffers of the window's
// own, which stay allocated long after.
void GtkWebView::setVisible(bool visible) {
  if (!initialised()) return;
  State& s = *state_;
  s.visible = visible;
  GtkWidget* widget = GTK_WIDGET(s.view);
  stopTakingOff(s);
  if (visible || gtk_widget_get_visible(widget)) place(s, visible);
  if (visible) {
    gtk_widget_show(widget);
  } else if (gtk_widget_get_visible(widget)) {
    s.hideSource = g_timeout_add(kDrawnAfterHidingMs, takeOffScreen, &s);
  }
}

bool GtkWebView::visible() const { return initialised() && state_->visible; }

void GtkWebView::setViewport(const Viewport& viewport) {
  if (!initialised()) return;
  state_->viewport = viewport;
  place(*state_, state_->visible || !state_->hideSource);
}

void GtkWebView::capture(std::function<void(const std::optional<ArgbImage>&)> done) {
  if (!done) return;
  if (!initialised()) {
    state_->loop.post([done = std::move(done)] { done(std::nullopt); });
    return;
  }
  using Done = std::function<void(const std::optional<ArgbImage>&)>;
  auto* pending = new std::pair<std::weak_ptr<State>, Done>(state_, std::move(done));
  webkit_web_view_get_snapshot(state_->view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
                               snapshotTaken, pending);
}

void GtkWebView::showDeveloperTools() {
  if (!initialised()) return;
  webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(state_->view), TRUE);
  webkit_web_inspector_show(webkit_web_view_get_inspector(state_->view));
}

void GtkWebView::dispose() {
  State& s = *state_;
  if (s.disposed) return;
  s.disposed = true;
  s.visible = false;
  stopTakingOff(s);
  s.hostFunctions.clear();
  s.failureListener = nullptr;
  if (s.content) {
    g_signal_handlers_disconnect_by_data(s.content, &s);
    g_object_unref(s.content);
    s.content = nullptr;
  }
  if (s.view) {
    g_signal_handlers_disconnect_by_data(s.view, &s);
    gtk_widget_destroy(GTK_WIDGET(s.view));
    g_object_unref(s.view);
    s.view = nullptr;
  }
  if (s.context) {
    g_object_unref(s.context);
    s.context = nullptr;
  }
}

bool GtkWebView::disposed() const { return state_->disposed; }

}  // namespace krw
