// Render windows: turning the engine's qnRenderWindowCtx into a live WGL
// context (a plain pixel format, or the best multisampled one found through
// WGL_ARB_pixel_format), making it current, presenting, sharing display
// lists and destroying it; plus the small device operations that go with a
// context (GL error check, saving and restoring all attributes).
//
// These run before startup as well as after it: the engine creates its first
// window before it starts the renderer.
#include <cstdint>
#include <cstring>

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include "qnError.h"
#include "qnKma.h"
#include "qnRendererOpenGL.h"
#include "qnTraceMgr.h"

namespace {

const char* const kUnitTag = "_render_window_win32";

// The OpenGL 1.1 meaning of "all attributes": the twenty attribute groups
// that existed then. Later headers widen the mask to every bit.
constexpr GLbitfield kAllAttribBits = 0x000FFFFF;

// Error codes the window code leaves in qnError.
constexpr int kErrorCodeSimpleCreation = 3;
constexpr int kErrorCodeMultisampledCreation = 4;

// Attributes the search reads for every pixel format, in this order.
enum PixelFormatAttribute {
  kSupportOpenGL,
  kAcceleration,
  kDrawToWindow,
  kDoubleBuffer,
  kPixelType,
  kDepthBits,
  kStencilBits,
  kSampleBuffers,
  kSamples,
  kColorBits,
  kAttributeCount
};
const int kAttributeNames[kAttributeCount] = {
    WGL_SUPPORT_OPENGL_ARB, WGL_ACCELERATION_ARB, WGL_DRAW_TO_WINDOW_ARB, WGL_DOUBLE_BUFFER_ARB,
    WGL_PIXEL_TYPE_ARB,     WGL_DEPTH_BITS_ARB,   WGL_STENCIL_BITS_ARB,   WGL_SAMPLE_BUFFERS_ARB,
    WGL_SAMPLES_ARB,        WGL_COLOR_BITS_ARB};

qnTraceMgr* _trace() { return qnTraceMgr::getInstance(); }

// Addresses are printed in full: a 64-bit address does not fit the 32-bit
// field older traces used.
unsigned long _address(const void* pointer) { return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(pointer)); }

// Desktop composition exists from the NT 6 systems on.
bool _systemHasComposition() {
  OSVERSIONINFOA version;
  std::memset(&version, 0, sizeof(version));
  version.dwOSVersionInfoSize = sizeof(version);
  return GetVersionExA(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT && version.dwMajorVersion >= 6;
}

PIXELFORMATDESCRIPTOR _descriptorFor(const qnRenderWindowCtx* ctx, bool composition) {
  PIXELFORMATDESCRIPTOR descriptor;
  std::memset(&descriptor, 0, sizeof(descriptor));
  descriptor.nSize = sizeof(PIXELFORMATDESCRIPTOR);
  descriptor.nVersion = 1;
  descriptor.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER | PFD_SWAP_EXCHANGE;
  if (composition) descriptor.dwFlags |= PFD_SUPPORT_COMPOSITION;
  descriptor.iPixelType = PFD_TYPE_RGBA;
  descriptor.cColorBits = static_cast<BYTE>(ctx->m_bitsPerPixel);
  descriptor.cDepthBits = static_cast<BYTE>(ctx->m_depthBits);
  descriptor.cStencilBits = static_cast<BYTE>(ctx->m_stencilBits);
  descriptor.iLayerType = PFD_MAIN_PLANE;
  return descriptor;
}

void _setError(int code, const char* description) {
  qnError::getInstance()->setCode(code);
  qnError::getInstance()->setDescription("%s", description);
}

}  // namespace

// --- operations ----------------------------------------------------------------

QN_RETURN_CODE qnRendererOpenGL::renderWindowCreate(qnRenderWindowCtx* ctx) {
  const QN_RETURN_CODE result = _renderWindowCreate_win32(ctx);
  if (result != QN_RETURN_CODE_OK) return result;
  ctx->validate();
  renderWindowMakeCurrent(ctx);
  // A new window starts with multisampling off; the engine switches it on
  // where it wants it.
  if (m_hardwareCaps.getGPUCap(QN_GPU_CAP_MULTISAMPLE) == QN_TRUE) {
    glDisable(GL_MULTISAMPLE_ARB);
    if (m_pCurrentRendererCtx) m_pCurrentRendererCtx->setRenderingState(QN_RENDERER_STATE_MULTISAMPLE, QN_FALSE);
  }
  return QN_RETURN_CODE_OK;
}

