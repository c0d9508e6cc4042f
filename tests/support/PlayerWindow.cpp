#include "PlayerWindow.h"

#include <string>

namespace krw {
namespace {

// The player's windows come and go while a test looks: one destroyed between the listing and
// its questions is an error to pass over, not one that ends the test process.
int ignoreXErrors(Display*, XErrorEvent*) { return 0; }

}  // namespace

Window playerWindow(Display* d) {
  XSync(d, False);
  const auto previous = XSetErrorHandler(ignoreXErrors);
  Window root = DefaultRootWindow(d), parent = 0, *children = nullptr;
  unsigned n = 0;
  Window found = 0;
  if (XQueryTree(d, root, &root, &parent, &children, &n)) {
    for (unsigned i = 0; i < n && !found; ++i) {
      char* name = nullptr;
      XWindowAttributes a;
      if (XFetchName(d, children[i], &name) && name && std::string(name) == "Kerrowan" &&
          XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable)
        found = children[i];
      if (name) XFree(name);
    }
    if (children) XFree(children);
  }
  XSync(d, False);  // errors of this lookup reach the handler above, not the default one
  XSetErrorHandler(previous);
  return found;
}

}  // namespace krw
