// Saves what the X screen shows as a PNG file: the whole screen, or the one
// top-level window whose title starts with a given text. The run script
// uses it to keep a picture of a run on a display nobody looks at.
//
//   qn_screenshot <file.png> [title prefix]
#include <X11/Xlib.h>
#include "platform/x11_open_display.h"
#include "screen_png.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string titleOf(Display* dpy, Window w) {
  char* name = nullptr;
  std::string result;
  if (XFetchName(dpy, w, &name) && name) result = name;
  if (name) XFree(name);
  return result;
}

Window findWindow(Display* dpy, const char* prefix) {
  Window root = DefaultRootWindow(dpy), parent = 0, *children = nullptr;
  unsigned int count = 0;
  Window found = 0;
  if (!XQueryTree(dpy, root, &root, &parent, &children, &count)) return 0;
  for (unsigned int i = 0; i < count && !found; ++i) {
    XWindowAttributes a;
    if (XGetWindowAttributes(dpy, children[i], &a) && a.map_state == IsViewable &&
        titleOf(dpy, children[i]).compare(0, std::strlen(prefix), prefix) == 0) {
      found = children[i];
    }
  }
  if (children) XFree(children);
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: qn_screenshot <file.png> [window title prefix]\n");
    return 2;
  }
  Display* dpy = qnOpenDisplay();
  if (!dpy) {
    std::fprintf(stderr, "qn_screenshot: cannot open the X display\n");
    return 1;
  }
  int x = 0, y = 0;
  int width = DisplayWidth(dpy, DefaultScreen(dpy)), height = DisplayHeight(dpy, DefaultScreen(dpy));
  if (argc == 3) {
    Window w = findWindow(dpy, argv[2]);
    XWindowAttributes a;
    Window child;
    if (!w || !XGetWindowAttributes(dpy, w, &a)) {
      std::fprintf(stderr, "qn_screenshot: no window titled \"%s...\"\n", argv[2]);
      XCloseDisplay(dpy);
      return 1;
    }
    XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), 0, 0, &x, &y, &child);
    width = a.width;
    height = a.height;
  }
  std::string error;
  const bool saved = qnSaveScreenPng(dpy, x, y, width, height, argv[1], &error);
  XCloseDisplay(dpy);
  if (!saved) {
    std::fprintf(stderr, "qn_screenshot: %s\n", error.c_str());
    return 1;
  }
  std::printf("qn_screenshot: saved %s (%dx%d)\n", argv[1], width, height);
  return 0;
}