QN_RETURN_CODE qnRendererOpenGL::renderWindowDestroy(qnRenderWindowCtx* ctx) {
  const QN_RETURN_CODE result = _renderWindowDestroy_win32(ctx);
  if (ctx && ctx == m_pCurrentRenderWindow) {
    m_pCurrentRenderWindow = nullptr;
    m_pCurrentRendererCtx = nullptr;
  }
  return result;
}

// The renderer's idea of the current window changes even when WGL refuses,
// so that the engine's bookkeeping and the renderer's stay in step.
int qnRendererOpenGL::renderWindowMakeCurrent(qnRenderWindowCtx* ctx) {
  m_pCurrentRenderWindow = ctx;
  m_pCurrentRendererCtx = ctx ? &ctx->m_rendererCtx : nullptr;
  return _renderWindowMakeCurrent_win32(ctx);
}

int qnRendererOpenGL::renderWindowSwapBuffers(qnRenderWindowCtx* ctx) {
  if (!ctx || !ctx->m_hDC) return 0;
  return SwapBuffers(ctx->m_hDC);
}

void qnRendererOpenGL::renderWindowShareCtx(qnRenderWindowCtx* ctx1, qnRenderWindowCtx* ctx2) {
  _renderWindowShareCtx_win32(ctx1, ctx2);
}

// A place the engine keeps in the window group for its own use; this
// renderer gives it no behaviour.
void qnRendererOpenGL::reservedRenderWindowOp(qnRenderWindowCtx* /*ctx*/) {}

// Only the oldest queued error is reported: the others stay queued for the
// next check, so a check never hides where an error started.
void qnRendererOpenGL::checkGLError() {
  const GLenum error = glGetError();
  if (error == GL_NO_ERROR) return;
  const GLubyte* text = gluErrorString(error);
  _trace()->logTrace(QN_TRACE_LEVEL_ERROR, "OpenGL error has occured: [%s]",
                     text ? reinterpret_cast<const char*>(text) : "unknown error");
}

void qnRendererOpenGL::pushAllAttributes() { glPushAttrib(kAllAttribBits); }

void qnRendererOpenGL::popAllAttributes() { glPopAttrib(); }

// --- creation ----------------------------------------------------------------

QN_RETURN_CODE qnRendererOpenGL::_renderWindowCreate_win32(qnRenderWindowCtx* ctx) {
  if (!ctx) return QN_RETURN_CODE_ERROR;
  if (ctx->m_fsaaLevel != 0) return _renderWindowCreate_FSAA_win32(ctx);
  return _renderWindowCreate_Simple_win32(ctx);
}

// A failed step keeps what the earlier ones obtained in the record;
// renderWindowDestroy gives it back.
QN_RETURN_CODE qnRendererOpenGL::_renderWindowCreate_Simple_win32(qnRenderWindowCtx* ctx) {
  if (!ctx) return QN_RETURN_CODE_ERROR;
  const PIXELFORMATDESCRIPTOR descriptor = _descriptorFor(ctx, _systemHasComposition());

  ctx->m_hDCWnd = ctx->m_hWnd;
  ctx->m_hDC = GetDC(ctx->m_hWnd);
  if (!ctx->m_hDC) {
    _setError(kErrorCodeSimpleCreation, "qnRendererOpenGL: bad device context -  rendering context creation failed.");
    return QN_RETURN_CODE_BAD_DEVICE_CONTEXT;
  }
  const int format = ChoosePixelFormat(ctx->m_hDC, &descriptor);
  if (format == 0) {
    _setError(kErrorCodeSimpleCreation, "qnRendererOpenGL: bad pixel format -  rendering context creation failed.");
    return QN_RETURN_CODE_BAD_PIXEL_FORMAT;
  }
  if (!SetPixelFormat(ctx->m_hDC, format, &descriptor)) {
    _setError(kErrorCodeSimpleCreation,
              "qnRendererOpenGL: could not set pixel format -  rendering context creation failed.");
    return QN_RETURN_CODE_SET_PIXEL_FORMAT_FAILED;
  }
  ctx->m_hGLRC = wglCreateContext(ctx->m_hDC);
  if (!ctx->m_hGLRC) {
    _setError(kErrorCodeSimpleCreation, "qnRendererOpenGL: could not create rendering context.");
    return QN_RETURN_CODE_RENDERING_CONTEXT_FAILED;
  }
  ctx->validate();
  _renderWindowMakeCurrent_win32(ctx);
  _trace()->logTrace(QN_TRACE_LEVEL_DEBUG,
                     "qnRendererOpenGL::_renderWindowCreate_Simple_win32(): rendering context successfully created - "
                     "WRC=0x%.8lX",
                     _address(ctx));
  return QN_RETURN_CODE_OK;
}

