// The renderer object itself: factory, identity and the log functions.
#include "qnRendererOpenGL.h"

#include "qnPluginFrame.h"
#include "qnTraceMgr.h"

namespace {
const char* const kUnitTag = "qnRendererOpenGL";
}

QN_PLUGIN_EXPORT qnPlugin* createPlugin() {
  return qnPluginFrame::create<qnRendererOpenGL>(kUnitTag, __LINE__);
}

qnRendererOpenGL::qnRendererOpenGL() {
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
