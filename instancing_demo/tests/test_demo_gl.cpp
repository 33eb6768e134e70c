// The demo object on a real window and GL context (Mesa under Xvfb), driven
// the way the shell and the benchmark runner drive it: init, frames in every
// mode, input from another thread, shutdown.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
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
#include "qnRenderer.h"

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
    ASSERT_NE(m_hWnd, nullptr);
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

TEST_F(DemoOnWindow, ABrokenEffectStopsTheStartWithItsMessage) {
#ifdef _WIN32
  GTEST_SKIP() << "a Windows program's resources are part of its file: only the Linux port can swap one at run time";
#else
  HMODULE module = GetModuleHandleA(nullptr);
  HRSRC info = FindResourceA(module, MAKEINTRESOURCEA(1001), RT_RCDATA);
  ASSERT_NE(info, nullptr);
  const void* original = LockResource(LoadResource(module, info));
  const unsigned long originalSize = SizeofResource(module, info);
  static const char kBroken[] = "void main() { this is not GLSL }";
  qnPlatformRegisterResource(1001, RT_RCDATA, kBroken, sizeof(kBroken) - 1);

  const int result = m_demo.init(m_hWnd, kWidth, kHeight);
  qnPlatformRegisterResource(1001, RT_RCDATA, original, originalSize);

  EXPECT_EQ(result, 1);
  ASSERT_EQ(g_errorBoxes.size(), 1u);
  EXPECT_EQ(g_errorBoxes[0].rfind("[Effect7] Vertex Shader Error: ", 0), 0u) << g_errorBoxes[0];
  EXPECT_EQ(m_demo.getFlag(0), 0);
  // The render window and the engine were taken down.
  EXPECT_EQ(qnRenderer::getInstance(), nullptr);
#endif
}

}  // namespace