// The WGL extension entry points exist only while some GL context is
// current, so a throw-away window and context are made first to reach them;
// the real window then gets the format the attribute search picks.
QN_RETURN_CODE qnRendererOpenGL::_renderWindowCreate_FSAA_win32(qnRenderWindowCtx* ctx) {
  if (!ctx) {
    _trace()->logTrace(QN_TRACE_LEVEL_DEBUG,
                       "qnRendererOpenGL::_renderWindowCreate_FSAA_win32(): NULL qnRenderWindowCtx ptr! Bye");
    return QN_RETURN_CODE_ERROR;
  }
  _trace()->logTrace(QN_TRACE_LEVEL_DEBUG,
                     "qnRendererOpenGL::_renderWindowCreate_FSAA_win32(): try to create a rendering context with the "
                     "following params:");
  _trace()->logTrace(QN_TRACE_LEVEL_DEBUG,
                     "qnRendererOpenGL::_renderWindowCreate_FSAA_win32(): width=%d, height=%d, bitsPerPixel=%d, "
                     "depthBits=%d, stencilBits=%d, fsaaLevel=%d",
                     ctx->m_width, ctx->m_height, ctx->m_bitsPerPixel, ctx->m_depthBits, ctx->m_stencilBits,
                     ctx->m_fsaaLevel);

  ctx->m_hDCWnd = ctx->m_hWnd;
  const PIXELFORMATDESCRIPTOR descriptor = _descriptorFor(ctx, _systemHasComposition());
  _trace()->logTrace(QN_TRACE_LEVEL_DEBUG,
                     "qnRendererOpenGL::_renderWindowCreate_FSAA_win32(): try to initialize a multisampled window.");

  // Throw-away window and context. Their failures are not checked one by
  // one: without them the extensions stay unresolved, the search falls back
  // to the plain format, and a real failure shows at wglCreateContext below.
  const HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(ctx->m_hWnd, GWLP_HINSTANCE));
  WNDCLASSA windowClass;
  std::memset(&windowClass, 0, sizeof(windowClass));
  windowClass.lpfnWndProc = DefWindowProcA;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = "PFrmt";
  RegisterClassA(&windowClass);  // fails harmlessly once the class exists
  const HWND probeWindow = CreateWindowExA(0, "PFrmt", "PFormat", WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0,
                                           8, 8, nullptr, nullptr, instance, nullptr);
  const HDC probeDC = probeWindow ? GetDC(probeWindow) : nullptr;
  HGLRC probeContext = nullptr;
  if (probeDC) {
    SetPixelFormat(probeDC, ChoosePixelFormat(probeDC, &descriptor), &descriptor);
    probeContext = wglCreateContext(probeDC);
    wglMakeCurrent(probeDC, probeContext);
  }

  ctx->m_hDC = probeDC;
  _initWGLExtensions(ctx);

  wglMakeCurrent(nullptr, nullptr);
  if (probeContext) wglDeleteContext(probeContext);
  if (probeDC) ReleaseDC(probeWindow, probeDC);
  if (probeWindow) DestroyWindow(probeWindow);

  ctx->m_hDC = GetDC(ctx->m_hDCWnd);

  int regular = 0;
  int best = 0;
  _renderWindowFindBestPF_win32(ctx, &regular, &best);

  // Format 0 is no format: a search that could not name its multisampled
  // choice leaves the window the regular one.
  if (m_hardwareCaps.getGPUCap(QN_GPU_CAP_MULTISAMPLE) == QN_TRUE && best > 0 && ctx->m_pixelFormat > 0) {
    SetPixelFormat(ctx->m_hDC, ctx->m_pixelFormat, nullptr);
    _trace()->logTrace(QN_TRACE_LEVEL_DEBUG,
                       "qnRendererOpenGL::_renderWindowCreate_FSAA_win32(): multisampled pixel format set.");
  } else {
    if (regular > 0) SetPixelFormat(ctx->m_hDC, regular, nullptr);
    _trace()->logTrace(QN_TRACE_LEVEL_DEBUG,
                       "qnRendererOpenGL::_renderWindowCreate_FSAA_win32(): multisampled pixel format not found. Set a "
                       "regular pixel format.");
  }

  ctx->m_hGLRC = ctx->m_hDC ? wglCreateContext(ctx->m_hDC) : nullptr;
  if (!ctx->m_hGLRC) {
    _trace()->logTrace(QN_TRACE_LEVEL_ERROR,
                       "qnRendererOpenGL::_renderWindowCreate_FSAA_win32(): OpenGL Window Rendering Context creation "
                       "failed.");
    _setError(kErrorCodeMultisampledCreation,
              "qnRendererOpenGL: could not create rendering context with Anti-Aliasing.");
    return QN_RETURN_CODE_RENDERING_CONTEXT_FAILED;
  }
  _trace()->logTrace(QN_TRACE_LEVEL_DEBUG,
                     "qnRendererOpenGL::_renderWindowCreate_FSAA_win32(): OpenGL rendering context: WRC=0x%.8lX",
                     _address(ctx->m_hGLRC));
  ctx->validate();
  _renderWindowMakeCurrent_win32(ctx);
  _trace()->logTrace(QN_TRACE_LEVEL_DEBUG,
                     "qnRendererOpenGL::_renderWindowCreate_FSAA_win32(): rendering context successfully created - "
                     "glrc=0x%.8lX",
                     _address(ctx->m_hGLRC));
  return QN_RETURN_CODE_OK;
}

