#include "platform/linux/StageWindow.h"

#include <gdk/gdkkeysyms.h>

#include "platform/display/ScreenPainter.h"

namespace krw {

namespace {

// The keys the player takes: ESCAPE, and BACK from a remote's Back key or a keyboard's
// BackSpace; 0 for any other.
int stageKey(guint keyval) {
  switch (keyval) {
    case GDK_KEY_Escape: return Stage::KEY_ESCAPE;
    case GDK_KEY_BackSpace:
    case GDK_KEY_Back: return Stage::KEY_BACK;
    default: return 0;
  }
}

}  // namespace

StageWindow::StageWindow(Stage& stage) : stage_(stage) {
  set_title("Kerrowan");
  set_decorated(false);
  // Pointer motion, scrolls and touches only mark the user's input (the backend notes it).
  add_events(Gdk::KEY_PRESS_MASK | Gdk::BUTTON_PRESS_MASK | Gdk::POINTER_MOTION_MASK | Gdk::SCROLL_MASK |
             Gdk::TOUCH_MASK);
  canvas_.signal_draw().connect(sigc::mem_fun(*this, &StageWindow::draw));
  layers_.add(canvas_);
  add(layers_);
  modesListener_ = stage_.modesChanged.connect([this] { showPointer(); });
}

StageWindow::~StageWindow() { stage_.modesChanged.disconnect(modesListener_); }

void StageWindow::refresh() {
  if (drawn_ && stage_.revision() == drawnRevision_) return;
  canvas_.queue_draw();
}

void StageWindow::cover(const Gdk::Rectangle& area) {
  move(area.get_x(), area.get_y());
  resize(area.get_width(), area.get_height());
  fullscreen();
}

bool StageWindow::draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  ++draws_;
  drawn_ = true;
  drawnRevision_ = stage_.revision();
  const double scale = get_scale_factor();
  cr->scale(1 / scale, 1 / scale);
  paintScreen(cr->cobj(), stage_);
  return true;
}

bool StageWindow::on_key_press_event(GdkEventKey* event) {
  if (const int key = stageKey(event->keyval)) {
    stage_.injectKey(key);
    refresh();
    return true;
  }
  return Gtk::Window::on_key_press_event(event);
}

bool StageWindow::on_button_press_event(GdkEventButton* event) {
  // GDK adds a double-click event after the second press; the player counts presses itself.
  if (event->type != GDK_BUTTON_PRESS || event->button != GDK_BUTTON_SECONDARY) return false;
  stage_.injectRightClick();
  refresh();
  return true;
}

void StageWindow::on_realize() {
  Gtk::Window::on_realize();
  showPointer();
}

void StageWindow::showPointer() {
  auto window = get_window();
  if (!window) return;
  if (stage_.pointerHidden()) {
    window->set_cursor(Gdk::Cursor::create(get_display(), Gdk::BLANK_CURSOR));
  } else {
    window->set_cursor();
  }
}

}  // namespace krw
