// A window with a pixel format and a GL context, for the WGL tests.
#pragma once

#include <GL/gl.h>

#include "platform/win32_api.h"
#include "test_support.h"

namespace qnPlatformTest {

// The descriptor the renderer builds: colour, depth and stencil bits of the
// render window, double-buffered, on an NT 6 system with composition.
inline PIXELFORMATDESCRIPTOR rendererDescriptor(int colour = 32, int depth = 24, int stencil = 8) {
  PIXELFORMATDESCRIPTOR pfd{};
  pfd.nSize = sizeof(pfd);
  pfd.nVersion = 1;
  pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER | PFD_SWAP_EXCHANGE |
                PFD_SUPPORT_COMPOSITION;
  pfd.iPixelType = PFD_TYPE_RGBA;
  pfd.cColorBits = static_cast<BYTE>(colour);
  pfd.cDepthBits = static_cast<BYTE>(depth);
  pfd.cStencilBits = static_cast<BYTE>(stencil);
  pfd.iLayerType = PFD_MAIN_PLANE;
  return pfd;
}

// Owns one window, its device context and its GL context. create() leaves the new context not
// current, so makeCurrent() has to succeed before any GL call. When create() returns false
// partway, the handles it already got stay in the fields and destroy() releases them.
struct GLWindow {
  HWND hwnd = nullptr;
  HDC dc = nullptr;
  int format = 0;
  HGLRC rc = nullptr;

  // format 0: ChoosePixelFormat with the renderer's descriptor.
  bool create(const char* title, int width, int height, int wantedFormat = 0) {
    hwnd = createTestWindow(title, width, height, WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
    if (!hwnd) return false;
    ShowWindow(hwnd, SW_SHOW);
    dc = GetDC(hwnd);
    PIXELFORMATDESCRIPTOR pfd = rendererDescriptor();
    // A non-zero wantedFormat skips the choosing and is set as it is. The format has to be set
    // before wglCreateContext, since a context takes the pixel format of its device context.
    format = wantedFormat ? wantedFormat : ChoosePixelFormat(dc, &pfd);
    if (!format || !SetPixelFormat(dc, format, &pfd)) return false;
    rc = wglCreateContext(dc);
    return rc != nullptr;
  }
  bool makeCurrent() { return wglMakeCurrent(dc, rc) == TRUE; }
  // Can be called early and again by the destructor: rc and hwnd are nulled once released, so a
  // second run does nothing. The context goes first, while the device context and window still
  // exist.
  void destroy() {
    if (rc) {
      // Unbinds only its own context, so another window's current context stays current.
      if (wglGetCurrentContext() == rc) wglMakeCurrent(nullptr, nullptr);
      wglDeleteContext(rc);
      rc = nullptr;
    }
    if (hwnd) {
      ReleaseDC(hwnd, dc);
      DestroyWindow(hwnd);
      hwnd = nullptr;
    }
  }
  ~GLWindow() { destroy(); }
};

// Asks for one attribute on layer plane 0. The result is -1 both when the extension function is
// not found and when the query fails.
inline int attrib(HDC dc, int format, int attribute) {
  auto get = reinterpret_cast<PFNWGLGETPIXELFORMATATTRIBIVARBPROC>(
      wglGetProcAddress("wglGetPixelFormatAttribivARB"));
  int value = -1;
  if (!get || !get(dc, format, 0, 1, &attribute, &value)) return -1;
  return value;
}

// Reads one pixel of the current context, y counted from the bottom, and packs it as 0xRRGGBB
// without alpha: red 255, green 128, blue 0 gives 0xFF8000.
inline unsigned int pixelAt(int x, int y) {
  unsigned char rgba[4] = {0, 0, 0, 0};
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  return (static_cast<unsigned>(rgba[0]) << 16) | (static_cast<unsigned>(rgba[1]) << 8) | rgba[2];
}

}  // namespace qnPlatformTest
