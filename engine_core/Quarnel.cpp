// The engine singleton and the render window: plug-in loading, the
// renderer's start-up on a window, presentation, and shutdown in the order
// that lets every GPU object go while its context is still current.
#include "Quarnel.h"

#include <algorithm>

#include "qnCamera.h"
#include "qnError.h"
#include "qnGpuShader.h"
#include "qnGrid.h"
#include "qnImageLoader.h"
#include "qnMaterial.h"
#include "qnMesh.h"
#include "qnPluginLibrary.h"
#include "qnRenderWindow.h"
#include "qnRenderer.h"
#include "qnScene.h"
#include "qnSkybox.h"
#include "qnTexture.h"
#include "qnTraceMgr.h"

namespace Quarnel_nsp {
namespace {

const char* const kImageLoaderFile = "qnImageLoaderFreeImage.qnp";
const char* const kOpenGLRendererFile = "qnRendererOpenGL.qnp";

qnTraceMgr* _trace() { return qnTraceMgr::getInstance(); }

// Leaves the code and a prefixed text in the qnError singleton, where a caller that got a bare
// null or error code can read the reason. It writes no trace, so the failing methods below log
// separately.
void _setError(QN_RETURN_CODE code, const char* text) {
  qnError::getInstance()->setCode(code);
  qnError::getInstance()->setDescription("Quarnel: %s", text);
}

}  // namespace

// ---------------------------------------------------------------------------
// qnRenderWindow

qnRenderWindow::qnRenderWindow() {}

// Runs the same teardown as an explicit destroy(), so deleting a window whose context is still
// alive gives that context back through the renderer.
qnRenderWindow::~qnRenderWindow() { destroy(); }

// Fills the context record from the arguments and lets the renderer build the GL context on it.
// The window is not made current here; Quarnel::setCurrentRenderWindow() does that and accepts a
// window only once it is created.
QN_RETURN_CODE qnRenderWindow::create(HWND window, int width, int height, int bitsPerPixel, int depthBits,
                                      int stencilBits, int fsaaLevel) {
  qnRenderer* renderer = qnRenderer::getInstance();
  if (!renderer || !window) {
    _trace()->logTrace(QN_TRACE_LEVEL_WARNING, "qnRenderWindow::create(): %s - no render window created.",
                       renderer ? "no window given" : "no renderer initialized");
    return QN_RETURN_CODE_ERROR;
  }
  // A second create() would overwrite the handles of the live context in the record, so destroy()
  // has to come first.
  if (isCreated()) {
    _trace()->logTrace(QN_TRACE_LEVEL_WARNING, "qnRenderWindow::create(): the render window is already created.");
    return QN_RETURN_CODE_ERROR;
  }
  // Keep the render-state cache the record was built with: it describes a
  // fresh GL context, which is what the new context is.
  m_ctx.m_width = width;
  m_ctx.m_height = height;
  m_ctx.m_bitsPerPixel = bitsPerPixel;
  m_ctx.m_depthBits = depthBits;
  m_ctx.m_stencilBits = stencilBits;
  m_ctx.m_fsaaLevel = fsaaLevel;
  m_ctx.m_hWnd = window;
  const QN_RETURN_CODE result = renderer->renderWindowCreate(&m_ctx);
  if (result != QN_RETURN_CODE_OK) {
    // A failed creation may hold a device context; the renderer gives back
    // whatever the record names.
    renderer->renderWindowDestroy(&m_ctx);
    m_ctx.invalidate();
    _trace()->logTrace(QN_TRACE_LEVEL_WARNING, "qnRenderWindow::create(): the renderer refused the window (code %d).",
                       static_cast<int>(result));
    return result;
  }
  _trace()->logTrace(QN_TRACE_LEVEL_DEBUG, "qnRenderWindow::create(): render window %dx%d created.", width, height);
  return QN_RETURN_CODE_OK;
}

// Gives the context back and returns the record to a state create() can start from. A window that
// is not created is left alone.
void qnRenderWindow::destroy() {
  if (!isCreated()) return;
  // The program in use lives in this context: however the current window
  // goes (here, or through Quarnel::destroyRenderWindow, which comes here),
  // the active effect's turn ends with it, so that its setters keep their
  // values for the next activation instead of calling GL with no context.
  if (Quarnel::getInstance()->getCurrentRenderWindow() == this) qnGPUShaderMgr::getInstance()->_setActiveGpuShader(nullptr);
  // With no renderer instance there is nobody to release the context through; the record is still
  // cleared below.
  if (qnRenderer* renderer = qnRenderer::getInstance()) renderer->renderWindowDestroy(&m_ctx);
  m_ctx.invalidate();
  m_ctx.m_hDC = nullptr;
  m_ctx.m_hGLRC = nullptr;
  m_ctx.m_hDCWnd = nullptr;
  // create() keeps whatever state cache it finds, so the cache must describe a fresh GL context
  // again before this window can be created a second time.
  m_ctx.m_rendererCtx.setInitialGLState();
}

// ---------------------------------------------------------------------------
// Quarnel

Quarnel::Quarnel()
    : m_started(false), m_pImageLoaderLibrary(nullptr), m_pRendererLibrary(nullptr), m_pCurrentWindow(nullptr) {}

// Releases nothing itself: teardown is the work of shutdown(), and the instance handed out by
// getInstance() is not deleted.
Quarnel::~Quarnel() {}

Quarnel* Quarnel::getInstance() {
  // Never destroyed: plug-ins and programs may still reach it while static
  // objects are being destroyed at exit.
  static Quarnel* const instance = new Quarnel();
  return instance;
}

// Stores the base path and loads the image loader plug-in. The path is replaced on every call,
// even when the engine is already started, while the plug-in is loaded just on the first call
// after construction or shutdown().
QN_RETURN_CODE Quarnel::startup(const char* basePath) {
  m_basePath = basePath ? basePath : "";
  // resolvePath() joins by plain concatenation, so the separator is added here: "data" becomes
  // "data/". An empty path stays empty, because a lone "/" would turn relative names into absolute
  // ones.
  if (!m_basePath.empty() && m_basePath.back() != '/') m_basePath += '/';
  if (m_started) return QN_RETURN_CODE_OK;
  m_started = true;

  m_pImageLoaderLibrary = new qnPluginLibrary();
  // The order matters: getPlugin() is read after load() succeeded, and the plug-in is started
  // after its type is known. If any step fails the library is deleted and the pointer nulled,
  // which is what getImageLoader() tests.
  if (m_pImageLoaderLibrary->load(kImageLoaderFile) != QN_RETURN_CODE_OK ||
      m_pImageLoaderLibrary->getPlugin()->m_type != QN_PLUGIN_TYPE_IMAGE_LOADER ||
      m_pImageLoaderLibrary->getPlugin()->startup() != QN_RETURN_CODE_OK) {
    delete m_pImageLoaderLibrary;
    m_pImageLoaderLibrary = nullptr;
    _trace()->logTrace(QN_TRACE_LEVEL_WARNING,
                       "Quarnel::startup(): image loader [%s] not available - images cannot be loaded.",
                       kImageLoaderFile);
    _setError(QN_RETURN_CODE_ERROR, "image loader not available.");
    return QN_RETURN_CODE_ERROR;
  }
  _trace()->logTrace(QN_TRACE_LEVEL_DEBUG, "Quarnel::startup(): engine started, base path [%s].", m_basePath.c_str());
  return QN_RETURN_CODE_OK;
}

// Loads the renderer plug-in and registers it as the qnRenderer instance. Once one is loaded,
// later calls return its type whatever type they ask for. The GL side starts later, in
// startupRenderer(), because that needs a current window.
QN_RENDERER_TYPE Quarnel::initializeRenderer(QN_RENDERER_TYPE type) {
  if (m_pRendererLibrary) return qnRenderer::getInstance()->getRendererType();
  if (type != QN_RENDERER_OPENGL) {
    _trace()->logTrace(QN_TRACE_LEVEL_WARNING, "Quarnel::initializeRenderer(): unknown renderer type %d.",
                       static_cast<int>(type));
    _setError(QN_RETURN_CODE_BAD_PARAMETER, "unknown renderer type.");
    return QN_RENDERER_NONE;
  }
  auto* library = new qnPluginLibrary();
  if (library->load(kOpenGLRendererFile) != QN_RETURN_CODE_OK) {
    delete library;
    return QN_RENDERER_NONE;  // the loader traced and set the error
  }
  if (library->getPlugin()->m_type != QN_PLUGIN_TYPE_RENDERER) {
    _trace()->logTrace(QN_TRACE_LEVEL_WARNING, "Quarnel::initializeRenderer(): [%s] is not a renderer plug-in.",
                       library->getPath());
    _setError(QN_RETURN_CODE_ERROR, "the renderer plug-in is not a renderer.");
    delete library;
    return QN_RENDERER_NONE;
  }
  // The type test above is what makes this cast safe: renderer plug-ins
  // derive from qnRenderer.
  auto* renderer = static_cast<qnRenderer*>(library->getPlugin());
  // Registration is what lets qnRenderWindow and getRenderer() reach the renderer through
  // qnRenderer::getInstance(). The library is stored after the type test, so a non-null
  // m_pRendererLibrary means a real renderer.
  renderer->setInstance();
  m_pRendererLibrary = library;
  _trace()->logTrace(QN_TRACE_LEVEL_DEBUG, "Quarnel::initializeRenderer(): renderer [%s] loaded.",
                     renderer->getRendererTypeName());
  return renderer->getRendererType();
}

// Goes by the library pointer rather than the instance alone, so it answers null before
// initializeRenderer() succeeds and again after shutdown().
qnRenderer* Quarnel::getRenderer() const { return m_pRendererLibrary ? qnRenderer::getInstance() : nullptr; }

// The cast relies on startup() having kept the library only when its plug-in reported the image
// loader type.
qnImageLoader* Quarnel::getImageLoader() const {
  return m_pImageLoaderLibrary ? static_cast<qnImageLoader*>(m_pImageLoaderLibrary->getPlugin()) : nullptr;
}

bool Quarnel::canRender() const { return getRenderer() && m_pCurrentWindow && m_pCurrentWindow->isCreated(); }

// With base path "data/", "tex/a.png" gives "data/tex/a.png" and "/tmp/a.png" stays as it is. A
// null path gives an empty string.
std::string Quarnel::resolvePath(const char* path) const {
  if (!path) return std::string();
  if (path[0] == '/') return path;
  return m_basePath + path;
}

// Makes an empty window object owned by the engine. The caller goes on with the window's create(),
// then setCurrentRenderWindow(), then startupRenderer(), and returns it through
// destroyRenderWindow() or leaves it to shutdown().
qnRenderWindow* Quarnel::createRenderWindow() {
  if (!getRenderer()) {
    _trace()->logTrace(QN_TRACE_LEVEL_WARNING, "Quarnel::createRenderWindow(): no renderer initialized.");
    _setError(QN_RETURN_CODE_ERROR, "no renderer initialized.");
    return nullptr;
  }
  auto* window = new qnRenderWindow();
  m_windows.push_back(window);
  return window;
}

// Looks the pointer up in the engine's list before touching the object, so a null or unlisted
// pointer is refused without being dereferenced.
QN_RETURN_CODE Quarnel::destroyRenderWindow(qnRenderWindow* window) {
  auto it = std::find(m_windows.begin(), m_windows.end(), window);
  if (!window || it == m_windows.end()) {
    _trace()->logTrace(QN_TRACE_LEVEL_WARNING, "Quarnel::destroyRenderWindow(): not a render window of the engine.");
    return QN_RETURN_CODE_BAD_PARAMETER;
  }
  m_windows.erase(it);
  // Must run while m_pCurrentWindow still names this window: destroy() compares the two to decide
  // whether the active effect has to be dropped.
  window->destroy();
  if (m_pCurrentWindow == window) m_pCurrentWindow = nullptr;
  delete window;
  return QN_RETURN_CODE_OK;
}

// Makes a window's context current; null detaches the current one. The window must be in the
// engine's list and already created.
QN_RETURN_CODE Quarnel::setCurrentRenderWindow(qnRenderWindow* window) {
  qnRenderer* renderer = getRenderer();
  if (!renderer) return QN_RETURN_CODE_ERROR;
  if (window && std::find(m_windows.begin(), m_windows.end(), window) == m_windows.end()) {
    _trace()->logTrace(QN_TRACE_LEVEL_WARNING, "Quarnel::setCurrentRenderWindow(): not a render window of the engine.");
    return QN_RETURN_CODE_BAD_PARAMETER;
  }
  if (window && !window->isCreated()) {
    _trace()->logTrace(QN_TRACE_LEVEL_WARNING, "Quarnel::setCurrentRenderWindow(): the render window is not created.");
    return QN_RETURN_CODE_INVALID_RENDER_WINDOW;
  }
  // The program in use belongs to the context that was current: no effect
  // is active in another one until it is activated there.
  if (window != m_pCurrentWindow) qnGPUShaderMgr::getInstance()->_setActiveGpuShader(nullptr);
  m_pCurrentWindow = window;
  // The result counts just for a real window; detaching with null reports success either way.
  const int made = renderer->renderWindowMakeCurrent(window ? window->getCtx() : nullptr);
  if (window && !made) {
    _trace()->logTrace(QN_TRACE_LEVEL_WARNING,
                       "Quarnel::setCurrentRenderWindow(): the context could not be made current.");
    return QN_RETURN_CODE_RENDERING_CONTEXT_FAILED;
  }
  return QN_RETURN_CODE_OK;
}

// Starts the GL side of the renderer. It needs both a renderer from initializeRenderer() and a
// created window made current, and reports which of the two is lacking.
QN_RETURN_CODE Quarnel::startupRenderer() {
  qnRenderer* renderer = getRenderer();
  if (!renderer) {
    _trace()->logTrace(QN_TRACE_LEVEL_WARNING, "Quarnel::startupRenderer(): no renderer initialized.");
    _setError(QN_RETURN_CODE_ERROR, "no renderer initialized.");
    return QN_RETURN_CODE_ERROR;
  }
  if (!canRender()) {
    _trace()->logTrace(QN_TRACE_LEVEL_WARNING, "Quarnel::startupRenderer(): no current render window.");
    _setError(QN_RETURN_CODE_INVALID_RENDER_WINDOW, "no current render window.");
    return QN_RETURN_CODE_INVALID_RENDER_WINDOW;
  }
  return renderer->startup();
}

// Presents the current window by swapping its buffers. Without a window to render to it returns an
// error code and writes no trace, unlike the set-up calls.
QN_RETURN_CODE Quarnel::displayCurrentRenderWindow() {
  if (!canRender()) return QN_RETURN_CODE_INVALID_RENDER_WINDOW;
  return getRenderer()->renderWindowSwapBuffers(m_pCurrentWindow->getCtx()) ? QN_RETURN_CODE_OK : QN_RETURN_CODE_ERROR;
}

// Shared body of the create methods: builds a T from its name and records it in m_objects, which
// owns it until destroyObject() or shutdown(). Names are not compared with existing ones, so two
// objects may share one. The method argument serves the trace text.
template <class T>
T* Quarnel::_createObject(const char* method, const char* name) {
  if (!name || !name[0]) {
    _trace()->logTrace(QN_TRACE_LEVEL_WARNING, "Quarnel::%s(): an object needs a name.", method);
    _setError(QN_RETURN_CODE_BAD_PARAMETER, "an object needs a name.");
    return nullptr;
  }
  T* object = new T(name);
  m_objects.push_back(object);
  return object;
}

qnMesh* Quarnel::createMesh(const char* name) { return _createObject<qnMesh>("createMesh", name); }
qnSkybox* Quarnel::createSkybox(const char* name) { return _createObject<qnSkybox>("createSkybox", name); }
qnGrid* Quarnel::createGrid(const char* name) { return _createObject<qnGrid>("createGrid", name); }

// Refuses null and pointers not in m_objects, so a second destroy of the same pointer returns an
// error instead of deleting twice, as long as no new object has taken that address.
QN_RETURN_CODE Quarnel::destroyObject(qnSceneObject* object) {
  auto it = std::find(m_objects.begin(), m_objects.end(), object);
  if (!object || it == m_objects.end()) return QN_RETURN_CODE_BAD_PARAMETER;
  m_objects.erase(it);
  // The scene manager has to forget the object while it still exists, or a scene could keep a
  // dangling pointer.
  qnSceneMgr::getInstance()->_forgetObject(object);
  delete object;
  return QN_RETURN_CODE_OK;
}

// Tears down users before what they use: scenes, cameras and objects, then materials, effects and
// textures, then windows, and the plug-ins last. The windows go through destroyRenderWindow(),
// which needs the renderer, so the renderer's library must outlive them.
QN_RETURN_CODE Quarnel::shutdown() {
  // Objects first: they hold buffer objects, and their materials, effects
  // and textures must still exist while they go.
  qnSceneMgr::getInstance()->destroyAllScenes();
  qnCameraMgr::getInstance()->destroyAllCameras();
  // Deleted directly rather than through destroyObject(), which would erase from the list being
  // walked; the scenes that could refer to the objects are already destroyed.
  for (qnSceneObject* object : m_objects) delete object;
  m_objects.clear();
  qnMaterialMgr::getInstance()->destroyAllMaterials();
  qnGPUShaderMgr::getInstance()->killAllGpuShaders();
  qnTextureMgr::getInstance()->destroyAllTextures();

  while (!m_windows.empty()) destroyRenderWindow(m_windows.back());
  m_pCurrentWindow = nullptr;

  if (m_pRendererLibrary) {
    // The plug-in's own shutdown() runs before its library is deleted, since the plug-in pointer
    // comes from that library.
    m_pRendererLibrary->getPlugin()->shutdown();
    delete m_pRendererLibrary;  // deletes the renderer, which clears qnRenderer's instance
    m_pRendererLibrary = nullptr;
  }
  if (m_pImageLoaderLibrary) {
    m_pImageLoaderLibrary->getPlugin()->shutdown();
    delete m_pImageLoaderLibrary;
    m_pImageLoaderLibrary = nullptr;
  }
  // Lets a later startup() load the plug-ins again.
  m_started = false;
  _trace()->logTrace(QN_TRACE_LEVEL_DEBUG, "Quarnel::shutdown(): done.");
  return QN_RETURN_CODE_OK;
}

}  // namespace Quarnel_nsp
