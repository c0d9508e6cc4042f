#include "platform/linux/GtkBackend.h"

#include <gdkmm/monitor.h>
#include <glib-unix.h>
#include <gtkmm/application.h>
#include <malloc.h>

#include <csignal>
#include <iostream>

#include "platform/display/ScreenPainter.h"
#include "platform/linux/GlibLoopDriver.h"
#include "platform/linux/SessionLock.h"
#include "platform/linux/StageWindow.h"

namespace krw {

namespace {

// Registered only to ask the session not to go idle; the run is our own GLib loop.
Glib::RefPtr<Gtk::Application> makeApplication(const std::string& id) {
  auto app = Gtk::Application::create(Gio::Application::id_is_valid(id) ? id : "", Gio::APPLICATION_NON_UNIQUE);
  try {
    app->register_application();
  } catch (const Glib::Error& e) {
    std::cerr << "gtk: no session registration, so no keep-awake: " << e.what() << "\n";
  }
  return app;
}

Glib::RefPtr<Gdk::Monitor> screenMonitor() {
  auto display = Gdk::Display::get_default();
  if (!display) return {};
  if (auto primary = display->get_primary_monitor()) return primary;
  return display->get_n_monitors() > 0 ? display->get_monitor(0) : Glib::RefPtr<Gdk::Monitor>();
}

// How long the screen stands still after a change before the heap is trimmed.
constexpr guint kStillBeforeTrimS = 1;

}  // namespace

struct GtkBackend::Ui {
  Ui(GtkBackend& backend, const std::string& appId);
  ~Ui();
  void applyMonitor();
  void updateInhibit();
  bool reportFocus(bool focused);
  bool reportWindowState(const GdkEventWindowState* event);
  static void handleEvent(GdkEvent* event, gpointer ui);
  void reportLock(bool locked);
  void afterRound();
  static gboolean trimWhenStill(gpointer ui);

