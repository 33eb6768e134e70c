/*
 * Runs an instancing benchmark: it starts the engine, builds a small scene and draws a ring of
 * copies of one low-detail sphere in one of six selectable ways, F1 to F6. init has to succeed
 * before renderFrame does anything; each frame then takes in the waiting input, moves the camera,
 * draws the scene with the ring and lays the figures over it. Window events reach the frame
 * through a queue guarded by a mutex, while mode keys go through atomics so that they can be held
 * until hardware instancing is decided. shutdown closes the input before it releases the engine's
 * objects.
 */
#include "InstancingDemo.h"

#include <cstdio>
#include <cstring>

#include "Quarnel.h"
#include "demo_shell.h"
#include "qnCamera.h"
#include "qnGpuShader.h"
#include "qnGrid.h"
#include "qnHardwareCaps.h"
#include "qnMaterial.h"
#include "qnMesh.h"
#include "qnRenderWindow.h"
#include "qnRenderer.h"
#include "qnScene.h"
#include "qnSkybox.h"
#include "qnTexture.h"
#include "qnTraceMgr.h"

// The two build constants of a configuration; the reference build has a
// 20 x 20 ring element and 10,000 instances.
#ifndef QN_DEMO_RING_SUBDIVISIONS
#define QN_DEMO_RING_SUBDIVISIONS 20
#endif
#ifndef QN_DEMO_RING_INSTANCES
#define QN_DEMO_RING_INSTANCES 10000
#endif
// The default of 10,000 gives 25 whole batches of 400. Only the build constant is checked here; a
// size handed to the two-argument constructor does not pass through this test.
static_assert(QN_DEMO_RING_INSTANCES % demo::GI_UNIFORM_BATCH == 0,
              "the instanced modes draw whole batches: the ring size must be a multiple of 400");

using namespace Quarnel_nsp;

namespace {

constexpr int SHADER_TEXT_SIZE = 16384;
// More queued input than this means the render thread is not draining (a
// long stall); older events are kept and newer ones dropped.
constexpr size_t MAX_QUEUED_INPUT = 4096;

// These numbers must match the RCDATA entries linked into the executable, where loadShaderSource
// looks them up. The lighting pixel shader is shared by five effects; only the ground's ring
// shader has a pixel shader of its own.
constexpr int RES_PIXEL_LIGHTING = 1000;
constexpr int RES_VERTEX_EFFECT7 = 1001;
constexpr int RES_VERTEX_EFFECT7_V2 = 1002;
constexpr int RES_VERTEX_GI = 1003;
constexpr int RES_VERTEX_GI_V2 = 1004;
constexpr int RES_VERTEX_PSEUDO = 1005;
constexpr int RES_VERTEX_RING = 1010;
constexpr int RES_PIXEL_RING = 1011;

qnTraceMgr* _trace() { return qnTraceMgr::getInstance(); }

}  // namespace

InstancingDemo::InstancingDemo(int ringSubdivisions, int ringInstances)
    : m_ringSubdivisions(ringSubdivisions), m_ringInstances(ringInstances) {
  m_flags.set(demo::FLAG_MODE_F1 + 3, 1);  // pseudo-instancing (F4) is the start mode
  m_ring.resize(ringInstances);
  // Both buffers get their full size once and are reused for each effect. loadShaderSource
  // receives only a bare pointer and checks against SHADER_TEXT_SIZE, so they must never be
  // smaller than that.
  m_vertexText.assign(SHADER_TEXT_SIZE, 0);
  m_pixelText.assign(SHADER_TEXT_SIZE, 0);
}

InstancingDemo::InstancingDemo() : InstancingDemo(QN_DEMO_RING_SUBDIVISIONS, QN_DEMO_RING_INSTANCES) {}

// Gives null before the scene exists and after it is forgotten, so callers test the result before
// they steer anything.
qnCamera* InstancingDemo::activeCamera() const { return m_pScene ? m_pScene->getActiveCamera() : nullptr; }

// --- bring-up --------------------------------------------------------------------

int InstancingDemo::init(HWND window, int width, int height) {
  m_width = width;
  m_height = height;
  // Decided anew on this start; mode keys are held until then.
  m_hwInstancingAvailable.store(-1);
  _trace()->setTraceLevel(QN_TRACE_LEVEL_INFO);
  {
    // The size given here is the window's from now on; a resize that comes
    // while the engine starts is kept for the camera.
    std::lock_guard<std::mutex> lock(m_inputMutex);
    // Events left over from an earlier run are dropped. In the resize-only stage queueInput turns
    // mouse and wheel events away, while onResize still records a new size.
    m_inputQueue.clear();
    m_resizePending = false;
    m_inputStage.store(INPUT_RESIZE_ONLY);
  }

  if (startupEngine(window, width, height) != 0) {
    _abandonStart();
    return 1;
  }

  m_pScene = qnSceneMgr::getInstance()->createScene("Main_Scene");
  if (m_pScene) {
    m_pScene->setBkgColor(0.5f, 0.5f, 0.7f, 1.0f);
    m_pScene->setObjectState(QN_OBJECT_STATE_CLEAR_COLOR_BUFFER, QN_TRUE);
  }

  // This has to come before createShaders, because buildEffect copies the light arrays into the
  // uniforms of each lit effect.
  initLights();

  if (createShaders() != 0) {
    _abandonStart();
    return 1;
  }
  // The decision waits until the effects are built, because createShaders can still raise
  // m_hwInstancingFound from 0 to 1. A mode key held since the start of init is applied here.
  _decideHwInstancing(m_hwInstancingFound);

  createCamera();
  // From here on there may be a camera to steer, so mouse and wheel events are queued too. A
  // resize recorded earlier stays pending until the first drainInput.
  m_inputStage.store(INPUT_OPEN);
  createSkybox();
  createGrid();
  // Materials come after the shaders, whose pointers they take, and before the meshes, which refer
  // to them by name.
  createMaterials();
  createMeshes();

  m_font.setFaceName("Verdana");
  m_font.m_height = 12;
  qnRenderer* renderer = qnRenderer::getInstance();
  renderer->createFont(&m_font);

  // Benchmark figures mean nothing if swaps wait for the retrace.
  renderer->disableRenderingState(QN_RENDERER_STATE_VSYNC);

  // The materials all exist now, and the first frame sorts them once before it draws.
  m_classifyPending = 1;
  // Set last, because renderFrame returns at once while this flag is not 1.
  m_flags.set(demo::FLAG_RUNNING, 1);
  return 0;
}

