/*
 * Reads pixels off the root window and runs the backend's loop under a time limit, with GLib
 * timers that call quit().
 */
#include "GtkRun.h"

#include <gdk/gdk.h>

#include "platform/linux/GtkBackend.h"

namespace krw {

Rgb screenPixel(int x, int y) {
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, 1, 1);
  if (!shot) return {-1, -1, -1};
  const guchar* p = gdk_pixbuf_get_pixels(shot);
  const Rgb rgb{p[0], p[1], p[2]};
  g_object_unref(shot);
  return rgb;
}

RunLimit::RunLimit(GtkBackend& backend, double seconds, int status) : backend_(backend), status_(status) {
  id_ = g_timeout_add(
      static_cast<guint>(seconds * 1000),
      [](gpointer self) {
        auto* limit = static_cast<RunLimit*>(self);
        // Returning G_SOURCE_REMOVE destroys the timer, so the id is forgotten first and the
        // destructor does not remove it again.
        limit->id_ = 0;
        limit->backend_.quit(limit->status_);
        return gboolean(G_SOURCE_REMOVE);
      },
      this);
}

RunLimit::~RunLimit() {
  if (id_) g_source_remove(id_);
}

bool runGtkUntil(GtkBackend& backend, const std::function<bool()>& done, double seconds) {
  struct Watch {
    GtkBackend* backend;
    const std::function<bool()>* done;
  } watch{&backend, &done};
  const guint poll = g_timeout_add(
      10,
      [](gpointer w) {
        auto* self = static_cast<Watch*>(w);
        if ((*self->done)()) self->backend->quit();
        return gboolean(G_SOURCE_CONTINUE);
      },
      &watch);
  RunLimit limit(backend, seconds, 0);
  // The loop is not entered when the condition already holds. Asking again afterwards tells
  // success from a run ended by the limit.
  const bool ok = done() || (backend.run(), done());
  g_source_remove(poll);
  return ok;
}

}  // namespace krw
