// Windows for renderer tests: a plain top-level window of a test class, and
// the engine's render-window record describing it.
#pragma once

#include "platform/plain_window_class.h"
#include "platform/win32_api.h"
#include "qnRecords.h"

namespace rendererTest {

// An owned window; destroyed with the object.
class Window {
 public:
  explicit Window(int width = 64, int height = 64) {
    m_hWnd = qnCreatePlainWindow("qnRendererOpenGL test", width, height);
  }
  ~Window() {
    if (m_hWnd) DestroyWindow(m_hWnd);
  }
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  HWND handle() const { return m_hWnd; }

 private:
  HWND m_hWnd = nullptr;
};

// What the engine asks for a window: 32-bit colour, 24 depth, 8 stencil.
inline void describe(Quarnel_nsp::qnRenderWindowCtx* ctx, HWND window, int fsaaLevel = 0, int depthBits = 24,
                     int stencilBits = 8) {
  ctx->m_width = 64;
  ctx->m_height = 64;
  ctx->m_bitsPerPixel = 32;
  ctx->m_depthBits = depthBits;
  ctx->m_stencilBits = stencilBits;
  ctx->m_fsaaLevel = fsaaLevel;
  ctx->m_hWnd = window;
}

}  // namespace rendererTest
