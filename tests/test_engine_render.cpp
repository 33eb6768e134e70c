// The engine on a real GL context (Mesa under Xvfb): bring-up through the
// renderer plug-in, textures through the image loader, GPU effects, and a
// frame with a textured lit sphere, a skybox and an additive plane read
// back as pixels; shutdown gives every qnKma block back.
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "Quarnel.h"
#include "platform/plain_window_class.h"
#include "platform/win32_api.h"
#include "qnCamera.h"
#include "qnGpuShader.h"
#include "qnGrid.h"
#include "qnImageLoader.h"
#include "scratch_dir.h"
#include "qnKma.h"
#include "qnMaterial.h"
#include "qnMesh.h"
#include "qnRenderWindow.h"
#include "qnRenderer.h"
#include "qnScene.h"
#include "qnSkybox.h"
#include "qnTexture.h"
#include "trace_capture.h"

using namespace Quarnel_nsp;

namespace {

// GL 1.5 and 2.0 entry points, fetched the way a Windows program must (its
// opengl32 exports GL 1.1 only); they need the current context.
template <typename Fn>
Fn _glEntry(const char* name) {
  return reinterpret_cast<Fn>(wglGetProcAddress(name));
}
GLint _glGetUniformLocation(GLuint program, const char* name) {
  return _glEntry<PFNGLGETUNIFORMLOCATIONPROC>("glGetUniformLocation")(program, name);
}
void _glGetUniformfv(GLuint program, GLint location, GLfloat* values) {
  _glEntry<PFNGLGETUNIFORMFVPROC>("glGetUniformfv")(program, location, values);
}
GLboolean _glIsProgram(GLuint program) { return _glEntry<PFNGLISPROGRAMPROC>("glIsProgram")(program); }
GLboolean _glIsBuffer(GLuint buffer) { return _glEntry<PFNGLISBUFFERPROC>("glIsBuffer")(buffer); }

constexpr int kSize = 128;

// Brings the engine up on a fresh window and takes it down again.
class EngineOnWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    m_kmaBefore = qnKma::getLiveBlockCount();
    m_hWnd = qnCreatePlainWindow("engine test", kSize, kSize);
    ASSERT_NE(m_hWnd, nullptr) << "no window: no X display reachable (run under scripts/with-display.sh)";
    ShowWindow(m_hWnd, SW_SHOW);
    ASSERT_EQ(m_engine->startup(m_dataDir.c_str()), QN_RETURN_CODE_OK);
    ASSERT_EQ(m_engine->initializeRenderer(QN_RENDERER_OPENGL), QN_RENDERER_OPENGL);
    m_window = m_engine->createRenderWindow();
    ASSERT_NE(m_window, nullptr);
    ASSERT_EQ(m_window->create(m_hWnd, kSize, kSize, 32, 24, 8, 0), QN_RETURN_CODE_OK);
    ASSERT_EQ(m_engine->setCurrentRenderWindow(m_window), QN_RETURN_CODE_OK);
    ASSERT_EQ(m_engine->startupRenderer(), QN_RETURN_CODE_OK);
    qnRenderer::getInstance()->resetRenderingStates();
  }

  // Also runs after a SetUp that stopped early: it undoes only what was done.
  void TearDown() override {
    if (m_window) m_engine->destroyRenderWindow(m_window);
    m_engine->shutdown();
    if (m_hWnd) DestroyWindow(m_hWnd);
    std::error_code ignored;
    std::filesystem::remove_all(m_dataDir, ignored);
    EXPECT_EQ(qnKma::getLiveBlockCount(), m_kmaBefore);
    EXPECT_EQ(qnRenderer::getInstance(), nullptr);
  }

  // A solid-coloured image file written through the image loader; with a
  // second colour its right half takes that one.
  std::string writeImage(const char* name, unsigned char r, unsigned char g, unsigned char b,
                         const unsigned char* right = nullptr) {
    qnImageMemoryDescriptor image;
    image.m_pixelFormat = QN_PIXEL_FORMAT_BYTE_RGB;
    image.m_width = 32;
    image.m_height = 32;
    image.allocData();
    for (int i = 0; i < 32 * 32; ++i) {
      const bool rightHalf = right && i % 32 >= 16;
      image.m_pData[3 * i] = rightHalf ? right[0] : r;
      image.m_pData[3 * i + 1] = rightHalf ? right[1] : g;
      image.m_pData[3 * i + 2] = rightHalf ? right[2] : b;
    }
    const std::string path = m_dataDir + name;
    EXPECT_EQ(m_engine->getImageLoader()->save(&image, path.c_str(), 0), QN_RETURN_CODE_OK) << path;
    image.freeData();
    return name;
  }

  static void readPixel(int x, int y, unsigned char out[4]) {
    glReadBuffer(GL_BACK);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, out);
  }

  std::string m_dataDir = [] {
    return qn_test::makeScratchDir("qnEngineTest") + "/";
  }();
  long m_kmaBefore = 0;
  HWND m_hWnd = nullptr;
  Quarnel* const m_engine = Quarnel::getInstance();
  qnRenderWindow* m_window = nullptr;
};

