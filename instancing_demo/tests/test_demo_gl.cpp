// The demo object on a real window and GL context (Mesa under Xvfb), driven
// the way the shell and the benchmark runner drive it: init, frames in every
// mode, input from another thread, shutdown.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "InstancingDemo.h"
#include "demo_test_support.h"
#include "demo_shell.h"
#include "qnCamera.h"
#include "qnKma.h"
#include "qnMesh.h"
#include "qnPluginLibrary.h"
#include "qnRenderer.h"
#include "qnTraceMgr.h"
#include "trace_capture.h"

using namespace Quarnel_nsp;

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

class DemoOnWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    g_errorBoxes.clear();
    m_kmaBefore = qnKma::getLiveBlockCount();
    m_hWnd = createDemoTestWindow(kWidth, kHeight);
    ASSERT_NE(m_hWnd, nullptr) << "no window: no X display reachable (run under scripts/with-display.sh)";
  }
  void TearDown() override {
    if (m_demo.getFlag(0)) m_demo.shutdown();
    if (m_hWnd) DestroyWindow(m_hWnd);
    EXPECT_EQ(qnRenderer::getInstance(), nullptr);
    EXPECT_EQ(qnKma::getLiveBlockCount(), m_kmaBefore);
  }

  // One frame in mode 0..5, returning its render-call figure.
  int frameIn(int mode) {
    m_demo.selectMode(mode);
    m_demo.renderFrame(0.016f);
    return m_demo.lastRenderCalls();
  }

  InstancingDemo m_demo{20, 10000};
  HWND m_hWnd = nullptr;
  long m_kmaBefore = 0;
};

TEST_F(DemoOnWindow, DrawsEveryModeWithItsRenderCallFigure) {
  ASSERT_EQ(m_demo.init(m_hWnd, kWidth, kHeight), 0);
  EXPECT_TRUE(g_errorBoxes.empty()) << g_errorBoxes.front();
  EXPECT_EQ(m_demo.getFlag(0), 1);
  // The start mode is F4.
  EXPECT_EQ(m_demo.getFlag(11), 1);
  m_demo.renderFrame(0.016f);
  EXPECT_EQ(m_demo.lastRenderCalls(), 10000);

  // From the start position the whole ring is in view.
  EXPECT_EQ(frameIn(0), 10000);
  EXPECT_EQ(frameIn(1), 10000);
  EXPECT_EQ(frameIn(2), 10000);
  EXPECT_EQ(frameIn(3), 10000);

  // Mesa offers instanced drawing and the instancing effects build there.
  ASSERT_EQ(m_demo.hwInstancingAvailable(), 1);
  EXPECT_EQ(frameIn(4), 25);
  EXPECT_EQ(frameIn(5), 5000);
  // Back to one instance per draw.
  EXPECT_EQ(frameIn(1), 10000);
  EXPECT_EQ(m_demo.ringElement()->getMeshData()->m_numDrawInstances, 1);
  EXPECT_TRUE(g_errorBoxes.empty());

  m_demo.shutdown();
  EXPECT_EQ(m_demo.getFlag(0), 0);
  m_demo.renderFrame(0.016f);  // a frame after shutdown draws nothing
}

// Mode keys pressed while the program loads wait until bring-up has decided
// whether the controller has hardware instancing; the latest is applied
// then, and F5 here is no false refusal.
TEST_F(DemoOnWindow, ModeKeysDuringBringUpAreHeldUntilInstancingIsDecided) {
  m_demo.onModeKey(5);
  m_demo.onModeKey(4);  // the latest counts
  EXPECT_EQ(m_demo.hwInstancingAvailable(), -1);
  EXPECT_TRUE(g_errorBoxes.empty());
  EXPECT_EQ(m_demo.getFlag(InstancingDemo::FLAG_MODE_F1 + 3), 1);  // F4 until then
  // The key keeps coming from the UI thread while bring-up runs here.
  std::atomic<bool> started{false};
  std::thread ui([&] {
    while (!started.load()) {
      m_demo.onModeKey(4);
      std::this_thread::yield();
    }
  });
  const int result = m_demo.init(m_hWnd, kWidth, kHeight);
  started = true;
  ui.join();
  ASSERT_EQ(result, 0);
  EXPECT_TRUE(g_errorBoxes.empty()) << g_errorBoxes.front();
  ASSERT_EQ(m_demo.hwInstancingAvailable(), 1);
  EXPECT_EQ(m_demo.getFlag(InstancingDemo::FLAG_MODE_F1 + 4), 1);
  EXPECT_EQ(m_demo.getFlag(InstancingDemo::FLAG_MODE_F1 + 3), 0);
  m_demo.renderFrame(0.016f);
  EXPECT_EQ(m_demo.lastRenderCalls(), 25);
  // Once decided, a key acts at once.
  m_demo.onModeKey(1);
  EXPECT_EQ(m_demo.getFlag(InstancingDemo::FLAG_MODE_F1 + 1), 1);
}