// Brings the engine up in a fixed order: choose the renderer, create the window, make it current,
// start the renderer, and only then ask for the hardware's abilities. On failure it shows a
// message and returns 1, leaving the engine's release to _abandonStart.
int InstancingDemo::startupEngine(HWND window, int width, int height) {
  Quarnel* engine = Quarnel::getInstance();
  engine->startup("./");

  if (engine->initializeRenderer(QN_RENDERER_OPENGL) != QN_RENDERER_OPENGL) {
    showErrorBox("Could not initialize OpenGL renderer. Demo startup failed.");
    return 1;
  }

  m_pRenderWindow = engine->createRenderWindow();
  if (!m_pRenderWindow || m_pRenderWindow->create(window, width, height, 32, 24, 8, 0) != QN_RETURN_CODE_OK) {
    showErrorBox("Could not create a render window. Demo startup failed.");
    return 1;
  }

  engine->setCurrentRenderWindow(m_pRenderWindow);
  if (engine->startupRenderer() != QN_RETURN_CODE_OK) {
    showErrorBox("Could not startup renderer. Demo startup failed.");
    return 1;
  }

  qnRenderer* renderer = qnRenderer::getInstance();
  renderer->resetRenderingStates();

  qnHardwareCaps* caps = renderer->getHardwareCaps();
  // Two results come out of this probe. Found means the instanced effects must build or the start
  // fails; candidate means createShaders may try them and carry on without them.
  m_hwInstancingFound = 0;
  m_hwInstancingCandidate = false;
  // The device ID is tried first, and the renderer string is the fallback when the database has no
  // entry for it.
  int index = caps->GPU_DB_GetIndexFromDeviceID();
  if (index == -1) {
    const char* model = caps->getHardwareModelStr();
    if (model && model[0] != '\0') index = qnHardwareCaps::GPU_DB_GetIndexFromRendererString(model);
  }
  // An NVIDIA entry with level 400 counts as found. One with level 399, or a controller of another
  // vendor, goes on to the driver's capability test and can at best become a candidate.
  if (index != -1 && caps->getGPUVendor() == QN_GPU_VENDOR_NVIDIA && qnHardwareCaps::GPU_DB_Getlevel(index) >= 400) {
    m_hwInstancingFound = 1;
  } else if (caps->getGPUCap(QN_GPU_CAP_GEOMETRY_INSTANCING) == QN_TRUE) {
    // Controllers the database does not vouch for still get the instanced
    // modes when the driver offers instanced drawing and the two instancing
    // effects build on it (decided in createShaders).
    m_hwInstancingCandidate = true;
  }

  if (caps->getOpenGLMajorVersion() < 2) {
    showErrorBox(
        "This demo requires an OpenGL 2.0 compliant graphics controller. Startup failed.\n\rNVIDIA Geforce 6 and "
        "higher (with the latest Forceware drivers)\n\ror ATI Radeon X1000 and higher (with the latest Catalyst "
        "drivers) are good choice!");
    m_pRenderWindow->destroy();
    return 1;
  }
  return 0;
}

// Runs before _decideHwInstancing in both of its uses, so m_hwInstancingAvailable is still -1
// afterwards and a later mode key is held for the next init.
void InstancingDemo::_abandonStart() {
  // Whatever step failed, the engine took the image loader and perhaps the
  // renderer and a render window: its shutdown releases all it made.
  _closeInput();
  // A mode key held for the decision has nothing left to act on.
  m_pendingModeKey.exchange(-1);
  Quarnel* engine = Quarnel::getInstance();
  if (m_pRenderWindow) engine->destroyRenderWindow(m_pRenderWindow);
  m_pRenderWindow = nullptr;
  engine->shutdown();
  m_pScene = nullptr;
  m_pEffectGI = m_pEffectGIv2 = m_pEffect7 = m_pEffect7v2 = m_pPseudoInstancing = m_pRingShader = nullptr;
}

// A bluish and a reddish light stand on opposite sides of the origin. Effects receive these values
// once, when they are built, so changing the arrays later does not alter an effect that already
// exists.
void InstancingDemo::initLights() {
  m_lightPositions[0].set(-460.0f, 100.0f, -460.0f, 1.0f);
  m_lightDiffuse[0].set(0.6f, 0.6f, 0.9f, 1.0f);
  m_lightPositions[1].set(460.0f, 100.0f, 460.0f, 1.0f);
  m_lightDiffuse[1].set(0.9f, 0.6f, 0.6f, 1.0f);
}

// --- effects -------------------------------------------------------------------------

int InstancingDemo::loadShaderSource(int resourceId, char* buffer) {
  // A null name selects the running executable. The locked resource memory belongs to that module,
  // so nothing has to be freed here, and the text is copied out because it needs a terminator
  // added.
  HMODULE module = GetModuleHandleA(nullptr);
  HRSRC info = FindResourceA(module, MAKEINTRESOURCEA(resourceId), RT_RCDATA);
  if (!info) return 1;
  const DWORD size = SizeofResource(module, info);
  HGLOBAL handle = LoadResource(module, info);
  if (!handle) return 1;
  const void* data = LockResource(handle);
  if (!data) return 1;
  // Equality is refused too, since the terminator needs a byte: of the 16384 bytes, at most 16383
  // can be shader text. On each failure path the buffer is left untouched.
  if (size >= static_cast<DWORD>(SHADER_TEXT_SIZE)) {
    _trace()->logTrace(QN_TRACE_LEVEL_WARNING,
                       "InstancingDemo::loadShaderSource(): resource %d (%lu bytes) does not fit its buffer.",
                       resourceId, static_cast<unsigned long>(size));
    return 1;
  }
  std::memcpy(buffer, data, size);
  buffer[size] = '\0';
  return 0;
}