const char* const kLitVertex =
    "varying vec3 n;\n"
    "void main() {\n"
    "  n = gl_NormalMatrix * gl_Normal;\n"
    "  gl_TexCoord[0] = gl_MultiTexCoord0;\n"
    "  gl_Position = ftransform();\n"
    "}\n";
// Diffuse light from the viewer's direction times the colour map.
const char* const kLitPixel =
    "uniform sampler2D colorMap;\n"
    "uniform vec4 tint;\n"
    "varying vec3 n;\n"
    "void main() {\n"
    "  float l = max(dot(normalize(n), vec3(0.0, 0.0, 1.0)), 0.0);\n"
    "  gl_FragColor = vec4(texture2D(colorMap, gl_TexCoord[0].st).rgb * l * tint.rgb, 1.0);\n"
    "}\n";

int _len(const char* text) { return static_cast<int>(std::strlen(text)) + 1; }

}  // namespace

TEST_F(EngineOnWindow, BringUpAnswersTheRendererAndPresents) {
  EXPECT_EQ(m_engine->initializeRenderer(QN_RENDERER_OPENGL), QN_RENDERER_OPENGL);  // kept, not loaded again
  EXPECT_EQ(m_engine->getCurrentRenderWindow(), m_window);
  EXPECT_EQ(m_window->getCtx()->m_width, kSize);
  EXPECT_EQ(m_window->getCtx()->isValid(), QN_TRUE);
  EXPECT_GE(qnRenderer::getInstance()->getHardwareCaps()->getOpenGLMajorVersion(), 2);
  EXPECT_EQ(m_engine->displayCurrentRenderWindow(), QN_RETURN_CODE_OK);

  TraceCapture traces;
  qnRenderWindow* second = m_engine->createRenderWindow();
  EXPECT_EQ(second->create(nullptr, 10, 10, 32, 24, 8, 0), QN_RETURN_CODE_ERROR);
  EXPECT_EQ(m_engine->setCurrentRenderWindow(second), QN_RETURN_CODE_INVALID_RENDER_WINDOW);
  EXPECT_EQ(m_window->create(m_hWnd, kSize, kSize, 32, 24, 8, 0), QN_RETURN_CODE_ERROR);  // already created
  EXPECT_EQ(m_engine->destroyRenderWindow(second), QN_RETURN_CODE_OK);
  EXPECT_EQ(m_engine->destroyRenderWindow(second), QN_RETURN_CODE_BAD_PARAMETER);
  EXPECT_EQ(m_engine->getCurrentRenderWindow(), m_window);
}

