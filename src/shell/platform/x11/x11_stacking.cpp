#include "shell/platform/x11/x11_stacking.h"

namespace kestrel::shell {
namespace {

// A window the window manager manages carries WM_STATE; its frame, the root's child, may
// be a plain window (openbox) or an override-redirect one of the manager's own (i3), so
// the frame and what it holds, a few levels down, are asked.
bool holdsManagedClient(Display* display, Window window, Atom wmState, int depth) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, wmState, 0, 0, False, AnyPropertyType, &type, &format,
                         &count, &after, &data) == Success) {
    if (data) XFree(data);
    if (type != None) return true;
  }
  if (depth == 0) return false;
  Window root = None, parent = None, *children = nullptr;
  unsigned childCount = 0;
  if (!XQueryTree(display, window, &root, &parent, &children, &childCount)) return false;
  bool found = false;
  for (unsigned i = 0; i < childCount && !found; ++i) {
    found = holdsManagedClient(display, children[i], wmState, depth - 1);
  }
  if (children) XFree(children);
  return found;
}

// A shown top-level window of the window manager's: a frame, or a managed client without
// one. A window that bypasses the manager and holds no managed client (a screen locker, a
// menu, a tooltip) is not.
bool managedAndShown(Display* display, Window window, Atom wmState) {
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) {
    return false;
  }
  return !attributes.override_redirect || holdsManagedClient(display, window, wmState, 2);
}

}  // namespace

Window highest_managed_window_above(Display* display, Window window) {
  Window root = None, parent = None, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
    return None;
  }
  const Atom wmState = XInternAtom(display, "WM_STATE", False);
  Window highestManaged = None;
  bool passedOurs = false;
  for (unsigned i = 0; i < count; ++i) {  // bottom to top
    if (children[i] == window) {
      passedOurs = true;
      continue;
    }
    if (passedOurs && managedAndShown(display, children[i], wmState)) highestManaged = children[i];
  }
  if (children) XFree(children);
  return highestManaged;
}

bool stack_above_managed_windows(Display* display, Window window) {
  const Window highestManaged = highest_managed_window_above(display, window);
  if (highestManaged == None) return false;
  XWindowChanges changes{};
  changes.sibling = highestManaged;
  changes.stack_mode = Above;
  XConfigureWindow(display, window, CWSibling | CWStackMode, &changes);
  return true;
}

}  // namespace kestrel::shell