  GtkBackend& b;
  Glib::RefPtr<Gtk::Application> app;
  StageWindow window;
  GlibLoopDriver driver;
  GMainLoop* mainLoop;
  SessionLock sessionLock;
  guint stopSignals[2];
  Signal<>::Id modesListener;
  sigc::connection monitorsChanged;
  guint inhibitCookie = 0;
  bool inhibitRefused = false;
  bool focused = false;
  guint trimSource = 0;
  uint64_t trimmedRevision = 0;  // the stage as it stood at the last trim
  uint64_t seenRevision = 0;     // the stage as the trim timer saw it last
};

GtkBackend::Ui::Ui(GtkBackend& backend, const std::string& appId)
    : b(backend),
      app(makeApplication(appId)),
      window(b.stage),
      driver(b.loop, b.http),
      mainLoop(g_main_loop_new(nullptr, FALSE)),
      sessionLock([this](bool locked) { reportLock(locked); }) {
  auto stop = [](gpointer self) {
    static_cast<GtkBackend*>(self)->quit(0);
    return gboolean(G_SOURCE_CONTINUE);
  };
  stopSignals[0] = g_unix_signal_add(SIGTERM, stop, &b);
  stopSignals[1] = g_unix_signal_add(SIGINT, stop, &b);
  driver.setRoundHook([this] { afterRound(); });
  modesListener = b.stage.modesChanged.connect([this] { updateInhibit(); });
  monitorsChanged = Gdk::Screen::get_default()->signal_monitors_changed().connect([this] { applyMonitor(); });
  window.signal_focus_in_event().connect([this](GdkEventFocus*) { return reportFocus(true); });
  window.signal_focus_out_event().connect([this](GdkEventFocus*) { return reportFocus(false); });
  window.signal_window_state_event().connect([this](GdkEventWindowState* e) { return reportWindowState(e); });
  gdk_event_handler_set(&Ui::handleEvent, this, nullptr);
  app->add_window(window);
  applyMonitor();
  window.show_all();
}

GtkBackend::Ui::~Ui() {
  gdk_event_handler_set([](GdkEvent* event, gpointer) { gtk_main_do_event(event); }, nullptr, nullptr);
  if (inhibitCookie) app->uninhibit(inhibitCookie);
  app->remove_window(window);
  monitorsChanged.disconnect();
  b.stage.modesChanged.disconnect(modesListener);
  for (guint id : stopSignals) g_source_remove(id);
  if (trimSource) g_source_remove(trimSource);
  g_main_loop_unref(mainLoop);
}

// What the player frees (a picture's decoding, the item before, a page's load) stays in glibc's
// heap, spread between pages still in use, until a trim gives the free pages back. The trim waits
// until the screen has stood still after a change: a fade or an animation changes it at every
// frame and pays nothing, and a still picture costs one trim.
void GtkBackend::Ui::afterRound() {
  window.refresh();
  if (trimSource || b.stage.revision() == trimmedRevision) return;
  seenRevision = b.stage.revision();
  trimSource = g_timeout_add_seconds(kStillBeforeTrimS, &Ui::trimWhenStill, this);
}

gboolean GtkBackend::Ui::trimWhenStill(gpointer self) {
  auto* ui = static_cast<Ui*>(self);
  const uint64_t revision = ui->b.stage.revision();
  if (revision != ui->seenRevision) {
    ui->seenRevision = revision;
    return G_SOURCE_CONTINUE;
  }
  malloc_trim(0);
  ui->trimmedRevision = revision;
  ui->trimSource = 0;
  return G_SOURCE_REMOVE;
}

// The stage counts the screen's own pixels; the window draws them one to one at any scale.
void GtkBackend::Ui::applyMonitor() {
  auto monitor = screenMonitor();
  if (!monitor) return;
  Gdk::Rectangle area;
  monitor->get_geometry(area);
  const int scale = monitor->get_scale_factor();
  DisplayMetrics metrics;
  metrics.widthPx = area.get_width() * scale;
  metrics.heightPx = area.get_height() * scale;
  metrics.density = scale;
  if (monitor->get_width_mm() > 0) metrics.dpiX = metrics.widthPx * 25.4 / monitor->get_width_mm();
  if (monitor->get_height_mm() > 0) metrics.dpiY = metrics.heightPx * 25.4 / monitor->get_height_mm();
  b.device.app().setDisplayMetrics(metrics);
  window.cover(area);
  b.stage.resize(metrics.widthPx, metrics.heightPx);
}

void GtkBackend::Ui::updateInhibit() {
  const bool wanted = b.appKeepAwake_ || b.stage.idleMode() == Stage::IdleMode::KeepAwake;
  if (wanted && !inhibitCookie) {
    inhibitCookie = app->inhibit(window, Gtk::APPLICATION_INHIBIT_IDLE, "Showing the playlist");
    if (!inhibitCookie && !inhibitRefused) std::cerr << "gtk: the session does not let the screen stay awake\n";
    inhibitRefused = !inhibitCookie;
  } else if (!wanted && inhibitCookie) {
    app->uninhibit(inhibitCookie);
    inhibitCookie = 0;
  }
}

bool GtkBackend::Ui::reportFocus(bool nowFocused) {
  if (nowFocused != focused) {
    focused = nowFocused;
    b.device.app().postState({focused ? AppStateType::Activate : AppStateType::Deactivate, AppStateCode::None});
  }
  return false;
}

bool GtkBackend::Ui::reportWindowState(const GdkEventWindowState* event) {
  if (event->changed_mask & GDK_WINDOW_STATE_ICONIFIED) {
    const bool iconified = event->new_window_state & GDK_WINDOW_STATE_ICONIFIED;
    b.device.app().postState({iconified ? AppStateType::Background : AppStateType::Foreground, AppStateCode::None});
  }
  return false;
}

// Every input event of the process passes here before GTK hands it to a widget: the user's last
// input counts whatever it went to, the stage, the web view or the video above it.
void GtkBackend::Ui::handleEvent(GdkEvent* event, gpointer self) {
  switch (event->type) {
    case GDK_MOTION_NOTIFY:
    case GDK_BUTTON_PRESS:
    case GDK_KEY_PRESS:
    case GDK_SCROLL:
    case GDK_TOUCH_BEGIN:
    case GDK_TOUCH_UPDATE: {
      GtkBackend& b = static_cast<Ui*>(self)->b;
      b.stage.noteUserInput(b.clock.monoUs());
      break;
    }
    default: break;
  }
  gtk_main_do_event(event);
}

// As on a device: a lock sends the player to the background with the lock code; an unlock brings
// it to the foreground.
void GtkBackend::Ui::reportLock(bool locked) {
  b.device.app().postState(
      {locked ? AppStateType::Background : AppStateType::Foreground, locked ? AppStateCode::Lock : AppStateCode::None});
}

std::unique_ptr<GtkBackend> GtkBackend::create(const LinuxDeviceSetup& setup, const DeviceProfile& profile,
                                               std::string* error) {
  // The window is drawn with Cairo alone, yet opening the display would probe GL and keep the GL
  // driver loaded: about 50 MB resident with software GL. A GDK_GL set by the user still wins.
  g_setenv("GDK_GL", "disable", FALSE);
  if (!gtk_init_check(nullptr, nullptr)) {
    if (error) *error = "cannot open the display";
    return nullptr;
  }
  if (setup.silentSound)
    std::cerr << "sound: no sound server and no playback device here, so videos play without sound\n";
  return std::unique_ptr<GtkBackend>(new GtkBackend(setup, profile));
}

GtkBackend::GtkBackend(const LinuxDeviceSetup& setup, const DeviceProfile& profile)
    : BackendCore(clock, setup.storageBase, profile, Random::fromSystem()),
      http(loop),
      device(loop, profile, setup),
      pageView(loop),
      videoDecoder(loop, setup.audioSink),
      nativeMediaPlayer(loop, profile.nativeMediaPlayerSupported, setup.audioSink),
      platform_(platformWith(clock, http, device, setup.storageBase,
                             {pageView, videoDecoder, nativeMediaPlayer, templateHost})),
      ui_(std::make_unique<Ui>(*this, profile.applicationId)) {
  pageView.setLayers(ui_->window.layers());
  nativeMediaPlayer.attach(layers().gobj());
  device.restart().setExitHook([this](int status) { quit(status); });
  device.app().setKeepAwakeHook([this](bool on) { keepAwake(on); });
}

GtkBackend::~GtkBackend() {
  pageView.dispose();
  device.restart().setExitHook(nullptr);
  device.app().setKeepAwakeHook(nullptr);
}

int GtkBackend::run() {
  if (!quitting_) g_main_loop_run(ui_->mainLoop);
  quitting_ = false;
  return exitStatus_;
}

void GtkBackend::quit(int exitStatus) {
  exitStatus_ = exitStatus;
  quitting_ = true;
  g_main_loop_quit(ui_->mainLoop);
}

void GtkBackend::keepAwake(bool appWish) {
  appKeepAwake_ = appWish;
  ui_->updateInhibit();
}

BitmapPtr GtkBackend::captureWindow() const { return renderScreen(stage); }
Gtk::Window& GtkBackend::window() { return ui_->window; }
Gtk::Overlay& GtkBackend::layers() { return ui_->window.layers(); }
uint64_t GtkBackend::drawCount() const { return ui_->window.drawCount(); }

}  // namespace krw