TEST_F(EngineOnWindow, TexturesLoadThroughTheImageLoaderAndUpload) {
  const std::string file = writeImage("rock.png", 200, 60, 40);
  qnTexture* texture = qnTextureMgr::getInstance()->createTexture2D(file.c_str());
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(qnTextureMgr::getInstance()->createTexture2D(file.c_str()), texture);  // same file, same texture
  qnTextureData* data = texture->getTextureData();
  EXPECT_EQ(data->m_width, 32u);
  EXPECT_EQ(data->m_pDataRGB[0], 200);
  ASSERT_EQ(texture->changePixelFormat(QN_PIXEL_FORMAT_BYTE_RGBA), QN_RETURN_CODE_OK);
  texture->setFilteringMode(QN_TFM_TRILINEAR);
  data->setState(QN_TEX_DATA_STATE_GENERATE_MIPMAPS, QN_TRUE);
  texture->setAnisotropy(4.0f);
  ASSERT_EQ(texture->upload(0), QN_RETURN_CODE_OK);
  const GLuint name = data->m_glName;
  EXPECT_NE(name, 0u);
  EXPECT_EQ(glIsTexture(name), GL_TRUE);
  EXPECT_NE(data->m_pDataRGBA, nullptr);  // upload(0) keeps the image

  TraceCapture traces;
  EXPECT_EQ(qnTextureMgr::getInstance()->createTexture2D("missing.jpg"), nullptr);
  EXPECT_TRUE(traces.contains("qnTextureMgr::createTexture2D(): [missing.jpg] no texture created."));

  qnTextureMgr::getInstance()->destroyAllTextures();
  EXPECT_EQ(glIsTexture(name), GL_FALSE);
}

TEST_F(EngineOnWindow, EffectsCompileLinkOnFirstUseAndReportFailures) {
  qnGPUShaderMgr* shaders = qnGPUShaderMgr::getInstance();
  qnGpuShader* effect = shaders->createGPUShader("Effect7");
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(shaders->createGPUShader("Effect7"), nullptr);
  ASSERT_EQ(effect->loadVertexShaderFromMemory(kLitVertex, _len(kLitVertex)), QN_RETURN_CODE_OK);
  ASSERT_EQ(effect->loadPixelShaderFromMemory(kLitPixel, _len(kLitPixel)), QN_RETURN_CODE_OK);
  effect->setUniform4f("tint", 0.25f, 0.5f, 0.75f, 1.0f);  // not active yet: waits for the activation
  effect->activate();
  EXPECT_EQ(effect->getProgramLog(), nullptr);
  ASSERT_TRUE(effect->isActive());
  const GLuint program = effect->getGpuShaderData()->m_program;
  GLint current = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &current);
  EXPECT_EQ(static_cast<GLuint>(current), program);
  GLfloat tint[4] = {};
  _glGetUniformfv(program, _glGetUniformLocation(program, "tint"), tint);
  EXPECT_FLOAT_EQ(tint[1], 0.5f);
  effect->setUniform4f("tint", 1.0f, 1.0f, 1.0f, 1.0f);  // active: straight to GL
  _glGetUniformfv(program, _glGetUniformLocation(program, "tint"), tint);
  EXPECT_FLOAT_EQ(tint[1], 1.0f);
  // A change of current window ends the effect's turn: its program was in
  // use in the other context, so values wait for the next activation.
  ASSERT_EQ(m_engine->setCurrentRenderWindow(nullptr), QN_RETURN_CODE_OK);
  EXPECT_FALSE(effect->isActive());
  effect->setUniform4f("tint", 1.0f, 0.125f, 1.0f, 1.0f);
  ASSERT_EQ(m_engine->setCurrentRenderWindow(m_window), QN_RETURN_CODE_OK);
  EXPECT_FALSE(effect->isActive());
  _glGetUniformfv(program, _glGetUniformLocation(program, "tint"), tint);
  EXPECT_FLOAT_EQ(tint[1], 1.0f);
  effect->activate();
  ASSERT_TRUE(effect->isActive());
  _glGetUniformfv(program, _glGetUniformLocation(program, "tint"), tint);
  EXPECT_FLOAT_EQ(tint[1], 0.125f);
  effect->deactivate();
  EXPECT_FALSE(effect->isActive());

  TraceCapture traces;
  // A stage that does not compile: non-zero and the driver's log.
  qnGpuShader* broken = shaders->createGPUShader("Broken");
  EXPECT_NE(broken->loadVertexShaderFromMemory("void main() { this is not glsl }", 33), QN_RETURN_CODE_OK);
  EXPECT_STRNE(broken->getVertexShaderLog(), "");
  shaders->killGpuShader(broken);

  // Stages that compile but do not link: the program log after activate.
  qnGpuShader* unlinked = shaders->createGPUShader("Unlinked");
  const char* vertex = "void main() { gl_Position = ftransform(); }";
  const char* pixel = "varying vec3 missing;\nvoid main() { gl_FragColor = vec4(missing, 1.0); }";
  ASSERT_EQ(unlinked->loadVertexShaderFromMemory(vertex, _len(vertex)), QN_RETURN_CODE_OK);
  ASSERT_EQ(unlinked->loadPixelShaderFromMemory(pixel, _len(pixel)), QN_RETURN_CODE_OK);
  unlinked->activate();
  ASSERT_NE(unlinked->getProgramLog(), nullptr);
  EXPECT_FALSE(unlinked->isActive());
  glGetIntegerv(GL_CURRENT_PROGRAM, &current);
  EXPECT_EQ(current, 0);

  shaders->killAllGpuShaders();
  EXPECT_EQ(_glIsProgram(program), GL_FALSE);
}

