// Scene objects, scenes and the scene manager: per-frame update of the
// objects and the hand-over of a camera's matrices to the renderer.
#include "qnScene.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "Quarnel.h"
#include "qnError.h"
#include "qnGpuShader.h"
#include "qnRenderWindow.h"
#include "qnRenderer.h"
#include "qnTraceMgr.h"
#include "qnVectorOps.h"

namespace Quarnel_nsp {
namespace {

qnTraceMgr* _trace() { return qnTraceMgr::getInstance(); }

// Guards the index into m_states for reads, where an unknown state simply gives QN_FALSE; the
// setter goes by the stricter list in isKnownObjectState().
bool _validState(int state) { return state >= 0 && state < 64; }

}  // namespace

// ---------------------------------------------------------------------------
// qnSceneObject

qnSceneObject::qnSceneObject(const char* name)
    : m_name(name ? name : ""), m_autoSpinAngles(0.0f, 0.0f, 0.0f, 0.0f), m_pScene(nullptr) {
  for (bool& state : m_states) state = false;
}

qnSceneObject::~qnSceneObject() {
  // A scene never keeps a pointer to an object that is gone.
  if (m_pScene) m_pScene->removeObject(this);
}

// This list decides what setObjectState() accepts. A new state has to be added here too, or the
// setter refuses it with a warning.
bool qnSceneObject::isKnownObjectState(int state) {
  switch (state) {
    case QN_OBJECT_STATE_BACKGROUND:
    case QN_OBJECT_STATE_FRUSTUM_CULLING:
    case QN_OBJECT_STATE_SHOW_BOUNDING_BOX:
    case QN_OBJECT_STATE_SHOW_AXES:
    case QN_OBJECT_STATE_AUTO_SPIN:
      return true;
    default:
      return false;
  }
}

void qnSceneObject::setObjectState(int state, QN_BOOLEAN value) {
  if (!isKnownObjectState(state)) {
    _trace()->logTrace(QN_TRACE_LEVEL_WARNING, "qnSceneObject::setObjectState(): [%s] unknown object state %d.",
                       m_name.c_str(), state);
    return;
  }
  m_states[state] = value != QN_FALSE;
}

QN_BOOLEAN qnSceneObject::getObjectState(int state) const {
  return _validState(state) && m_states[state] ? QN_TRUE : QN_FALSE;
}

void qnSceneObject::setAutoSpinAngles(float x, float y, float z) { m_autoSpinAngles.set(x, y, z, 0.0f); }

// The spin angles are rates per second: a rate of 90 over 0.5 seconds turns the object by 45. A
// NaN or infinite time step is ignored, because the turns accumulate in the tripod and one bad
// value would stay there. The tripod's own update() runs whether or not the object spins.
void qnSceneObject::update(float seconds) {
  if (m_states[QN_OBJECT_STATE_AUTO_SPIN] && std::isfinite(seconds) && seconds != 0.0f) {
    // The turns are made about local axes, so their order matters: yaw already works on the
    // pitched axes, and roll on the result of both.
    if (m_autoSpinAngles.m_x != 0.0f) m_tripod.pitch(m_autoSpinAngles.m_x * seconds, QN_TRANSFORM_SPACE_LOCAL);
    if (m_autoSpinAngles.m_y != 0.0f) m_tripod.yaw(m_autoSpinAngles.m_y * seconds, QN_TRANSFORM_SPACE_LOCAL);
    if (m_autoSpinAngles.m_z != 0.0f) m_tripod.roll(m_autoSpinAngles.m_z * seconds, QN_TRANSFORM_SPACE_LOCAL);
  }
  m_tripod.update();
}

// Returns false without touching the box when there is no output or the object has no local box,
// so callers must check the result before using it.
bool qnSceneObject::getWorldBoundingBox(qnBoundingBox* box) const {
  qnBoundingBox local;
  if (!box || !_getLocalBoundingBox(&local)) return false;
  // The world box of a turned box: every world axis gathers the absolute
  // contributions of the local half-extents (the box of the 8 corners).
  // The frustum test asks for it for every drawn instance, so it runs over
  // the matrix's columns in whole vectors (the fourth row comes along and
  // is dropped).
  const float* m = m_tripod.getAbsoluteTransform();
  // m_size holds full edge lengths, so it is halved here and doubled again when the result is
  // stored.
  const float hx = local.m_size.m_x * 0.5f, hy = local.m_size.m_y * 0.5f, hz = local.m_size.m_z * 0.5f;
  const float cx = local.m_center.m_x, cy = local.m_center.m_y, cz = local.m_center.m_z;
  float centre[4], extent[4];
  for (int row = 0; row < 4; ++row) {
    centre[row] = m[12 + row] + m[row] * cx + m[4 + row] * cy + m[8 + row] * cz;
    // Absolute values make each axis add its reach whatever its sign. With half-extents 1 and 2 in
    // x and y, a turn of 90 degrees about z gives |m[4]| * 2 = 2 in world x and |m[1]| * 1 = 1 in
    // world y, so the world size is 4 by 2.
    extent[row] = std::fabs(m[row]) * hx + std::fabs(m[4 + row]) * hy + std::fabs(m[8 + row]) * hz;
  }
  box->m_center.set(centre[0], centre[1], centre[2], 1.0f);
  box->m_size.set(2.0f * extent[0], 2.0f * extent[1], 2.0f * extent[2], 0.0f);
  return true;
}

// Runs the shared part of drawing around the object's own _draw(): culling first, then the depth
// states, then the optional helpers. A culled object also loses its bounding box and axes for that
// frame.
void qnSceneObject::render(float seconds) {
  qnRenderer* renderer = Quarnel::getInstance()->getRenderer();
  if (!renderer || !Quarnel::getInstance()->canRender()) return;
  if (m_states[QN_OBJECT_STATE_FRUSTUM_CULLING] && m_pScene) {
    // Between beginRender() and endRender() the render camera is the one whose matrices are
    // loaded, so culling must use it; the active camera may be a different one. With no camera at
    // all, the object is drawn unculled.
    qnCamera* camera = m_pScene->getRenderCamera() ? m_pScene->getRenderCamera() : m_pScene->getActiveCamera();
    if (camera && camera->isObjectInFrustum(this) != QN_TRUE) return;
  }
  const bool background = m_states[QN_OBJECT_STATE_BACKGROUND];
  // Without depth test and depth writes, the object covers what was drawn before it and is covered
  // by what comes after, whatever the distance. A background object therefore has to be rendered
  // ahead of the rest.
  if (background) {
    renderer->disableRenderingState(QN_RENDERER_STATE_DEPTH_TEST);
    renderer->disableRenderingState(QN_RENDERER_STATE_DEPTH_WRITE);
  }
  _draw(seconds);
  // Both states are switched on rather than put back to their former values, so a caller that had
  // turned depth off finds it on again after a background object.
  if (background) {
    renderer->enableRenderingState(QN_RENDERER_STATE_DEPTH_WRITE);
    renderer->enableRenderingState(QN_RENDERER_STATE_DEPTH_TEST);
  }
  if (m_states[QN_OBJECT_STATE_SHOW_BOUNDING_BOX]) {
    qnBoundingBox box;
    if (getWorldBoundingBox(&box)) {
      const float colour[4] = {1.0f, 1.0f, 0.0f, 1.0f};
      // The box is already in world coordinates, so the view matrix alone is loaded; a model
      // matrix would transform it twice. The axes below are local and do need the model matrix.
      renderer->loadViewMatrix();
      renderer->drawBoundingBox(&box, colour);
    }
  }
  if (m_states[QN_OBJECT_STATE_SHOW_AXES]) {
    renderer->loadModelMatrix(m_tripod.getAbsoluteTransform());
    renderer->drawAxes(1.0f, 1.0f, 1.0f);
  }
}

// ---------------------------------------------------------------------------
// qnScene

qnScene::qnScene(const char* name)
    : m_name(name ? name : ""),
      m_bkgColor(0.0f, 0.0f, 0.0f, 1.0f),
      m_clearColorBuffer(false),
      m_pActiveCamera(nullptr),
      m_pRenderCamera(nullptr) {}

// The scene does not delete its objects; it just clears their back pointers, which would otherwise
// lead their destructors into a dead scene. The test leaves alone an object that has since been
// added to another scene.
qnScene::~qnScene() {
  for (qnSceneObject* object : m_objects)
    if (object->getScene() == this) object->_setScene(nullptr);
}

void qnScene::setBkgColor(float r, float g, float b, float a) { m_bkgColor.set(r, g, b, a); }

void qnScene::setObjectState(int state, QN_BOOLEAN value) {
  if (state != QN_OBJECT_STATE_CLEAR_COLOR_BUFFER) {
    _trace()->logTrace(QN_TRACE_LEVEL_WARNING, "qnScene::setObjectState(): [%s] unknown scene state %d.",
                       m_name.c_str(), state);
    return;
  }
  m_clearColorBuffer = value != QN_FALSE;
}

QN_BOOLEAN qnScene::getObjectState(int state) const {
  return state == QN_OBJECT_STATE_CLEAR_COLOR_BUFFER && m_clearColorBuffer ? QN_TRUE : QN_FALSE;
}

void qnScene::addObject(qnSceneObject* object) {
  if (!object) {
    _trace()->logTrace(QN_TRACE_LEVEL_WARNING, "qnScene::addObject(): [%s] null object.", m_name.c_str());
    return;
  }
  // A second entry would update the object twice per frame, and removeObject() erases a single
  // entry, leaving the other behind.
  if (std::find(m_objects.begin(), m_objects.end(), object) != m_objects.end()) return;
  m_objects.push_back(object);
  object->_setScene(this);
}

void qnScene::addObject(qnCamera* camera) {
  if (!camera) {
    _trace()->logTrace(QN_TRACE_LEVEL_WARNING, "qnScene::addObject(): [%s] null camera.", m_name.c_str());
    return;
  }
  if (std::find(m_cameras.begin(), m_cameras.end(), camera) != m_cameras.end()) return;
  m_cameras.push_back(camera);
  // The first camera added becomes the active one, so a scene with one camera needs no
  // setActiveCamera() call.
  if (!m_pActiveCamera) m_pActiveCamera = camera;
}

void qnScene::removeObject(qnSceneObject* object) {
  auto it = std::find(m_objects.begin(), m_objects.end(), object);
  if (it == m_objects.end()) return;
  m_objects.erase(it);
  // The back pointer names the scene the object was added to last, so it is cleared only if that
  // is this scene.
  if (object->getScene() == this) object->_setScene(nullptr);
}

void qnScene::removeObject(qnCamera* camera) {
  auto it = std::find(m_cameras.begin(), m_cameras.end(), camera);
  if (it == m_cameras.end()) return;
  m_cameras.erase(it);
  // No other camera of the scene takes over. Until setActiveCamera() is called or a new camera is
  // added, beginRender(nullptr) does nothing.
  if (m_pActiveCamera == camera) m_pActiveCamera = nullptr;
  if (m_pRenderCamera == camera) m_pRenderCamera = nullptr;
}

void qnScene::setActiveCamera(qnCamera* camera) {
  // Null is accepted and leaves the scene without an active camera. A camera must be added to the
  // scene first, since removeObject() can clear the pointer only for cameras it finds in the list.
  if (camera && std::find(m_cameras.begin(), m_cameras.end(), camera) == m_cameras.end()) {
    _trace()->logTrace(QN_TRACE_LEVEL_WARNING, "qnScene::setActiveCamera(): [%s] the camera is not in the scene.",
                       m_name.c_str());
    return;
  }
  m_pActiveCamera = camera;
}

// Walks the live list, so an object's update() must not add objects to this scene or remove them.
// Cameras are not updated here but in beginRender().
void qnScene::update(float seconds) {
  for (qnSceneObject* object : m_objects) object->update(seconds);
}

// Prepares the renderer for one camera, with null standing for the active one. An early return
// leaves viewport, matrices and render camera as they were, and the caller gets no sign of it.
void qnScene::beginRender(qnCamera* camera) {
  if (!camera) camera = m_pActiveCamera;
  Quarnel* engine = Quarnel::getInstance();
  qnRenderer* renderer = engine->getRenderer();
  if (!camera || !renderer || !engine->canRender()) return;
  m_pRenderCamera = camera;
  // Must come before the viewport and matrices are read below, so that they reflect the camera's
  // latest changes.
  camera->update();
  const qnViewport* viewport = camera->getViewport();
  // Either side at zero or below counts as no viewport: 640 by 0 also falls back to the whole
  // window.
  if (viewport->m_width > 0 && viewport->m_height > 0) {
    renderer->setViewport(viewport->m_x, viewport->m_y, viewport->m_width, viewport->m_height);
  } else {
    // A camera nobody gave a viewport draws into the whole window.
    const qnRenderWindowCtx* window = engine->getCurrentRenderWindow()->getCtx();
    renderer->setViewport(0, 0, window->m_width, window->m_height);
  }
  renderer->setMatrix(QN_MATRIX_TYPE_PROJECTION, camera->getProjectionMatrix());
  // Caches the view for loadModelMatrix and leaves it on the modelview stack.
  renderer->setViewMatrix(camera->getViewMatrix());
  if (m_clearColorBuffer) {
    renderer->setClearColor(m_bkgColor.m_x, m_bkgColor.m_y, m_bkgColor.m_z, m_bkgColor.m_w);
    renderer->clearColorBuffer();
  }
}

void qnScene::endRender(QN_BOOLEAN flush) {
  Quarnel* engine = Quarnel::getInstance();
  qnRenderer* renderer = engine->getRenderer();
  // Cleared ahead of the early return, so culling goes back to the active camera even if the
  // window was lost during the frame.
  m_pRenderCamera = nullptr;
  if (!renderer || !engine->canRender()) return;
  if (qnGPUShaderMgr::getInstance()->getActiveGpuShader())
    qnGPUShaderMgr::getInstance()->getActiveGpuShader()->deactivate();
  // Drops the last object's model matrix, so whatever is drawn next starts from the plain view.
  renderer->loadViewMatrix();
  if (flush == QN_TRUE) renderer->flush();
}

// ---------------------------------------------------------------------------
// qnSceneMgr

qnSceneMgr::qnSceneMgr() {}

qnSceneMgr::~qnSceneMgr() { destroyAllScenes(); }

qnSceneMgr* qnSceneMgr::getInstance() {
  // Allocated on first use and not deleted at program exit, so static objects destroyed late can
  // still call the manager.
  static qnSceneMgr* const instance = new qnSceneMgr();
  return instance;
}

qnScene* qnSceneMgr::createScene(const char* name) {
  if (!m_scenes.admits("createScene", name)) return nullptr;
  // With nothrow a failed allocation arrives at keep() as a null pointer instead of throwing from
  // here.
  return m_scenes.keep("createScene", name, new (std::nothrow) qnScene(name));
}

qnScene* qnSceneMgr::getScene(const char* name) const { return m_scenes.get(name); }

QN_RETURN_CODE qnSceneMgr::destroyScene(qnScene* scene) { return m_scenes.destroy("destroyScene", scene); }

void qnSceneMgr::destroyAllScenes() { m_scenes.destroyAll(); }

// Asks every scene rather than following the object's back pointer: an object can be listed in
// several scenes, while the pointer names just the last one. Scenes without it ignore the call.
void qnSceneMgr::_forgetObject(qnSceneObject* object) {
  for (qnScene* scene : m_scenes.items()) scene->removeObject(object);
}

void qnSceneMgr::_forgetCamera(qnCamera* camera) {
  for (qnScene* scene : m_scenes.items()) scene->removeObject(camera);
}

}  // namespace Quarnel_nsp
