/*
 * Copies a root-window rectangle pixel by pixel into a 24-bit bitmap and writes that as PNG,
 * releasing both images on the way out.
 */
#include "screen_png.h"

#include <FreeImage.h>
#include <X11/Xutil.h>

namespace {

// One 8-bit channel out of a TrueColor pixel.
BYTE _channel(unsigned long pixel, unsigned long mask) {
  // __builtin_ctzl is undefined for zero.
  if (!mask) return 0;
  unsigned long v = (pixel & mask) >> __builtin_ctzl(mask);
  // Mask 0xF800 shifts down by 11 to max 31, so v = 16 scales to 16 * 255 / 31 = 131.
  unsigned long max = mask >> __builtin_ctzl(mask);
  return static_cast<BYTE>(max == 255 ? v : v * 255 / max);
}

}  // namespace

bool qnSaveScreenPng(Display* dpy, int x, int y, int width, int height, const char* path, std::string* error) {
  // The rectangle must lie within the screen, or XGetImage raises BadMatch through the X error
  // handler.
  XImage* img = XGetImage(dpy, DefaultRootWindow(dpy), x, y, static_cast<unsigned>(width),
                          static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (!img) {
    *error = "the X server gave no image";
    return false;
  }
  FIBITMAP* bitmap = FreeImage_Allocate(width, height, 24);
  if (!bitmap) {
    XDestroyImage(img);
    *error = "out of memory";
    return false;
  }
  for (int row = 0; row < height; ++row) {
    // FreeImage rows run from the bottom.
    BYTE* line = FreeImage_GetScanLine(bitmap, height - 1 - row);
    for (int col = 0; col < width; ++col) {
      unsigned long p = XGetPixel(img, col, row);
      line[col * 3 + FI_RGBA_RED] = _channel(p, img->red_mask);
      line[col * 3 + FI_RGBA_GREEN] = _channel(p, img->green_mask);
      line[col * 3 + FI_RGBA_BLUE] = _channel(p, img->blue_mask);
    }
  }
  // The pixels are copied by now, so only the bitmap is still needed.
  XDestroyImage(img);
  const bool saved = FreeImage_Save(FIF_PNG, bitmap, path, 0);
  FreeImage_Unload(bitmap);
  if (!saved) *error = std::string("cannot write ") + path;
  return saved;
}