// A mode picked while a frame is drawn (here right after its ring, from the
// UI thread) takes effect at the next frame: the overlay describes the ring
// it is drawn over.
TEST_F(DemoOnWindow, TheOverlayNamesTheModeTheRingWasDrawnIn) {
  struct SwitchAfterRing : InstancingDemo::RingProbe {
    InstancingDemo* demo = nullptr;
    int mode = -1;
    void ringBegins() override {}
    void ringEnds() override {
      if (mode >= 0) std::thread([this] { demo->onModeKey(mode); }).join();
    }
  } probe;
  ASSERT_EQ(m_demo.init(m_hWnd, kWidth, kHeight), 0);
  ASSERT_EQ(m_demo.hwInstancingAvailable(), 1);
  probe.demo = &m_demo;
  m_demo.setRingProbe(&probe);
  struct Step {
    int picked;  // during the frame
    int drawn;
    int renderCalls;
  } steps[] = {{0, 3, 10000}, {4, 0, 10000}, {3, 4, 25}, {-1, 3, 10000}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.drawn);
    probe.mode = step.picked;
    m_demo.renderFrame(0.016f);
    EXPECT_EQ(m_demo.lastRenderCalls(), step.renderCalls);
    ASSERT_EQ(m_demo.hudLines().size(), 7u);
    EXPECT_EQ(m_demo.hudLines()[1].text, demo::modeSelectorText(step.drawn));
    EXPECT_EQ(m_demo.hudLines()[2].text, demo::modeDescriptionText(step.drawn, step.renderCalls));
  }
  m_demo.setRingProbe(nullptr);
}

TEST_F(DemoOnWindow, TurningAwayFromTheRingLowersTheCulledFigure) {
  ASSERT_EQ(m_demo.init(m_hWnd, kWidth, kHeight), 0);
  EXPECT_EQ(frameIn(0), 10000);
  // Look away from the planet: every instance is behind the camera.
  qnCamera* camera = m_demo.activeCamera();
  const qnVector4 position = camera->getPosition();
  const qnVector4 away(position.m_x, position.m_y, position.m_z + 100.0f, 1.0f);
  camera->setViewParams(&position, &away, nullptr);
  EXPECT_EQ(frameIn(0), 0);
  // From the planet's centre looking along +z only the near stretch of the ring is in view.
  const qnVector4 centre(0.0f, 0.0f, 0.0f, 1.0f);
  const qnVector4 ahead(0.0f, 0.0f, 100.0f, 1.0f);
  camera->setViewParams(&centre, &ahead, nullptr);
  const int partial = frameIn(0);
  EXPECT_GT(partial, 0);
  EXPECT_LT(partial, 10000);
  // The modes without a frustum test draw everything whatever the view.
  EXPECT_EQ(frameIn(1), 10000);
}

TEST_F(DemoOnWindow, InputFromTheUiThreadReachesTheCameraAtTheNextFrame) {
  m_demo.onResize(10, 10);  // before init: no camera, ignored
  ASSERT_EQ(m_demo.init(m_hWnd, kWidth, kHeight), 0);
  qnCamera* camera = m_demo.activeCamera();
  ASSERT_NE(camera, nullptr);
  EXPECT_FLOAT_EQ(camera->getAspectRatio(), static_cast<float>(kWidth) / kHeight);
  const qnVector4 start = camera->getPosition();

  std::thread ui([this] {
    m_demo.onResize(400, 0);
    m_demo.onLeftButtonDown(100, 100);
    m_demo.onMouseMove(0, 150, 100);
    m_demo.onMouseWheel(static_cast<WPARAM>(120) << 16);
  });
  ui.join();
  // Nothing touched the camera outside the render thread.
  EXPECT_EQ(camera->getPosition().m_x, start.m_x);
  m_demo.renderFrame(0.016f);
  EXPECT_FLOAT_EQ(camera->getAspectRatio(), 1.333f);
  EXPECT_EQ(camera->getViewport()->m_width, 400);
  EXPECT_NE(camera->getPosition().m_x, start.m_x);
  EXPECT_EQ(m_demo.getFlag(2), 1);
  EXPECT_FLOAT_EQ(m_demo.cameraControl().orbitYaw, 95.0f);
}