// Picks the pixel format for a multisampled window. The first search of the
// renderer's lifetime records every sample count on offer (the first format
// reaching each); later windows look their level up in that record.
void qnRendererOpenGL::_renderWindowFindBestPF_win32(qnRenderWindowCtx* ctx, int* regular, int* best) {
  *regular = 0;
  *best = 0;
  const bool first = m_multisampleFormatList.getNumNodes() == 0;
  const int wanted = ctx->m_fsaaLevel == -1 ? 32 : (ctx->m_fsaaLevel > 0 ? ctx->m_fsaaLevel : 0);

  // The old way: let the system pick from the descriptor. The window never
  // asks for composition here.
  const auto fallBack = [ctx]() {
    const PIXELFORMATDESCRIPTOR descriptor = _descriptorFor(ctx, false);
    return ctx->m_hDC ? ChoosePixelFormat(ctx->m_hDC, &descriptor) : 0;
  };

  if (!m_wglGetPixelFormatAttribivARB || wanted == 0) {
    _trace()->logTrace(QN_TRACE_LEVEL_DEBUG,
                       "qnRendererOpenGL::_renderWindowFindBestPF_win32(): use the old fashioned way to get a pixel "
                       "format.");
    *regular = fallBack();
    return;
  }

  _trace()->logTrace(QN_TRACE_LEVEL_DEBUG,
                     "qnRendererOpenGL::_renderWindowFindBestPF_win32(): use the new extended WGL way to get "
                     "multisampled infos.");
  const int countAttribute = WGL_NUMBER_PIXEL_FORMATS_ARB;
  int count = 0;
  if (!m_wglGetPixelFormatAttribivARB(ctx->m_hDC, 1, 0, 1, &countAttribute, &count)) count = 0;

  int highest = 0;
  for (int i = 1; i <= count; ++i) {
    int values[kAttributeCount];
    std::memset(values, 0, sizeof(values));
    if (!m_wglGetPixelFormatAttribivARB(ctx->m_hDC, i, 0, kAttributeCount, kAttributeNames, values)) continue;
    if (values[kSupportOpenGL] != 1 || values[kAcceleration] != WGL_FULL_ACCELERATION_ARB ||
        values[kDrawToWindow] != 1 || values[kDoubleBuffer] != 1 || values[kPixelType] != WGL_TYPE_RGBA_ARB ||
        values[kDepthBits] != ctx->m_depthBits || values[kStencilBits] != ctx->m_stencilBits ||
        values[kColorBits] != ctx->m_bitsPerPixel)
      continue;

    if (values[kSampleBuffers] != 1) {
      *regular = i;  // the last plain format wins
      continue;
    }
    const int samples = values[kSamples];
    if (samples <= highest) continue;  // each count keeps the first format that reached it
    *best = i;
    highest = samples;
    _trace()->logTrace(QN_TRACE_LEVEL_DEBUG,
                       "qnRendererOpenGL::_renderWindowFindBestPF_win32(): OpenGL FSAA samples supported: %dX",
                       samples);
    if (!first) continue;
    auto* format = static_cast<MultisampleFormat*>(qnKma::heap_alloc(sizeof(MultisampleFormat), kUnitTag, __LINE__));
    if (format) {
      format->m_pixelFormat = i;
      format->m_samples = samples;
      if (!m_multisampleFormatList.addNode(format)) {
        qnKma::_set_next_free(kUnitTag, __LINE__);
        qnKma::heap_free(format);
      }
    }
    ctx->m_maxSamples = samples;
  }

  if (ctx->m_fsaaLevel == -1) {
    ctx->m_fsaaLevel = highest;
    ctx->m_pixelFormat = *best;
    _trace()->logTrace(QN_TRACE_LEVEL_DEBUG,
                       "qnRendererOpenGL::_renderWindowFindBestPF_win32(): set to the max ARB samples: %d - pixel "
                       "format: %d",
                       highest, *best);
  } else {
    const MultisampleFormat* match = nullptr;
    for (const qnLinkedListNode* node = m_multisampleFormatList.getHead(); node && !match; node = node->m_pNext) {
      const auto* format = static_cast<const MultisampleFormat*>(node->m_pData);
      if (format && format->m_samples == ctx->m_fsaaLevel) match = format;
    }
    if (match) {
      ctx->m_pixelFormat = match->m_pixelFormat;
      _trace()->logTrace(QN_TRACE_LEVEL_DEBUG, "qnRendererOpenGL::_renderWindowFindBestPF_win32(): Init %dX FSAA ok",
                         match->m_samples);
    } else {
      _trace()->logTrace(QN_TRACE_LEVEL_DEBUG,
                         "qnRendererOpenGL::_renderWindowFindBestPF_win32(): %dX FSAA not supported - init to %dX ok",
                         ctx->m_fsaaLevel, highest);
      _trace()->logTrace(QN_TRACE_LEVEL_DEBUG,
                         "qnRendererOpenGL::_renderWindowFindBestPF_win32(): the use of the new extended WGL way to "
                         "get multisampled infos does not work. Switch to old fashioned way...");
      ctx->m_fsaaLevel = highest;
      ctx->m_pixelFormat = 0;
      *regular = fallBack();
    }
  }
  _trace()->logTrace(QN_TRACE_LEVEL_DEBUG,
                     "qnRendererOpenGL::_renderWindowFindBestPF_win32(): %d pixel format found. Max ARB samples "
                     "supported: %d",
                     count, highest);
}

