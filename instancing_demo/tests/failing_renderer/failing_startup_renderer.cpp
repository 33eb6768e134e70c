// A stand-in for the OpenGL renderer plug-in whose start-up always fails,
// so that a test reaches the demo's "Could not startup renderer" path: no
// real driver refuses the renderer's start-up once a window and its context
// exist. Everything else is the real renderer, built from its own units; only
// the factory is replaced, so that it makes the failing kind.
//
// The product's class is final; here alone it is declared without that mark
// so that the stand-in can derive from it. The engine reaches start-up
// through the plug-in interface, so the override is what it calls.
#include "_gl_entry_points.h"
#include "platform/win32_api.h"
#include "qnLinkedList.h"
#include "qnRenderer.h"
#define final
#include "qnRendererOpenGL.h"
#undef final

#define createPlugin _createRealRendererPlugin
#include "qnRendererOpenGL.cpp"
#undef createPlugin

#include "qnError.h"

namespace {

class qnRendererFailingStartup final : public qnRendererOpenGL {
 public:
  QN_RETURN_CODE startup() override {
    qnError::getInstance()->setCode(QN_RETURN_CODE_ERROR);
    qnError::getInstance()->setDescription("qnRendererOpenGL: start-up refused by the test's stand-in.");
    return QN_RETURN_CODE_ERROR;
  }
};

}  // namespace

extern "C" QN_PLUGIN_EXPORT qnPlugin* createPlugin() {
  return qnPluginFrame::create<qnRendererFailingStartup>(kUnitTag, __LINE__);
}