// Compiles both stages into a new effect and returns null if either fails, after removing the
// half-built effect from the manager. quiet holds back only the message box; the trace still gets
// the driver's log.
qnGpuShader* InstancingDemo::createGpuShader(const char* name, const char* vertexText, const char* pixelText,
                                             bool quiet) {
  qnGPUShaderMgr* manager = qnGPUShaderMgr::getInstance();
  qnGpuShader* effect = manager->createGPUShader(name);
  if (!effect) return nullptr;

  // The length passed includes the terminating zero, hence the plus one.
  if (effect->loadVertexShaderFromMemory(vertexText, static_cast<int>(std::strlen(vertexText)) + 1) !=
      QN_RETURN_CODE_OK) {
    // The log is read from the effect itself, so both reports have to come before killGpuShader.
    if (!quiet) showErrorBox("[%s] Vertex Shader Error: %s", name, effect->getVertexShaderLog());
    _trace()->logTrace(QN_TRACE_LEVEL_WARNING, "[%s] Vertex Shader Error: %s", name, effect->getVertexShaderLog());
    manager->killGpuShader(effect);
    return nullptr;
  }
  if (effect->loadPixelShaderFromMemory(pixelText, static_cast<int>(std::strlen(pixelText)) + 1) !=
      QN_RETURN_CODE_OK) {
    if (!quiet) showErrorBox("[%s] Pixel Shader Error: %s", name, effect->getPixelShaderLog());
    _trace()->logTrace(QN_TRACE_LEVEL_WARNING, "[%s] Pixel Shader Error: %s", name, effect->getPixelShaderLog());
    manager->killGpuShader(effect);
    return nullptr;
  }
  return effect;
}

// Returns 0 with a ready effect in the slot. If compiling fails the slot keeps its old value, but
// if only the program log reports trouble the slot already holds the new effect. A caller that
// carries on after a failure therefore has to release what the slot holds, as createShaders does
// for the optional pair.
int InstancingDemo::buildEffect(qnGpuShader** slot, const char* name, int vertexId, int pixelId, bool lit,
                                bool quiet) {
  // The buffers still hold the previous effect's text, and loadShaderSource writes nothing when it
  // fails. Without the clearing, a missing resource would silently build the previous shader under
  // a new name.
  std::memset(m_vertexText.data(), 0, m_vertexText.size());
  std::memset(m_pixelText.data(), 0, m_pixelText.size());
  // A missing resource leaves an empty text, which then fails to compile
  // with the driver's own message.
  loadShaderSource(vertexId, m_vertexText.data());
  loadShaderSource(pixelId, m_pixelText.data());

  qnGpuShader* effect = createGpuShader(name, m_vertexText.data(), m_pixelText.data(), quiet);
  if (!effect) return 1;
  *slot = effect;

  // Uniforms are set on the program in use, so the effect is active while its constant values are
  // filled in. Any non-null program log counts as a failure.
  effect->activate();
  if (const char* log = effect->getProgramLog()) {
    if (!quiet) showErrorBox("[%s] GPU Shader Error: %s", effect->getName(), log);
    _trace()->logTrace(QN_TRACE_LEVEL_WARNING, "[%s] GPU Shader Error: %s", effect->getName(), log);
    return 1;
  }
  if (lit) {
    effect->setUniform4fv("light_position", 2, m_lightPositions);
    effect->setUniform4fv("light_diffuse", 2, m_lightDiffuse);
  }
  // The colour texture is read from unit 0. This never changes, so it is set once here, unlike the
  // view matrix, which is set again in each frame that needs it.
  effect->setUniform1i("colorMap", 0);
  effect->deactivate();
  return 0;
}

int InstancingDemo::createShaders() {
  // A controller accepted by the database has to build both instancing effects; a failure here is
  // shown to the user and ends the start.
  if (m_hwInstancingFound == 1) {
    if (buildEffect(&m_pEffectGI, "Effect_GI", RES_VERTEX_GI, RES_PIXEL_LIGHTING, true, false) != 0) return 1;
    if (buildEffect(&m_pEffectGIv2, "Effect_GI_v2", RES_VERTEX_GI_V2, RES_PIXEL_LIGHTING, true, false) != 0)
      return 1;
  } else if (m_hwInstancingCandidate) {
    // Built quietly, since a failure is allowed here. If the first effect fails the second is not
    // attempted, and its slot stays null.
    const bool built =
        buildEffect(&m_pEffectGI, "Effect_GI", RES_VERTEX_GI, RES_PIXEL_LIGHTING, true, true) == 0 &&
        buildEffect(&m_pEffectGIv2, "Effect_GI_v2", RES_VERTEX_GI_V2, RES_PIXEL_LIGHTING, true, true) == 0;
    if (built) {
      m_hwInstancingFound = 1;
    } else {
      // Not an error: the controller simply runs without modes F5 and F6.
      qnGPUShaderMgr* manager = qnGPUShaderMgr::getInstance();
      // Each slot is tested separately: the first may hold a good effect while the second failed,
      // and a slot can also hold an effect whose program log reported trouble.
      if (m_pEffectGI) manager->killGpuShader(m_pEffectGI);
      if (m_pEffectGIv2) manager->killGpuShader(m_pEffectGIv2);
      m_pEffectGI = m_pEffectGIv2 = nullptr;
      _trace()->logTrace(QN_TRACE_LEVEL_WARNING,
                         "InstancingDemo::createShaders(): the instancing effects do not build on this controller - "
                         "hardware geometry instancing off.");
    }
  }
  // The remaining effects are needed on each controller, so the first that fails ends the start.
  if (buildEffect(&m_pEffect7, "Effect7", RES_VERTEX_EFFECT7, RES_PIXEL_LIGHTING, true, false) != 0) return 1;
  if (buildEffect(&m_pEffect7v2, "Effect7_v2", RES_VERTEX_EFFECT7_V2, RES_PIXEL_LIGHTING, true, false) != 0)
    return 1;
  if (buildEffect(&m_pPseudoInstancing, "PseudoInstancingShader", RES_VERTEX_PSEUDO, RES_PIXEL_LIGHTING, true,
                  false) != 0)
    return 1;
  if (buildEffect(&m_pRingShader, "RingShader", RES_VERTEX_RING, RES_PIXEL_RING, false, false) != 0) return 1;
  return 0;
}