TEST_F(DemoOnWindow, StartsWithoutItsDataFiles) {
  const std::filesystem::path previous = std::filesystem::current_path();
  const std::filesystem::path empty = std::filesystem::temp_directory_path() / ("qn_demo_nodata_" + std::to_string(std::random_device()()));
  std::filesystem::create_directories(empty);
  std::filesystem::current_path(empty);
  const int result = m_demo.init(m_hWnd, kWidth, kHeight);
  if (result == 0) {
    m_demo.renderFrame(0.016f);
    EXPECT_EQ(m_demo.lastRenderCalls(), 10000);
  }
  std::filesystem::current_path(previous);
  std::filesystem::remove_all(empty);
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(g_errorBoxes.empty());
}

TEST_F(DemoOnWindow, InputDuringStartUpTakesEffectOnceTheCameraExists) {
  // Input is sent from another thread while init runs on this one: at the
  // renderer's start-up report (no camera yet), and at the first trace once
  // the camera exists (textures, meshes and the font are still to come).
  struct Hook {
    InstancingDemo* demo;
    std::function<void()> beforeCamera, afterCamera;
    bool sentBefore = false, sentAfter = false;
    static void listen(void* user, int, const char* text) {
      Hook* hook = static_cast<Hook*>(user);
      if (!hook->sentBefore && std::strstr(text, "qnRendererOpenGL INFO")) {
        hook->sentBefore = true;
        std::thread(hook->beforeCamera).join();
      } else if (hook->sentBefore && !hook->sentAfter && hook->demo->activeCamera()) {
        hook->sentAfter = true;
        std::thread(hook->afterCamera).join();
      }
    }
  };
  struct Case {
    const char* name;
    std::function<void(InstancingDemo&)> beforeCamera, afterCamera;
    int width, height, yawChange;
    float distanceChange;
  } cases[] = {
      {"resize before the camera", [](InstancingDemo& d) { d.onResize(200, 100); }, [](InstancingDemo&) {}, 200, 100, 0,
       0.0f},
      {"mouse before the camera has nothing to steer",
       [](InstancingDemo& d) {
         d.onLeftButtonDown(100, 100);
         d.onMouseMove(0, 150, 100);
         d.onMouseWheel(static_cast<WPARAM>(120) << 16);
       },
       [](InstancingDemo&) {}, kWidth, kHeight, 0, 0.0f},
      {"resize, drag and wheel once the camera exists", [](InstancingDemo& d) { d.onResize(200, 100); },
       [](InstancingDemo& d) {
         d.onResize(300, 0);
         d.onLeftButtonDown(100, 100);
         d.onMouseMove(0, 150, 100);
         d.onMouseWheel(static_cast<WPARAM>(120) << 16);
       },
       300, 0, 5, 4.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InstancingDemo demo(3, 400);
    Hook hook{&demo, [&] { c.beforeCamera(demo); }, [&] { c.afterCamera(demo); }};
    qnTraceMgr::getInstance()->addListener(&Hook::listen, &hook);
    const int result = demo.init(m_hWnd, kWidth, kHeight);
    qnTraceMgr::getInstance()->removeListener(&Hook::listen, &hook);
    ASSERT_EQ(result, 0);
    ASSERT_TRUE(hook.sentBefore);
    ASSERT_TRUE(hook.sentAfter);
    qnCamera* camera = demo.activeCamera();
    const float startDistance = std::sqrt(camera->getPosition().m_x * camera->getPosition().m_x +
                                          camera->getPosition().m_y * camera->getPosition().m_y +
                                          camera->getPosition().m_z * camera->getPosition().m_z);
    demo.renderFrame(0.0f);
    EXPECT_EQ(camera->getViewport()->m_width, c.width);
    EXPECT_EQ(camera->getViewport()->m_height, c.height);
    EXPECT_FLOAT_EQ(camera->getAspectRatio(), c.height > 0 ? static_cast<float>(c.width) / c.height : 1.333f);
    const qnVector4 p = camera->getPosition();
    EXPECT_NEAR(std::sqrt(p.m_x * p.m_x + p.m_y * p.m_y + p.m_z * p.m_z) - startDistance, c.distanceChange, 1e-2f);
    EXPECT_FLOAT_EQ(demo.cameraControl().orbitYaw, 90.0f + c.yawChange);
    EXPECT_EQ(demo.getFlag(2), c.yawChange ? 1 : 0);
    demo.shutdown();
  }
}

// Every way the start can fail ends with its message, the engine down and
// nothing of it left in memory (the fixture checks the allocator).
class DemoStartFailure : public DemoOnWindow {
 protected:
#ifndef _WIN32
  // Replaces resource `id` with `text` for one init; its result. Only the
  // Linux port can swap a program's resource at run time.
  int initWithResource(int id, const char* text) {
    HMODULE module = GetModuleHandleA(nullptr);
    HRSRC info = FindResourceA(module, MAKEINTRESOURCEA(id), RT_RCDATA);
    EXPECT_NE(info, nullptr);
    if (!info) return -1;
    const void* original = LockResource(LoadResource(module, info));
    const unsigned long originalSize = SizeofResource(module, info);
    qnPlatformRegisterResource(id, RT_RCDATA, text, std::strlen(text));
    const int result = m_demo.init(m_hWnd, kWidth, kHeight);
    qnPlatformRegisterResource(id, RT_RCDATA, original, originalSize);
    return result;
  }
#endif
  void expectFailedStart(int result, const std::string& message) {
    EXPECT_EQ(result, 1);
    ASSERT_EQ(g_errorBoxes.size(), 1u);
    EXPECT_EQ(g_errorBoxes[0].rfind(message, 0), 0u) << g_errorBoxes[0];
    EXPECT_EQ(m_demo.getFlag(0), 0);
    EXPECT_EQ(qnRenderer::getInstance(), nullptr);
    EXPECT_EQ(m_demo.activeCamera(), nullptr);
    m_demo.renderFrame(0.016f);  // nothing to draw, nothing to crash
  }
};

TEST_F(DemoStartFailure, ABrokenEffectStopsTheStartWithItsMessage) {
#ifdef _WIN32
  GTEST_SKIP() << "a Windows program's resources are part of its file: only the Linux port can swap one at run time";
#else
  struct Case {
    int resource;
    const char* text;
    const char* message;
  } cases[] = {
      {1001, "void main() { this is not GLSL }", "[Effect7] Vertex Shader Error: "},
      {1000, "void main() { this is not GLSL }", "[Effect7] Pixel Shader Error: "},
      // Compiles, but the function it calls is nowhere defined: only the link fails.
      {1001, "void undefinedStep(); void main() { undefinedStep(); gl_Position = ftransform(); }",
       "[Effect7] GPU Shader Error: "},
      {1011, "vec4 undefinedShade(); void main() { gl_FragColor = undefinedShade(); }",
       "[RingShader] GPU Shader Error: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    g_errorBoxes.clear();
    TraceCapture trace;
    expectFailedStart(initWithResource(c.resource, c.text), c.message);
    // The same text goes to the trace as a warning.
    if (!g_errorBoxes.empty()) {
      EXPECT_TRUE(trace.contains(g_errorBoxes[0]));
    }
    EXPECT_EQ(qnKma::getLiveBlockCount(), m_kmaBefore);
  }
#endif
}

// The renderer loads and opens the window's context, then refuses to start
// (a stand-in built from the renderer's units, in bin/failing_renderer). A
// mode key held for the instancing decision goes with the failed start.
TEST_F(DemoStartFailure, ARendererThatCannotStartIsReportedAndNothingIsLeft) {
  // Found beside this program, whatever the working directory (the Windows
  // runs start elsewhere).
  char self[4096] = {};
  const DWORD length = GetModuleFileNameA(nullptr, self, sizeof(self));
  ASSERT_GT(length, 0u);
  ASSERT_LT(length, sizeof(self));
  const std::filesystem::path program(std::string(self, length));
  qnPluginLibrary::addSearchDirectory((program.parent_path() / "failing_renderer").string().c_str());
  m_demo.onModeKey(4);
  TraceCapture trace;
  const int result = m_demo.init(m_hWnd, kWidth, kHeight);
  qnPluginLibrary::clearSearchDirectories();
  expectFailedStart(result, "Could not startup renderer. Demo startup failed.");
  EXPECT_TRUE(trace.contains("failing_renderer")) << "the stand-in was not the renderer loaded";
  EXPECT_EQ(m_demo.getFlag(InstancingDemo::FLAG_MODE_F1 + 4), 0);
  EXPECT_EQ(m_demo.getFlag(InstancingDemo::FLAG_MODE_F1 + 3), 1);
}

TEST_F(DemoStartFailure, AnUnusableRendererPlugInIsReportedAndNothingIsLeft) {
  // A renderer plug-in found first that is no library: the engine cannot
  // load it, after it has taken the image loader.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("qn_demo_badrenderer_" + std::to_string(std::random_device()()));
  std::filesystem::create_directories(folder);
  { std::ofstream(folder / "qnRendererOpenGL.qnp") << "not a library"; }
  qnPluginLibrary::addSearchDirectory(folder.string().c_str());
  const int result = m_demo.init(m_hWnd, kWidth, kHeight);
  qnPluginLibrary::clearSearchDirectories();
  std::filesystem::remove_all(folder);
  expectFailedStart(result, "Could not initialize OpenGL renderer. Demo startup failed.");
}

}  // namespace
