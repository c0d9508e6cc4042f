#pragma once
#include <gtkmm/drawingarea.h>
#include <gtkmm/overlay.h>
#include <gtkmm/window.h>

#include <cstdint>

#include "platform/display/Stage.h"

namespace krw {

// The player's one window: a layer stack whose base draws the stage's display tree, turned as
// the stage is, one stage pixel to one screen pixel. It draws only when the stage's revision moved (refresh()) or the
// window system asks for its picture again, so a still picture costs nothing. BACK and ESCAPE keys and right clicks go
// to the stage; the pointer is blank while the stage hides it.
class StageWindow : public Gtk::Window {
 public:
  explicit StageWindow(Stage& stage);
  ~StageWindow() override;

  // Queues a redraw when the stage changed since the last picture.
  void refresh();
  // Full screen on that area of the screen: asks the window manager, and also places and sizes
  // the window itself for when there is none.
  void cover(const Gdk::Rectangle& area);
  // The stack above the drawn stage, for the widgets that show video and web pages.
  Gtk::Overlay& layers() { return layers_; }
  // How many times the stage has been drawn.
  uint64_t drawCount() const { return draws_; }

 protected:
  bool on_key_press_event(GdkEventKey* event) override;
  bool on_button_press_event(GdkEventButton* event) override;
  void on_realize() override;

 private:
  bool draw(const Cairo::RefPtr<Cairo::Context>& cr);
  void showPointer();

  Stage& stage_;
  Gtk::Overlay layers_;
  Gtk::DrawingArea canvas_;
  Signal<>::Id modesListener_;
  uint64_t drawnRevision_ = 0;
  bool drawn_ = false;
  uint64_t draws_ = 0;
};

}  // namespace krw