// --- scene ------------------------------------------------------------------------------

void InstancingDemo::createCamera() {
  // This projection is provisional. If the scene reports an active camera, resetCamera replaces it
  // straight away, using m_fieldOfView and a far distance of 5000 in place of 2000.
  m_pCamera = qnCameraMgr::getInstance()->createCameraPerspective("Main_Camera", 60.0f,
                                                                  demo::creationAspect(m_width, m_height), 1.0f,
                                                                  2000.0f);
  if (m_pScene && m_pCamera) m_pScene->addObject(m_pCamera);
  resetCamera();
}

void InstancingDemo::resetCamera() {
  qnCamera* camera = activeCamera();
  if (!camera || !m_pRenderWindow) return;
  // The size is taken from the window's context, which drainInput updates on a resize; m_width and
  // m_height keep the size given to init.
  const qnRenderWindowCtx* ctx = m_pRenderWindow->getCtx();
  m_cameraControl.resetCamera(camera, ctx->m_width, ctx->m_height, m_fieldOfView);
}

void InstancingDemo::createSkybox() {
  m_pSkybox = Quarnel::getInstance()->createSkybox("sky");
  if (!m_pSkybox) return;
  if (m_pScene) m_pScene->addObject(m_pSkybox);
  m_pSkybox->setObjectState(QN_OBJECT_STATE_BACKGROUND, QN_TRUE);
  m_pSkybox->loadFace("data/skybox/right.jpg", QN_CUBE_MAP_FACE_POSITIVE_X);
  m_pSkybox->loadFace("data/skybox/left.jpg", QN_CUBE_MAP_FACE_NEGATIVE_X);
  m_pSkybox->loadFace("data/skybox/front.jpg", QN_CUBE_MAP_FACE_POSITIVE_Z);
  m_pSkybox->loadFace("data/skybox/back.jpg", QN_CUBE_MAP_FACE_NEGATIVE_Z);
  m_pSkybox->loadFace("data/skybox/top.jpg", QN_CUBE_MAP_FACE_POSITIVE_Y);
  m_pSkybox->loadFace("data/skybox/bottom.jpg", QN_CUBE_MAP_FACE_NEGATIVE_Y);

  // Only the top face gets its own corner coordinates here; the other five keep those the skybox
  // came with.
  if (qnSkyboxTexCoords* top = m_pSkybox->getTexCoords(QN_CUBE_MAP_FACE_POSITIVE_Y)) {
    static const float kTopCorners[4][2] = {{1.0f, 1.0f}, {0.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}};
    for (int c = 0; c < 4; ++c) {
      top->m_corners[c].m_x = kTopCorners[c][0];
      top->m_corners[c].m_y = kTopCorners[c][1];
    }
  }
}

void InstancingDemo::createGrid() {
  m_pGrid = Quarnel::getInstance()->createGrid("refGrid");
  if (!m_pGrid) return;
  if (m_pScene) m_pScene->addObject(m_pGrid);
  m_pGrid->setSize(200.0f, 200.0f);
  m_pGrid->setNumberOfSubdivisions(30);
  m_pGrid->setObjectState(QN_OBJECT_STATE_SHOW_BOUNDING_BOX, QN_FALSE);
  m_pGrid->setObjectState(QN_OBJECT_STATE_FRUSTUM_CULLING, QN_FALSE);
  m_pGrid->setObjectState(QN_OBJECT_STATE_SHOW_AXES, QN_FALSE);
  m_pGrid->getTripod()->setPosition(0.0f, 0.0f, 0.0f);
}

namespace {

qnTexture* _createPreparedTexture(const char* path) {
  qnTexture* texture = qnTextureMgr::getInstance()->createTexture2D(path);
  if (texture) {
    texture->changePixelFormat(QN_PIXEL_FORMAT_BYTE_RGBA);
    texture->setFilteringMode(QN_TFM_TRILINEAR);
    texture->getTextureData()->setState(QN_TEX_DATA_STATE_GENERATE_MIPMAPS, QN_TRUE);
    texture->setAnisotropy(4.0f);
    // The upload comes last, so that the RGBA conversion and the request for mipmaps are in place
    // when the image data is handed over.
    texture->upload(0);
  }
  return texture;
}

void _setLitColors(qnMaterial* material) {
  material->setAmbient(0.4f, 0.4f, 0.4f, 1.0f);
  material->setDiffuse(0.8f, 0.8f, 0.8f, 1.0f);
  material->setSpecular(0.8f, 0.8f, 0.8f, 1.0f);
  material->setShininess(120.0f);
}

void _setSurfaceState(qnMaterial* material, QN_BOOLEAN lighting, QN_BOOLEAN culling) {
  qnMaterialRenderState* state = material->getRendererCtx();
  state->setRenderingState(QN_RENDERER_STATE_LIGHTING, lighting);
  state->setRenderingState(QN_RENDERER_STATE_CULL_FACE, culling);
  state->setPolygonMode(QN_POLYGON_MODE_FILL, QN_FACE_TYPE_FRONT);
  state->setPolygonMode(QN_POLYGON_MODE_FILL, QN_FACE_TYPE_BACK);
  state->setRenderingState(QN_RENDERER_STATE_ENGINE_8, QN_TRUE);
}

}  // namespace

