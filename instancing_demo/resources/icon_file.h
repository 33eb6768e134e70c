// The demo's icon (demo_icon.h) as a Windows .ico file, written by FreeImage's
// ICO plug-in: one 32-bit image with alpha per size, each with the 1-bit mask
// older systems draw with (set where a pixel is not fully opaque). make_icons
// writes the files the Windows resource script takes; the demo's tests read
// them back. The caller has FreeImage initialised (a static FreeImage, as the
// Windows build links, has no library constructor to do it).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "FreeImage.h"
#include "demo_icon.h"

namespace demo {

// The icon drawn at size x size, as FreeImage keeps 32-bit pixels (rows bottom up).
inline FIBITMAP* iconBitmap(int size) {
  std::vector<uint32_t> pixels(static_cast<size_t>(size) * size);
  drawIcon(pixels.data(), size);
  FIBITMAP* bitmap = FreeImage_Allocate(size, size, 32);
  if (!bitmap) return nullptr;
  for (int y = 0; y < size; ++y) {
    BYTE* line = FreeImage_GetScanLine(bitmap, size - 1 - y);
    for (int x = 0; x < size; ++x) {
      const uint32_t argb = pixels[static_cast<size_t>(y) * size + x];
      line[4 * x + FI_RGBA_RED] = static_cast<BYTE>((argb >> 16) & 0xff);
      line[4 * x + FI_RGBA_GREEN] = static_cast<BYTE>((argb >> 8) & 0xff);
      line[4 * x + FI_RGBA_BLUE] = static_cast<BYTE>(argb & 0xff);
      line[4 * x + FI_RGBA_ALPHA] = static_cast<BYTE>(argb >> 24);
    }
  }
  return bitmap;
}

// Writes `path` with one image per size, in that order; false (with a
// message on standard error) when FreeImage cannot.
inline bool writeIconFile(const std::string& path, const std::vector<int>& sizes) {
  // The multi-page API writes a file of several images: the pages go to a
  // spool file beside `path` that replaces it when closed.
  std::remove(path.c_str());
  FIMULTIBITMAP* icon = FreeImage_OpenMultiBitmap(FIF_ICO, path.c_str(), TRUE, FALSE, TRUE);
  if (!icon) {
    std::fprintf(stderr, "make_icons: FreeImage cannot create %s\n", path.c_str());
    return false;
  }
  bool drawn = true;
  for (int size : sizes) {
    FIBITMAP* image = iconBitmap(size);
    if (!image) {
      drawn = false;
      break;
    }
    FreeImage_AppendPage(icon, image);
    FreeImage_Unload(image);
  }
  const bool written = FreeImage_CloseMultiBitmap(icon) == TRUE;
  const int pages = [&] {
    FIMULTIBITMAP* check = FreeImage_OpenMultiBitmap(FIF_ICO, path.c_str(), FALSE, TRUE, TRUE);
    if (!check) return 0;
    const int count = FreeImage_GetPageCount(check);
    FreeImage_CloseMultiBitmap(check);
    return count;
  }();
  if (!drawn || !written || pages != static_cast<int>(sizes.size())) {
    std::fprintf(stderr, "make_icons: cannot write %s (%d of %zu images)\n", path.c_str(), pages, sizes.size());
    std::remove(path.c_str());
    return false;
  }
  return true;
}

}  // namespace demo