// --- current context, destruction, sharing -----------------------------------------

int qnRendererOpenGL::_renderWindowMakeCurrent_win32(qnRenderWindowCtx* ctx) {
  if (ctx && ctx->m_hDC) return wglMakeCurrent(ctx->m_hDC, ctx->m_hGLRC);
  return wglMakeCurrent(nullptr, nullptr);
}

QN_RETURN_CODE qnRendererOpenGL::_renderWindowDestroy_win32(qnRenderWindowCtx* ctx) {
  if (!ctx) return QN_RETURN_CODE_ERROR;
  wglMakeCurrent(nullptr, nullptr);
  if (ctx->m_hGLRC) {
    wglDeleteContext(ctx->m_hGLRC);
    ctx->m_hGLRC = nullptr;
  }
  if (ctx->m_hDC && ctx->m_hDCWnd) {
    ReleaseDC(ctx->m_hDCWnd, ctx->m_hDC);
    ctx->m_hDC = nullptr;
  }
  return QN_RETURN_CODE_OK;
}

void qnRendererOpenGL::_renderWindowShareCtx_win32(qnRenderWindowCtx* ctx1, qnRenderWindowCtx* ctx2) {
  if (!ctx1 || !ctx2) return;
  if (wglShareLists(ctx1->m_hGLRC, ctx2->m_hGLRC)) return;
  const DWORD error = GetLastError();
  _trace()->logTrace(QN_TRACE_LEVEL_WARNING,
                     "qnRendererOpenGL::_renderWindowShareCtx_win32(): sharing rendering context failed - "
                     "WRC1=0x%.8lX - WRC2=0x%.8lX - ERR_CODE=%X | %d",
                     _address(ctx1), _address(ctx2), static_cast<unsigned int>(error), static_cast<int>(error));
  qnError::getInstance()->setCode(static_cast<int>(error));
  qnError::getInstance()->setDescription(
      "qnRendererOpenGL: sharing rendering context failed - WRC1=0x%.8lX - WRC2=0x%.8lX - ERR_CODE=%X | %d",
      _address(ctx1), _address(ctx2), static_cast<unsigned int>(error), static_cast<int>(error));
}