void InstancingDemo::createMaterials() {
  qnMaterialMgr* materials = qnMaterialMgr::getInstance();

  qnTexture* planetTexture = _createPreparedTexture("data/rock019.jpg");
  if (qnMaterial* planet = materials->createMaterial("planet_mat")) {
    _setLitColors(planet);
    _setSurfaceState(planet, QN_TRUE, QN_TRUE);
    planet->addTexture(planetTexture, -1);
    // The planet draws through its material, so its effect is attached here. The same effect also
    // serves modes F1 and F2.
    if (m_pEffect7) planet->setGpuShader(m_pEffect7, 0);
  }

  qnTexture* satTexture = _createPreparedTexture("data/rock029.jpg");
  // This material gets no shader, because drawRing activates the effect of the chosen mode around
  // its own draws.
  if (qnMaterial* sat = materials->createMaterial("sat_mat")) {
    _setLitColors(sat);
    _setSurfaceState(sat, QN_TRUE, QN_TRUE);
    sat->addTexture(satTexture, -1);
  }

  qnTexture* planeTexture = _createPreparedTexture("data/pwave.jpg");
  if (qnMaterial* plane = materials->createMaterial("plane_mat")) {
    // Without face culling the ground can be seen from below as well as from above.
    _setSurfaceState(plane, QN_FALSE, QN_FALSE);
    plane->addTexture(planeTexture, -1);
    plane->getRendererCtx()->setRenderingState(QN_RENDERER_STATE_BLENDING, QN_TRUE);
    // Source factor 8 is outside the named factors; the renderer applies it
    // as GL_ONE, which makes the ground additive.
    plane->getRendererCtx()->setBlendingFactors(static_cast<QN_BLENDING_FACTOR>(8), QN_BLENDING_FACTOR_ONE);
    if (m_pRingShader) plane->setGpuShader(m_pRingShader, 0);
  }
}

void InstancingDemo::createMeshes() {
  Quarnel* engine = Quarnel::getInstance();
  // Run this only after the geometry is built, since it asks the mesh for its face count. The face
  // range is inclusive, hence the minus one: a mesh of 800 faces gets its material on faces 0 to
  // 799.
  auto assign = [](qnMesh* mesh, const char* material) {
    mesh->clearAllMaterials();
    mesh->assignMaterialToFaces(material, 0, mesh->getMeshData()->getNumFaces() - 1);
    mesh->finishBuild();
    mesh->getMeshData()->setOptionsState(QN_MESH_DATA_OPTION_ENGINE_10, QN_TRUE);
  };

  m_pSphere = engine->createMesh("Sphere");
  if (m_pSphere) {
    if (m_pScene) m_pScene->addObject(m_pSphere);
    m_pSphere->buildSphere(50.0f, 30, 30);
    m_pSphere->setRenderPath(QN_MESH_RENDER_PATH_BUFFER_OBJECTS);
    m_pSphere->setBoundsMargin(0.1f, 0);
    m_pSphere->setRenderVertexAttribState(1, QN_FALSE, 0);
    m_pSphere->setRenderVertexAttribState(4, QN_FALSE, 0);
    m_pSphere->setObjectState(QN_OBJECT_STATE_SHOW_BOUNDING_BOX, QN_FALSE);
    m_pSphere->setObjectState(QN_OBJECT_STATE_SHOW_AXES, QN_FALSE);
    m_pSphere->setObjectState(QN_OBJECT_STATE_FRUSTUM_CULLING, QN_FALSE);
    assign(m_pSphere, "planet_mat");
    m_pSphere->getTripod()->setPosition(0.0f, 0.0f, 0.0f);
    m_pSphere->setVerticesColor(1.0f, 1.0f, 0.0f, 1.0f);
    m_pSphere->getTripod()->pitch(90.0f, QN_TRANSFORM_SPACE_LOCAL);
    m_pSphere->setObjectState(QN_OBJECT_STATE_AUTO_SPIN, QN_TRUE);
    m_pSphere->setAutoSpinAngles(0.0f, 5.0f, 0.0f);
  }

  m_pSphereSat = engine->createMesh("SphereSat");
  if (m_pSphereSat) {
    if (m_pScene) m_pScene->addObject(m_pSphereSat);
    // The subdivision count sets the vertex load of each instance, and so decides how much the
    // benchmark is limited by geometry rather than by the number of draw calls.
    m_pSphereSat->buildSphere(1.1f, m_ringSubdivisions, m_ringSubdivisions);
    m_pSphereSat->setRenderPath(QN_MESH_RENDER_PATH_BUFFER_OBJECTS);
    m_pSphereSat->setBoundsMargin(0.1f, 0);
    // Texture units 1..4 must carry no arrays: modes F4 and F6 pass each
    // instance's data there as current texture coordinates.
    m_pSphereSat->setRenderVertexAttribState(4, QN_FALSE, 0);
    m_pSphereSat->setObjectState(QN_OBJECT_STATE_SHOW_BOUNDING_BOX, QN_FALSE);
    m_pSphereSat->setObjectState(QN_OBJECT_STATE_SHOW_AXES, QN_FALSE);
    m_pSphereSat->setObjectState(QN_OBJECT_STATE_FRUSTUM_CULLING, QN_TRUE);
    assign(m_pSphereSat, "sat_mat");
    m_pSphereSat->getTripod()->setPosition(0.0f, 0.0f, 80.0f);
    m_pSphereSat->setVerticesColor(1.0f, 1.0f, 0.0f, 1.0f);
  }
  demo::RingRandom random;
  demo::generateRing(&m_ring, &random);

  m_pMeshPlane = engine->createMesh("MeshPlane");
  if (m_pMeshPlane) {
    if (m_pScene) m_pScene->addObject(m_pMeshPlane);
    m_pMeshPlane->buildPlane(300.0f, 300.0f, 4, 4);
    m_pMeshPlane->setRenderPath(QN_MESH_RENDER_PATH_BUFFER_OBJECTS);
    assign(m_pMeshPlane, "plane_mat");
    m_pMeshPlane->getTripod()->setPosition(0.0f, 0.0f, 0.0f);
    m_pMeshPlane->setVerticesColor(0.4f, 0.4f, 0.6f, 1.0f);
  }
}

