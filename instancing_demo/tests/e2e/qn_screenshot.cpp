// Saves what the X screen shows as a PNG file: the whole screen, or the one
// top-level window whose title starts with a given text. The run script
// uses it to keep a picture of a run on a display nobody looks at.
//
//   qn_screenshot <file.png> [title prefix]
#include <FreeImage.h>
#include <X11/Xlib.h>
#include "platform/x11_open_display.h"
#include <X11/Xutil.h>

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

// One 8-bit channel out of a TrueColor pixel.
BYTE channel(unsigned long pixel, unsigned long mask) {
  if (!mask) return 0;
  unsigned long v = (pixel & mask) >> __builtin_ctzl(mask);
  unsigned long max = mask >> __builtin_ctzl(mask);
  return static_cast<BYTE>(max == 255 ? v : v * 255 / max);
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
  Window root = DefaultRootWindow(dpy);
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
    // Read through the root so child windows with other visuals (GL) show.
    XTranslateCoordinates(dpy, w, root, 0, 0, &x, &y, &child);
    width = a.width;
    height = a.height;
  }
  XImage* img = XGetImage(dpy, root, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                          AllPlanes, ZPixmap);
  if (!img) {
    std::fprintf(stderr, "qn_screenshot: the X server gave no image\n");
    XCloseDisplay(dpy);
    return 1;
  }
  FIBITMAP* bitmap = FreeImage_Allocate(width, height, 24);
  if (!bitmap) {
    std::fprintf(stderr, "qn_screenshot: out of memory\n");
    XDestroyImage(img);
    XCloseDisplay(dpy);
    return 1;
  }
  for (int row = 0; row < height; ++row) {
    // FreeImage rows run from the bottom.
    BYTE* line = FreeImage_GetScanLine(bitmap, height - 1 - row);
    for (int col = 0; col < width; ++col) {
      unsigned long p = XGetPixel(img, col, row);
      line[col * 3 + FI_RGBA_RED] = channel(p, img->red_mask);
      line[col * 3 + FI_RGBA_GREEN] = channel(p, img->green_mask);
      line[col * 3 + FI_RGBA_BLUE] = channel(p, img->blue_mask);
    }
  }
  XDestroyImage(img);
  XCloseDisplay(dpy);
  bool saved = FreeImage_Save(FIF_PNG, bitmap, argv[1], 0);
  FreeImage_Unload(bitmap);
  if (!saved) {
    std::fprintf(stderr, "qn_screenshot: cannot write %s\n", argv[1]);
    return 1;
  }
  std::printf("qn_screenshot: saved %s (%dx%d)\n", argv[1], width, height);
  return 0;
}
