/*
 * Looks at an X display from outside the player: one function finds the player's visible window by
 * its title, the other reads the colour at the middle of the screen.
 */
#include "XScreen.h"

#include <X11/Xutil.h>

#include <string>

namespace krw {

// Searches only the root's direct children, so a window that a window manager has put inside a
// frame is not found. Returns 0 when none matches.
Window playerWindow(Display* d) {
  Window root = DefaultRootWindow(d), parent = 0, *children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(d, root, &root, &parent, &children, &n)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < n && !found; ++i) {
    char* name = nullptr;
    XWindowAttributes a;
    if (XFetchName(d, children[i], &name) && name && std::string(name) == "Kerrowan" &&
        XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable)
      found = children[i];
    if (name) XFree(name);
  }
  if (children) XFree(children);
  return found;
}

namespace {
// One channel of a pixel by its mask, scaled to 8 bits.
uint32_t channel(unsigned long pixel, unsigned long mask) {
  // Without this check the loop below would never find a set bit.
  if (!mask) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  const unsigned long max = mask >> shift;
  // For the mask 0xF800 the maximum is 31, so a channel value of 16 becomes 16 * 255 / 31 = 131
  // and 31 becomes 255.
  return static_cast<uint32_t>(((pixel & mask) >> shift) * 255 / max);
}
}  // namespace

std::optional<uint32_t> screenCentreColour(Display* d) {
  const Window root = DefaultRootWindow(d);
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, root, &a)) return std::nullopt;
  XImage* image = XGetImage(d, root, a.width / 2, a.height / 2, 1, 1, AllPlanes, ZPixmap);
  if (!image) return std::nullopt;
  const unsigned long pixel = XGetPixel(image, 0, 0);
  const uint32_t rgb = channel(pixel, image->red_mask) << 16 | channel(pixel, image->green_mask) << 8 |
                       channel(pixel, image->blue_mask);
  XDestroyImage(image);
  return rgb;
}

}  // namespace krw