// Clearing the running flag makes later calls of renderFrame return at once. Nothing here waits
// for a frame already being drawn, so the caller must have stopped drawing first.
void InstancingDemo::shutdown() {
  m_flags.set(demo::FLAG_RUNNING, 0);
  _closeInput();
  // The font is destroyed while the renderer that made it is still there, then the window goes,
  // and the engine itself comes last.
  if (qnRenderer* renderer = qnRenderer::getInstance()) renderer->destroyFont(&m_font);
  Quarnel::getInstance()->destroyRenderWindow(m_pRenderWindow);
  m_pRenderWindow = nullptr;
  Quarnel::getInstance()->shutdown();
  // The engine released everything it made; forget it so that nothing
  // reaches for it afterwards.
  m_pScene = nullptr;
  m_pCamera = nullptr;
  m_pSkybox = nullptr;
  m_pGrid = nullptr;
  m_pEffectGI = m_pEffectGIv2 = m_pEffect7 = m_pEffect7v2 = m_pPseudoInstancing = m_pRingShader = nullptr;
  m_pSphere = m_pSphereSat = m_pMeshPlane = nullptr;
}

// --- input ------------------------------------------------------------------------------

void InstancingDemo::_closeInput() {
  // Stage and queue change under one lock, so no event can slip into the queue between the closing
  // and the clearing.
  std::lock_guard<std::mutex> lock(m_inputMutex);
  m_inputStage.store(INPUT_CLOSED);
  m_inputQueue.clear();
  m_resizePending = false;
}

void InstancingDemo::queueInput(const InputEvent& event) {
  // Before init and after shutdown there is no camera to steer; until the
  // camera exists mouse and wheel input has nothing to act on.
  std::lock_guard<std::mutex> lock(m_inputMutex);
  if (m_inputStage.load() != INPUT_OPEN) return;
  if (m_inputQueue.size() >= MAX_QUEUED_INPUT) return;
  m_inputQueue.push_back(event);
}

void InstancingDemo::onResize(int width, int height) {
  // Only the last size counts, so a resize is never lost behind queued
  // mouse input, and one that comes before the camera waits for it.
  std::lock_guard<std::mutex> lock(m_inputMutex);
  if (m_inputStage.load() == INPUT_CLOSED) return;
  // If 800 x 600 and then 1024 x 768 arrive between two frames, the next frame applies only the
  // second. Flag and size are written under the same lock, so drainInput cannot pair an old width
  // with a new height.
  m_resizePending = true;
  m_pendingWidth = width;
  m_pendingHeight = height;
}
void InstancingDemo::onMouseMove(WPARAM keys, int x, int y) {
  queueInput({InputEvent::MOUSE_MOVE, static_cast<uintptr_t>(keys), x, y});
}
void InstancingDemo::onLeftButtonDown(int x, int y) { queueInput({InputEvent::BUTTON_DOWN, 0, x, y}); }
void InstancingDemo::onLeftButtonUp() { queueInput({InputEvent::BUTTON_UP, 0, 0, 0}); }
void InstancingDemo::onMouseWheel(WPARAM wParam) {
  queueInput({InputEvent::WHEEL, static_cast<uintptr_t>(wParam), 0, 0});
}

// The key is stored before the availability is read, while _decideHwInstancing stores the
// availability before it takes the key. Whichever side comes second therefore sees what the other
// wrote, and a key pressed during the start is not lost. If several keys arrive before the
// decision, only the last one remains.
void InstancingDemo::onModeKey(int mode) {
  if (mode < 0 || mode >= demo::NUM_MODES) return;
  m_pendingModeKey.store(mode);
  // Before the decision the render thread takes the key once it has decided.
  if (m_hwInstancingAvailable.load() < 0) return;
  // The exchange hands the key to one side only. If the render thread has already taken it, this
  // yields -1 and there is nothing left to apply.
  const int key = m_pendingModeKey.exchange(-1);
  if (key >= 0) _applyModeKey(key);
}

void InstancingDemo::_applyModeKey(int mode) {
  // Modes count from zero, so 4 and 5 are F5 and F6. A refused key leaves the current mode
  // selected.
  if ((mode == 4 || mode == 5) && m_hwInstancingAvailable.load() != 1) {
    showErrorBox("Sorry, hardware Geometry Instancing requires a NVIDIA Geforce 8 or higher. No GF8+, no GI!");
    return;
  }
  m_flags.selectMode(mode);
}

// Replaces the undecided -1 with 0 or 1. The value must be stored before the key is taken, because
// _applyModeKey reads it and onModeKey relies on this order.
void InstancingDemo::_decideHwInstancing(int available) {
  m_hwInstancingAvailable.store(available);
  const int key = m_pendingModeKey.exchange(-1);
  if (key >= 0) _applyModeKey(key);
}

void InstancingDemo::drainInput() {
  std::vector<InputEvent> events;
  bool resized = false;
  int width = 0;
  int height = 0;
  {
    std::lock_guard<std::mutex> lock(m_inputMutex);
    // The swap empties the shared queue in one short step, so the window's side does not wait for
    // the lock while the camera is being moved.
    events.swap(m_inputQueue);
    resized = m_resizePending;
    width = m_pendingWidth;
    height = m_pendingHeight;
    m_resizePending = false;
  }
  qnCamera* camera = activeCamera();
  if (!camera) return;
  // The resize is applied ahead of the queued events, whatever order they came in. Its size also
  // goes into the window's context, so that a later resetCamera uses it.
  if (resized) {
    if (m_pRenderWindow) {
      m_pRenderWindow->getCtx()->m_width = width;
      m_pRenderWindow->getCtx()->m_height = height;
    }
    demo::CameraControl::applyResize(camera, width, height, m_fieldOfView);
  }
  // Events are replayed in the order they arrived; a button press must be handled before the moves
  // that follow it, as it sets their starting point.
  for (const InputEvent& e : events) {
    switch (e.kind) {
      case InputEvent::MOUSE_MOVE:
        // The Ctrl state comes with the mouse message, so it is the state at the time of the move
        // and not at the time of this frame.
        m_cameraControl.onMouseMove(camera, &m_flags, (e.wParam & MK_CONTROL) != 0, e.x, e.y);
        break;
      case InputEvent::BUTTON_DOWN:
        m_cameraControl.onLeftButtonDown(&m_flags, e.x, e.y);
        break;
      case InputEvent::BUTTON_UP:
        m_cameraControl.onLeftButtonUp(&m_flags);
        break;
      case InputEvent::WHEEL:
        m_cameraControl.onMouseWheel(camera, e.wParam);
        break;
    }
  }
}

