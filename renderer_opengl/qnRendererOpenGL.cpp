// The renderer object itself: factory, identity and the log functions.
#include "qnRendererOpenGL.h"

#include "qnPluginExport.h"
#include "qnPluginFrame.h"
#include "qnTraceMgr.h"

namespace {
const char* const kUnitTag = "qnRendererOpenGL";
}

extern "C" QN_PLUGIN_EXPORT qnPlugin* createPlugin() {
  return qnPluginFrame::create<qnRendererOpenGL>(kUnitTag, __LINE__);
}

// Everything starts in the not-started state: no current window, no entry
// points, no quadrics, no light table, no query object.
qnRendererOpenGL::qnRendererOpenGL()
    : m_pCurrentRenderWindow(nullptr),
      m_pCurrentRendererCtx(nullptr),
      m_wglGetExtensionsStringARB(nullptr),
      m_wglChoosePixelFormatARB(nullptr),
      m_wglGetPixelFormatAttribivARB(nullptr),
      m_gl(),
      m_pLightTable(nullptr),
      m_pQuadric1(nullptr),
      m_pQuadric2(nullptr),
      m_queryObject(0),
      m_pCurrentMaterial(nullptr),
      m_pCurrentLight(nullptr) {
  static const qnPluginFrame::Identity identity = {
      QN_PLUGIN_TYPE_RENDERER, "qnRendererOpenGL", "Quarnel OpenGL Renderer Plugin", "BUILD: [%s @ %s]", 1, 1, 0};
  qnPluginFrame::fillIdentity(this, identity, __DATE__, __TIME__);
}

// GL objects are released by shutdown, never here.
qnRendererOpenGL::~qnRendererOpenGL() {}

void qnRendererOpenGL::setInstance() { m_pInstance = this; }

QN_RENDERER_TYPE qnRendererOpenGL::getRendererType() { return QN_RENDERER_OPENGL; }

const char* qnRendererOpenGL::getRendererTypeName() { return "QN_RENDERER_OPENGL"; }

void _logInfo(const char* format, ...) {
  va_list args;
  va_start(args, format);
  qnPluginFrame::logV(QN_TRACE_LEVEL_INFO, "qnRendererOpenGL INFO: %s", format, args);
  va_end(args);
}

void _logWarning(const char* format, ...) {
  va_list args;
  va_start(args, format);
  qnPluginFrame::logV(QN_TRACE_LEVEL_WARNING, "qnRendererOpenGL *** WARNING ***: %s", format, args);
  va_end(args);
}
