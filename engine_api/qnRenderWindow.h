// qnRenderWindow: a window the engine draws into: the render-window record
// (qnRenderWindowCtx) and the renderer's context on it. Made and destroyed
// through Quarnel.
#pragma once

#include "qnConfig.h"
#include "qnEnums.h"
#include "qnRecords.h"

namespace Quarnel_nsp {

class QN_API qnRenderWindow {
 public:
  qnRenderWindow();
  virtual ~qnRenderWindow();

  // Opens a GL context on `window` through the renderer's
  // renderWindowCreate: colour, depth and stencil bits, and the multisample
  // level (0 none, -1 the highest available, n samples). The new context is
  // current. The renderer's result (QN_RETURN_CODE_OK on success);
  // QN_RETURN_CODE_ERROR without a renderer or a window, or when the window
  // already has a context. On failure whatever was obtained is given back.
  virtual QN_RETURN_CODE create(HWND window, int width, int height, int bitsPerPixel, int depthBits, int stencilBits,
                                int fsaaLevel);

  // Gives the context back (renderWindowDestroy); the record can be created
  // again. Nothing happens when there is no context. On the engine's current
  // window it also ends the active effect's turn (its program was in use in
  // this context).
  virtual void destroy();

  // The record: the renderer's view of the window; callers may keep its
  // width and height up to date on resize.
  virtual qnRenderWindowCtx* getCtx() { return &m_ctx; }
  virtual bool isCreated() const { return m_ctx.isValid() == QN_TRUE; }

 private:
  qnRenderWindow(const qnRenderWindow&) = delete;
  qnRenderWindow& operator=(const qnRenderWindow&) = delete;

  qnRenderWindowCtx m_ctx;
};

}  // namespace Quarnel_nsp