void InstancingDemo::pollKeyboard(float seconds) {
  qnCamera* camera = activeCamera();
  if (!camera) return;
  // Overwrites all 256 key bytes. Windows reports the state as the calling thread's message queue
  // has seen it, so it matters which thread calls this.
  GetKeyboardState(m_cameraControl.keyState);
  m_cameraControl.applyKeys(camera, &m_flags, seconds);
}

void InstancingDemo::applyCameraInertia(float seconds) {
  m_cameraControl.applyCameraInertia(activeCamera(), &m_flags, seconds);
}

// --- frame --------------------------------------------------------------------------------

void InstancingDemo::renderFrame(float seconds) {
  if (m_flags.get(demo::FLAG_RUNNING) != 1) return;
  qnRenderer* renderer = qnRenderer::getInstance();
  if (!renderer || !m_pScene || !m_pCamera) return;

  // Input comes before the coasting, so a button released since the last frame starts to coast in
  // this one, and a fresh press stops the coasting before it can turn the camera again.
  drainInput();
  m_frameSeconds = seconds;
  applyCameraInertia(seconds);
  pollKeyboard(seconds);

  m_pScene->update(seconds);
  renderer->finish(1);
  renderer->clearDepthStencilBuffers();
  // The camera is updated after all steering, and its view matrix is read by the effects further
  // down.
  m_pCamera->update();

  if (m_classifyPending) {
    qnMaterialMgr::getInstance()->classifyMaterials();
    m_classifyPending = 0;
  }

  m_pScene->beginRender(m_pCamera);
  // Read once, so that within a frame the skybox, planet, ground and overlay are either all drawn
  // or all left out. The ring is drawn in both cases.
  const bool sceneDrawn = m_sceneDrawn.load() != 0;

  if (m_pSkybox && sceneDrawn) {
    // The skybox is centred on the camera in each frame, so that moving never brings its walls
    // closer.
    m_pSkybox->getTripod()->setPosition(m_pCamera->getPosition());
    m_pSkybox->render(seconds);
  }

  // Set here because the planet uses this effect through its material, and modes F1 and F2 use it
  // without setting the view matrix themselves.
  if (m_pEffect7) {
    m_pEffect7->activate();
    m_pEffect7->setUniformMatrix4fv("ViewMat4x4", m_pCamera->getViewMatrix());
    m_pEffect7->deactivate();
  }
  if (m_pSphere && sceneDrawn) m_pSphere->render(seconds);

  // The flags are read once: a mode picked while this frame is drawn takes
  // effect at the next, and the overlay describes the ring it is drawn on.
  const int mode = m_flags.selectedMode();
  // The probe brackets the ring alone, so the skybox, planet, ground and overlay stay outside what
  // it observes.
  if (m_pRingProbe) m_pRingProbe->ringBegins();
  const int renderCalls = drawRing(mode, seconds);
  if (m_pRingProbe) m_pRingProbe->ringEnds();
  m_lastRenderCalls.store(renderCalls);

  // The ground is blended additively, so it follows the solid planet and ring, whose colours it
  // adds to.
  if (m_pMeshPlane && sceneDrawn) m_pMeshPlane->render(seconds);

  if (sceneDrawn) drawHud(mode, renderCalls);

  m_pScene->endRender(QN_TRUE);
  Quarnel::getInstance()->displayCurrentRenderWindow();
}

// Sets up material, textures and buffers once for the whole ring, so that the loops in drawRing
// change only what differs between instances. The caller must have checked m_pSphereSat and must
// end with releaseRingElement.
void InstancingDemo::prepareRingElement() {
  if (qnMaterial* material = qnMaterialMgr::getInstance()->getMaterial("sat_mat")) {
    material->applyRasterizerStateToRenderer(0);
    material->applyMaterialColorsToRenderer(0);
    material->applyTexturesToRenderer(0);
  }
  // Also puts the element back to one instance per draw after modes F5 and F6.
  m_pSphereSat->prepareRender(0);
  qnRenderer* renderer = qnRenderer::getInstance();
  renderer->bindMeshVBO(m_pSphereSat->getMeshData());
  renderer->bindMeshIBO(m_pSphereSat->getMeshData());
}

void InstancingDemo::releaseRingElement() {
  qnRenderer* renderer = qnRenderer::getInstance();
  renderer->unbindMeshIBO(m_pSphereSat->getMeshData());
  renderer->unbindMeshVBO(m_pSphereSat->getMeshData());
}