// The active effect's program was in use in the destroyed window's context:
// the effect is no longer active, and a value set now is kept for the next
// activation instead of reaching a GL with no context. Both ways the current
// window can go: through the engine, and by destroying the window itself.
TEST_F(EngineOnWindow, DestroyingTheCurrentWindowEndsTheActiveEffectsTurn) {
  const struct {
    const char* how;
    bool throughTheEngine;
  } cases[] = {{"Quarnel::destroyRenderWindow", true}, {"qnRenderWindow::destroy", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    if (!m_window) {
      m_window = m_engine->createRenderWindow();
      ASSERT_NE(m_window, nullptr);
      ASSERT_EQ(m_window->create(m_hWnd, kSize, kSize, 32, 24, 8, 0), QN_RETURN_CODE_OK);
      ASSERT_EQ(m_engine->setCurrentRenderWindow(m_window), QN_RETURN_CODE_OK);
    }
    qnGpuShader* effect = qnGPUShaderMgr::getInstance()->createGPUShader(c.how);
    ASSERT_NE(effect, nullptr);
    ASSERT_EQ(effect->loadVertexShaderFromMemory(kLitVertex, _len(kLitVertex)), QN_RETURN_CODE_OK);
    ASSERT_EQ(effect->loadPixelShaderFromMemory(kLitPixel, _len(kLitPixel)), QN_RETURN_CODE_OK);
    effect->activate();
    ASSERT_TRUE(effect->isActive());

    if (c.throughTheEngine) {
      ASSERT_EQ(m_engine->destroyRenderWindow(m_window), QN_RETURN_CODE_OK);
      m_window = nullptr;
      EXPECT_EQ(m_engine->getCurrentRenderWindow(), nullptr);
    } else {
      m_window->destroy();
      EXPECT_FALSE(m_window->isCreated());
      EXPECT_FALSE(m_engine->canRender());
    }
    EXPECT_FALSE(effect->isActive());
    effect->setUniform4f("tint", 1.0f, 0.5f, 0.25f, 1.0f);
    const qnGpuShaderUniform* kept = effect->getGpuShaderData()->findUniform("tint");
    ASSERT_NE(kept, nullptr) << "the value was not kept";
    EXPECT_EQ(kept->m_pending, 1);
    EXPECT_FLOAT_EQ(kept->m_f[0], 1.0f);
    EXPECT_FLOAT_EQ(kept->m_f[1], 0.5f);
    EXPECT_FLOAT_EQ(kept->m_f[2], 0.25f);
    EXPECT_FLOAT_EQ(kept->m_f[3], 1.0f);
  }
}

TEST_F(EngineOnWindow, FrameShowsLitSphereSkyboxAndAdditivePlane) {
  qnRenderer* renderer = qnRenderer::getInstance();
  qnScene* scene = qnSceneMgr::getInstance()->createScene("Main_Scene");
  ASSERT_NE(scene, nullptr);
  scene->setBkgColor(0.0f, 0.0f, 0.0f, 1.0f);
  scene->setObjectState(QN_OBJECT_STATE_CLEAR_COLOR_BUFFER, QN_TRUE);

  qnCamera* camera = qnCameraMgr::getInstance()->createCameraPerspective("Main_Camera", 60.0f, 1.0f, 1.0f, 5000.0f);
  ASSERT_NE(camera, nullptr);
  scene->addObject(camera);
  camera->setViewport(0, 0, kSize, kSize);
  const qnVector4 eye(0, 150, 200, 1), target(0, 0, 0, 1), up(0, 1, 0, 0);
  camera->setViewParams(&eye, &target, &up);

  // Sky: every face blue.
  qnSkybox* sky = m_engine->createSkybox("sky");
  scene->addObject(sky);
  sky->setObjectState(QN_OBJECT_STATE_BACKGROUND, QN_TRUE);
  const std::string skyFile = writeImage("sky.png", 20, 40, 200);
  for (int face = 0; face < QN_CUBE_MAP_FACE_COUNT; ++face)
    ASSERT_EQ(sky->loadFace(skyFile.c_str(), static_cast<QN_CUBE_MAP_FACE>(face)), QN_RETURN_CODE_OK);

  // Planet: a red rock texture lit by an effect.
  qnGpuShader* effect = qnGPUShaderMgr::getInstance()->createGPUShader("Effect7");
  ASSERT_EQ(effect->loadVertexShaderFromMemory(kLitVertex, _len(kLitVertex)), QN_RETURN_CODE_OK);
  ASSERT_EQ(effect->loadPixelShaderFromMemory(kLitPixel, _len(kLitPixel)), QN_RETURN_CODE_OK);
  effect->activate();
  effect->setUniform1i("colorMap", 0);
  effect->setUniform4f("tint", 1.0f, 1.0f, 1.0f, 1.0f);
  effect->deactivate();

  auto texture = [&](const char* name, unsigned char r, unsigned char g, unsigned char b) {
    qnTexture* t = qnTextureMgr::getInstance()->createTexture2D(writeImage(name, r, g, b).c_str());
    EXPECT_NE(t, nullptr);
    t->changePixelFormat(QN_PIXEL_FORMAT_BYTE_RGBA);
    t->setFilteringMode(QN_TFM_TRILINEAR);
    t->getTextureData()->setState(QN_TEX_DATA_STATE_GENERATE_MIPMAPS, QN_TRUE);
    t->setAnisotropy(4.0f);
    EXPECT_EQ(t->upload(0), QN_RETURN_CODE_OK);
    return t;
  };
  qnMaterialMgr* materials = qnMaterialMgr::getInstance();
  qnMaterial* planetMat = materials->createMaterial("planet_mat");
  planetMat->getRendererCtx()->setRenderingState(QN_RENDERER_STATE_CULL_FACE, QN_TRUE);
  planetMat->addTexture(texture("rock.png", 200, 60, 40), -1);
  planetMat->setGpuShader(effect, 0);

  qnMaterial* planeMat = materials->createMaterial("plane_mat");
  planeMat->getRendererCtx()->setRenderingState(QN_RENDERER_STATE_LIGHTING, QN_FALSE);
  planeMat->addTexture(texture("pwave.png", 0, 120, 0), -1);
  planeMat->getRendererCtx()->setRenderingState(QN_RENDERER_STATE_BLENDING, QN_TRUE);
  planeMat->getRendererCtx()->setBlendingFactors(static_cast<QN_BLENDING_FACTOR>(8), QN_BLENDING_FACTOR_ONE);

  qnMesh* planet = m_engine->createMesh("Sphere");
  scene->addObject(planet);
  ASSERT_EQ(planet->buildSphere(50.0f, 30, 30), QN_RETURN_CODE_OK);
  planet->setRenderVertexAttribState(QN_MESH_ATTRIB_COLOR, QN_FALSE, 0);
  planet->setRenderVertexAttribState(QN_MESH_ATTRIB_TEXCOORD0 + 1, QN_FALSE, 0);
  ASSERT_EQ(planet->assignMaterialToFaces("planet_mat", 0, planet->getMeshData()->getNumFaces() - 1),
            QN_RETURN_CODE_OK);
  planet->finishBuild();
  planet->getMeshData()->setOptionsState(QN_MESH_DATA_OPTION_ENGINE_10, QN_TRUE);
  planet->setObjectState(QN_OBJECT_STATE_AUTO_SPIN, QN_TRUE);
  planet->setAutoSpinAngles(0.0f, 5.0f, 0.0f);

  qnMesh* plane = m_engine->createMesh("MeshPlane");
  scene->addObject(plane);
  ASSERT_EQ(plane->buildPlane(300.0f, 300.0f, 4, 4), QN_RETURN_CODE_OK);
  ASSERT_EQ(plane->assignMaterialToFaces("plane_mat", 0, plane->getMeshData()->getNumFaces() - 1), QN_RETURN_CODE_OK);
  plane->getTripod()->setPosition(0.0f, -60.0f, 0.0f);
  plane->setVerticesColor(1.0f, 1.0f, 1.0f, 1.0f);
  EXPECT_EQ(materials->classifyMaterials(), 1);

  // One frame as the demo draws it.
  scene->update(0.02f);
  renderer->clearDepthStencilBuffers();
  scene->beginRender(camera);
  // The camera's projection is GL's, and its view is what loadModelMatrix builds on.
  float projection[16], view[16];
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  renderer->getMatrix(QN_MATRIX_TYPE_VIEW, view);
  for (int i = 0; i < 16; ++i) {
    EXPECT_FLOAT_EQ(projection[i], camera->getProjectionMatrix()[i]) << i;
    EXPECT_FLOAT_EQ(view[i], camera->getViewMatrix()[i]) << i;
  }
  sky->getTripod()->setPosition(camera->getPosition());
  sky->render(0.02f);
  planet->render(0.02f);
  plane->render(0.02f);
  scene->endRender(QN_TRUE);
  renderer->finish(2);

  // Projections worked by hand: the sphere (radius 50, 250 away) covers
  // about 22 pixels around the centre; the plane 60 below it shows at
  // (103, 45) to the right of it; above the plane's far edge only sky.
  unsigned char centre[4], rim[4], planePixel[4], skyPixel[4];
  readPixel(64, 64, centre);
  readPixel(64 + 19, 64, rim);
  readPixel(103, 45, planePixel);
  readPixel(64, 120, skyPixel);
  EXPECT_NEAR(centre[0], 200, 12);  // rock red, fully lit facing the viewer
  EXPECT_NEAR(centre[1], 60, 12);
  EXPECT_LT(rim[0], centre[0] * 0.8) << "the sphere is lit: its rim is darker than its centre";
  EXPECT_GT(rim[0], rim[2]) << "still the rock, not the sky";
  EXPECT_NEAR(skyPixel[0], 20, 6);
  EXPECT_NEAR(skyPixel[1], 40, 6);
  EXPECT_NEAR(skyPixel[2], 200, 6);
  // Additive: the plane's green on top of the sky's blue.
  EXPECT_NEAR(planePixel[1], 160, 10);
  EXPECT_NEAR(planePixel[2], 200, 10);
  EXPECT_EQ(m_engine->displayCurrentRenderWindow(), QN_RETURN_CODE_OK);

  // Everything the frame needed goes while the context is current.
  const GLuint vbo = planet->getMeshData()->m_vbo, ibo = planet->getMeshData()->m_ibo;
  const GLuint texture0 = planetMat->getTexture(0)->getTextureData()->m_glName;
  const GLuint program = effect->getGpuShaderData()->m_program;
  EXPECT_NE(vbo, 0u);
  EXPECT_EQ(planet->getMeshData()->m_vboUsage, QN_VBO_USAGE_STATIC);
  EXPECT_EQ(_glIsBuffer(vbo), GL_TRUE);
  EXPECT_EQ(m_engine->destroyObject(planet), QN_RETURN_CODE_OK);
  EXPECT_EQ(_glIsBuffer(vbo), GL_FALSE);
  EXPECT_EQ(_glIsBuffer(ibo), GL_FALSE);
  qnGPUShaderMgr::getInstance()->killAllGpuShaders();
  qnMaterialMgr::getInstance()->destroyAllMaterials();
  qnTextureMgr::getInstance()->destroyAllTextures();
  EXPECT_EQ(glIsTexture(texture0), GL_FALSE);
  EXPECT_EQ(_glIsProgram(program), GL_FALSE);
}

TEST_F(EngineOnWindow, GridDrawsItsLinesAroundItsTripod) {
  qnScene* scene = qnSceneMgr::getInstance()->createScene("s");
  scene->setObjectState(QN_OBJECT_STATE_CLEAR_COLOR_BUFFER, QN_TRUE);
  qnCamera* camera = qnCameraMgr::getInstance()->createCameraPerspective("top", 60.0f, 1.0f, 1.0f, 1000.0f);
  scene->addObject(camera);
  camera->setViewport(0, 0, kSize, kSize);
  const qnVector4 eye(0, 50, 0, 1), target(0, 0, 0, 1), up(0, 0, -1, 0);
  camera->setViewParams(&eye, &target, &up);
  qnGrid* grid = m_engine->createGrid("refGrid");
  scene->addObject(grid);
  grid->setSize(200.0f, 200.0f);
  grid->setNumberOfSubdivisions(30);  // a line every 6.67 units, one through the origin
  grid->setColor(1.0f, 1.0f, 1.0f, 1.0f);
  EXPECT_EQ(grid->getNumLines(), 62);

  qnRenderer::getInstance()->clearDepthStencilBuffers();
  scene->beginRender(camera);
  grid->render(0.0f);
  scene->endRender(QN_TRUE);

  // Seen from 50 above, 57.7 units fill the 128 pixels: the line through the
  // origin crosses the centre, the next ones are about 15 pixels away.
  auto brightestInRow = [](int y, int x0, int x1) {
    int best = 0;
    for (int x = x0; x <= x1; ++x) {
      unsigned char p[4];
      readPixel(x, y, p);
      best = std::max(best, static_cast<int>(p[0]));
    }
    return best;
  };
  EXPECT_GT(brightestInRow(71, 62, 66), 200) << "the line x = 0";
  EXPECT_LT(brightestInRow(71, 69, 73), 20) << "between two lines";
}

TEST_F(EngineOnWindow, SkyboxFacesSurroundTheCameraWithTheirOwnCoordinates) {
  qnScene* scene = qnSceneMgr::getInstance()->createScene("s");
  qnCamera* camera = qnCameraMgr::getInstance()->createCameraPerspective("c", 60.0f, 1.0f, 1.0f, 1000.0f);
  scene->addObject(camera);
  camera->setViewport(0, 0, kSize, kSize);
  qnSkybox* sky = m_engine->createSkybox("sky");
  sky->setObjectState(QN_OBJECT_STATE_BACKGROUND, QN_TRUE);
  // Each face its own red level; the top one red on the left, green on the right.
  const unsigned char green[3] = {0, 255, 0};
  for (int face = 0; face < QN_CUBE_MAP_FACE_COUNT; ++face) {
    const std::string file = "face" + std::to_string(face) + ".png";
    writeImage(file.c_str(), static_cast<unsigned char>(40 * (face + 1)), 0, 0,
               face == QN_CUBE_MAP_FACE_POSITIVE_Y ? green : nullptr);
    ASSERT_EQ(sky->loadFace(file.c_str(), static_cast<QN_CUBE_MAP_FACE>(face)), QN_RETURN_CODE_OK);
  }
  auto look = [&](const qnVector4& target, const qnVector4& up, unsigned char centre[4], unsigned char left[4]) {
    const qnVector4 eye(5, 5, 5, 1);  // anywhere: the box follows the tripod
    const qnVector4 at(eye.m_x + target.m_x, eye.m_y + target.m_y, eye.m_z + target.m_z, 1);
    camera->setViewParams(&eye, &at, &up);
    sky->getTripod()->setPosition(eye);
    scene->beginRender(camera);
    sky->render(0.0f);
    scene->endRender(QN_TRUE);
    readPixel(kSize / 2, kSize / 2, centre);
    readPixel(kSize / 2 - 30, kSize / 2 + 10, left);
  };
  struct Case {
    qnVector4 direction, up;
    QN_CUBE_MAP_FACE face;
  } cases[] = {
      {qnVector4(1, 0, 0, 0), qnVector4(0, 1, 0, 0), QN_CUBE_MAP_FACE_POSITIVE_X},
      {qnVector4(-1, 0, 0, 0), qnVector4(0, 1, 0, 0), QN_CUBE_MAP_FACE_NEGATIVE_X},
      {qnVector4(0, -1, 0, 0), qnVector4(0, 0, 1, 0), QN_CUBE_MAP_FACE_NEGATIVE_Y},
      {qnVector4(0, 0, 1, 0), qnVector4(0, 1, 0, 0), QN_CUBE_MAP_FACE_POSITIVE_Z},
      {qnVector4(0, 0, -1, 0), qnVector4(0, 1, 0, 0), QN_CUBE_MAP_FACE_NEGATIVE_Z},
  };
  unsigned char centre[4], left[4];
  for (const Case& c : cases) {
    look(c.direction, c.up, centre, left);
    EXPECT_NEAR(centre[0], 40 * (c.face + 1), 3) << "face " << c.face;
  }
  // Looking up, picture-up toward -z: the image's left half is on the left ...
  look(qnVector4(0, 1, 0, 0), qnVector4(0, 0, -1, 0), centre, left);
  EXPECT_GT(left[0], 100);
  EXPECT_LT(left[1], 20);
  // ... until the face's corners take other texture coordinates: turned by
  // half a turn, the green half comes to the left.
  qnSkyboxTexCoords* top = sky->getTexCoords(QN_CUBE_MAP_FACE_POSITIVE_Y);
  ASSERT_NE(top, nullptr);
  const float turned[4][2] = {{1, 1}, {0, 1}, {1, 0}, {0, 0}};
  for (int corner = 0; corner < 4; ++corner) {
    top->m_corners[corner].m_x = turned[corner][0];
    top->m_corners[corner].m_y = turned[corner][1];
  }
  look(qnVector4(0, 1, 0, 0), qnVector4(0, 0, -1, 0), centre, left);
  EXPECT_LT(left[0], 20);
  EXPECT_GT(left[1], 200);
}

TEST_F(EngineOnWindow, ShutdownWithTheWindowOpenDeletesGpuObjectsBeforeTheContext) {
  qnGpuShader* effect = qnGPUShaderMgr::getInstance()->createGPUShader("Effect7");
  ASSERT_EQ(effect->loadVertexShaderFromMemory(kLitVertex, _len(kLitVertex)), QN_RETURN_CODE_OK);
  ASSERT_EQ(effect->loadPixelShaderFromMemory(kLitPixel, _len(kLitPixel)), QN_RETURN_CODE_OK);
  effect->activate();
  effect->deactivate();
  qnMesh* mesh = m_engine->createMesh("Sphere");
  ASSERT_EQ(mesh->buildSphere(10.0f, 8, 8), QN_RETURN_CODE_OK);
  mesh->render(0.0f);
  ASSERT_NE(mesh->getMeshData()->m_vbo, 0u);

  TraceCapture traces;
  m_engine->shutdown();
  m_window = nullptr;  // shutdown destroyed it
  EXPECT_TRUE(traces.contains("qnRendererOpenGL::destroyVBO(): VBO successfully destroyed for mesh Sphere"));
  EXPECT_TRUE(traces.contains("Shader program [Effect7] successfully deleted."));
  EXPECT_EQ(qnKma::getLiveBlockCount(), m_kmaBefore);
}