// Advances the ring, draws it in the given mode and returns the number of draw calls for the
// overlay. A missing element, a missing effect or a mode out of range gives 0, and these tests
// come before anything is bound, so an early return leaves nothing to undo.
int InstancingDemo::drawRing(int mode, float seconds) {
  if (!m_pSphereSat || mode < 0) return 0;
  qnRenderer* renderer = qnRenderer::getInstance();
  qnMeshData* element = m_pSphereSat->getMeshData();
  qnTripod* tripod = m_pSphereSat->getTripod();
  const int n = m_ring.count;
  const float* view = m_pCamera->getViewMatrix();
  qnVector4 q;
  int renderCalls = 0;

  switch (mode) {
    case 0:  // F1: one draw per instance, culled by the camera
    case 1: {  // F2: one draw per instance
      if (!m_pEffect7) return 0;
      prepareRingElement();
      m_pEffect7->activate();
      for (int i = 0; i < n; ++i) {
        // Stepped before the frustum test, so that an instance out of view still advances and is
        // in the right state when it comes back into view.
        demo::stepInstance(&m_ring, i, seconds, false, &q);
        tripod->setPosition(m_ring.basePositions[i]);
        tripod->setOrientation(qnQuaternion(q.m_x, q.m_y, q.m_z, q.m_w));
        if (mode == 0) {
          // One mesh stands in for the whole ring, so its transform and then its bounds must be
          // brought to this instance before the test. The zero passed to the mesh keeps time from
          // advancing a second time. Culled instances are not counted: with 3,000 of 10,000 in
          // view, the result is 3,000.
          tripod->update();
          m_pSphereSat->update(0.0f);
          if (!m_pCamera->isObjectInFrustum(m_pSphereSat)) continue;
        }
        renderer->loadModelMatrix(tripod->getAbsoluteTransform());
        renderer->drawMeshTrianglesVBO(element);
        ++renderCalls;
      }
      m_pEffect7->deactivate();
      releaseRingElement();
      return renderCalls;
    }
    case 2: {  // F3: per-instance data through two uniforms
      if (!m_pEffect7v2) return 0;
      prepareRingElement();
      m_pEffect7v2->activate();
      m_pEffect7v2->setUniformMatrix4fv("ViewMat4x4", view);
      for (int i = 0; i < n; ++i) {
        demo::stepInstance(&m_ring, i, seconds, true, &q);
        const qnVector4& base = m_ring.basePositions[i];
        // Two four-component uniforms take the place of a model matrix. A ring of 10,000 therefore
        // costs 20,000 uniform updates and 10,000 draws per frame.
        m_pEffect7v2->setUniform4f("position", base.m_x, base.m_y, base.m_z, 1.0f);
        m_pEffect7v2->setUniform4f("rotation", q.m_x, q.m_y, q.m_z, q.m_w);
        renderer->drawMeshTrianglesVBO(element);
      }
      m_pEffect7v2->deactivate();
      releaseRingElement();
      return n;
    }
    case 3: {  // F4: pseudo-instancing through persistent texture coordinates
      if (!m_pPseudoInstancing) return 0;
      prepareRingElement();
      m_pPseudoInstancing->activate();
      m_pPseudoInstancing->setUniformMatrix4fv("ViewMat4x4", view);
      for (int i = 0; i < n; ++i) {
        demo::stepInstance(&m_ring, i, seconds, true, nullptr);
        // A current texture coordinate keeps its value until it is set again, so each vertex of
        // the next draw reads the same position and rotation. This works only while the mesh
        // supplies no arrays for units 1 and 2.
        renderer->setMultiTexCoord4fv(m_ring.gpuPositions[i].ptr(), 1);
        renderer->setMultiTexCoord4fv(m_ring.gpuRotations[i].ptr(), 2);
        renderer->drawMeshTrianglesVBO(element);
      }
      m_pPseudoInstancing->deactivate();
      releaseRingElement();
      return n;
    }
    case 4:    // F5: hardware instancing, 400 instances per draw from uniform arrays
    case 5: {  // F6: hardware instancing, 2 instances per draw from texture coordinates
      // Both modes share the loop below and differ in the effect, the batch size and the way the
      // instance data reaches it.
      qnGpuShader* effect = mode == 4 ? m_pEffectGI : m_pEffectGIv2;
      if (m_hwInstancingAvailable.load() != 1 || !effect) return 0;
      const int batchSize = mode == 4 ? demo::GI_UNIFORM_BATCH : demo::GI_ATTRIB_BATCH;
      prepareRingElement();
      effect->activate();
      effect->setUniformMatrix4fv("ViewMat4x4", view);
      // With 10,000 instances, F5 needs 25 batches of 400 and F6 needs 5,000 batches of 2. A whole
      // batch is stepped before its data is sent, because one draw uses all of it.
      demo::forEachBatch(n, batchSize, [&](int start, int count) {
        for (int i = start; i < start + count; ++i) demo::stepInstance(&m_ring, i, seconds, true, nullptr);
        if (mode == 4) {
          // The arrays are sent from the batch's first instance on: the batch starting at 800
          // passes entries 800 to 1199.
          effect->setUniform4fv("position", count, &m_ring.gpuPositions[start]);
          effect->setUniform4fv("rotation", count, &m_ring.gpuRotations[start]);
        } else {
          renderer->setMultiTexCoord4fv(m_ring.gpuPositions[start].ptr(), 1);
          renderer->setMultiTexCoord4fv(m_ring.gpuRotations[start].ptr(), 2);
          // A last batch of one (an odd ring size) fills the second slot
          // with its own instance; the draw asks for one instance only.
          const int second = count > 1 ? start + 1 : start;
          renderer->setMultiTexCoord4fv(m_ring.gpuPositions[second].ptr(), 3);
          renderer->setMultiTexCoord4fv(m_ring.gpuRotations[second].ptr(), 4);
        }
        // Takes count and not batchSize, so that a shorter last batch does not draw instances
        // whose data belongs to the batch before it.
        m_pSphereSat->setNumDrawInstances(count);
        renderer->drawMeshTrianglesVBO(element);
      });
      releaseRingElement();
      effect->deactivate();
      // This figure is worked out from mode and ring size instead of being counted in the loop, so
      // it must be kept in step with the batch sizes chosen above.
      return demo::instancedRenderCalls(mode, n);
    }
    default:
      return 0;
  }
}

// Gathers the figures into a plain structure, lets makeHudLines turn them into placed and coloured
// lines, and draws those. Without a ring element the face and vertex counts are shown as 0.
void InstancingDemo::drawHud(int mode, int renderCalls) {
  qnRenderer* renderer = qnRenderer::getInstance();
  qnMeshData* element = m_pSphereSat ? m_pSphereSat->getMeshData() : nullptr;
  demo::HudInput in;
  in.framesPerSecond = m_framesPerSecond.load();
  in.mode = mode;
  in.renderCalls = renderCalls;
  in.elementFaces = element ? element->getNumFaces() : 0;
  in.elementVertices = element ? element->getNumVertices() : 0;
  in.instances = m_ring.count;
  in.hardwareModel = renderer->getHardwareCaps()->getHardwareModelStr();
  in.fullscreen = m_fullscreenActive.load() != 0;

  m_hudLines = demo::makeHudLines(in);
  renderer->beginText(0);
  for (const demo::HudLine& line : m_hudLines) {
    // The text goes in as an argument and not as the format, so a percent sign in it is printed as
    // it stands. One font object serves all lines, so each line must be drawn before the next one
    // changes it.
    m_font.setText("%s", line.text.c_str());
    m_font.setPosition(line.x, line.y);
    m_font.m_3DFlag = 0;
    m_font.setColor(line.r, line.g, line.b);
    renderer->drawText(&m_font);
  }
  renderer->endText(0);
}
