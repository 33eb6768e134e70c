// The demo object on drivers this machine does not have: a driver without
// instanced drawing, and an OpenGL 1.x driver. A small ring keeps it quick.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "InstancingDemo.h"
#include "demo_test_support.h"
#include "demo_shell.h"
#include "platform/scripted_driver.h"
#include "qnKma.h"
#include "qnRenderer.h"

using namespace Quarnel_nsp;

namespace {

constexpr int kSize = 160;

class DemoOnScriptedDriver : public ::testing::Test {
 protected:
  void SetUp() override {
    g_errorBoxes.clear();
    m_kmaBefore = qnKma::getLiveBlockCount();
    m_hWnd = createDemoTestWindow(kSize, kSize);
    ASSERT_NE(m_hWnd, nullptr) << "no window: no X display reachable (run under scripts/with-display.sh)";
  }
  void TearDown() override {
    qnScriptedDriver::reset();
    if (m_hWnd) DestroyWindow(m_hWnd);
    EXPECT_EQ(qnRenderer::getInstance(), nullptr);
    EXPECT_EQ(qnKma::getLiveBlockCount(), m_kmaBefore);
  }

  // The real driver's extension list without `name`.
  std::string extensionsWithout(const char* name) {
    InstancingDemo probe(3, 400);
    EXPECT_EQ(probe.init(m_hWnd, kSize, kSize), 0);
    std::string all = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    probe.shutdown();
    std::string kept;
    size_t start = 0;
    while (start < all.size()) {
      size_t end = all.find(' ', start);
      if (end == std::string::npos) end = all.size();
      const std::string entry = all.substr(start, end - start);
      if (!entry.empty() && entry != name) kept += entry + " ";
      start = end + 1;
    }
    EXPECT_NE(kept.size(), all.size());
    return kept;
  }

  HWND m_hWnd = nullptr;
  long m_kmaBefore = 0;
};

TEST_F(DemoOnScriptedDriver, WithoutInstancedDrawingTheInstancedModesAreRefusedAndDrawNothing) {
  qnScriptedDriver::setGLString(GL_EXTENSIONS, extensionsWithout("GL_EXT_draw_instanced"));
  InstancingDemo demo(3, 400);
  ASSERT_EQ(demo.init(m_hWnd, kSize, kSize), 0);
  EXPECT_EQ(demo.hwInstancingAvailable(), 0);
  EXPECT_TRUE(g_errorBoxes.empty());

  // The F5 and F6 keys explain with the box and keep the running mode.
  demo.onModeKey(2);
  for (int mode : {4, 5}) {
    g_errorBoxes.clear();
    demo.onModeKey(mode);
    ASSERT_EQ(g_errorBoxes.size(), 1u) << "mode " << mode;
    EXPECT_EQ(g_errorBoxes[0],
              "Sorry, hardware Geometry Instancing requires a NVIDIA Geforce 8 or higher. No GF8+, no GI!");
    EXPECT_EQ(demo.getFlag(InstancingDemo::FLAG_MODE_F1 + 2), 1);
    EXPECT_EQ(demo.getFlag(InstancingDemo::FLAG_MODE_F1 + mode), 0);
  }
  g_errorBoxes.clear();

  // Set behind the keys' back, the instanced modes still draw nothing.
  for (int mode : {4, 5}) {
    demo.selectMode(mode);
    demo.renderFrame(0.016f);
    EXPECT_EQ(demo.lastRenderCalls(), 0) << "mode " << mode;
  }
  demo.selectMode(2);
  demo.renderFrame(0.016f);
  EXPECT_EQ(demo.lastRenderCalls(), 400);
  demo.shutdown();
}

// F5 pressed while the program loads, on a controller without instancing:
// held until bring-up has decided, then refused with the box, once.
TEST_F(DemoOnScriptedDriver, AnInstancedModeKeyHeldDuringBringUpIsRefusedOnceDecided) {
  qnScriptedDriver::setGLString(GL_EXTENSIONS, extensionsWithout("GL_EXT_draw_instanced"));
  InstancingDemo demo(3, 400);
  demo.onModeKey(2);
  demo.onModeKey(4);  // the latest counts
  EXPECT_TRUE(g_errorBoxes.empty());
  ASSERT_EQ(demo.init(m_hWnd, kSize, kSize), 0);
  EXPECT_EQ(demo.hwInstancingAvailable(), 0);
  ASSERT_EQ(g_errorBoxes.size(), 1u);
  EXPECT_EQ(g_errorBoxes[0], "Sorry, hardware Geometry Instancing requires a NVIDIA Geforce 8 or higher. No GF8+, no GI!");
  EXPECT_EQ(demo.getFlag(InstancingDemo::FLAG_MODE_F1 + 3), 1);  // the running mode stays
  EXPECT_EQ(demo.getFlag(InstancingDemo::FLAG_MODE_F1 + 4), 0);
  demo.shutdown();
}

TEST_F(DemoOnScriptedDriver, TheGpuDatabaseDecidesForControllersItKnows) {
  // Without instanced drawing in the driver only the database can offer the
  // instanced modes: an NVIDIA controller of level 400 or more.
  const std::string extensions = extensionsWithout("GL_EXT_draw_instanced");
  struct Case {
    const char* vendor;
    const char* renderer;
    int expected;
  } cases[] = {{"NVIDIA Corporation", "GeForce 8800 GTX/PCI/SSE2", 1},
               {"NVIDIA Corporation", "GeForce 7900 GTX/PCI/SSE2", 0},
               {"ATI Technologies Inc.", "GeForce 8800 GTX", 0},
               {"NVIDIA Corporation", "Unknown Board", 0}};
  for (const Case& c : cases) {
    qnScriptedDriver::setDisplayDevices({});
    qnScriptedDriver::setGLString(GL_EXTENSIONS, extensions);
    qnScriptedDriver::setGLString(GL_VENDOR, c.vendor);
    qnScriptedDriver::setGLString(GL_RENDERER, c.renderer);
    InstancingDemo demo(3, 400);
    ASSERT_EQ(demo.init(m_hWnd, kSize, kSize), 0) << c.renderer;
    EXPECT_EQ(demo.hwInstancingAvailable(), c.expected) << c.vendor << " " << c.renderer;
    demo.selectMode(4);
    demo.renderFrame(0.016f);
    EXPECT_EQ(demo.lastRenderCalls(), c.expected) << c.renderer;  // 400 / 400 when offered
    demo.shutdown();
    qnScriptedDriver::reset();
  }
  EXPECT_TRUE(g_errorBoxes.empty());
}

TEST_F(DemoOnScriptedDriver, TheInstancedModeKeysSelectWhereInstancingIsOffered) {
  InstancingDemo demo(3, 400);
  ASSERT_EQ(demo.init(m_hWnd, kSize, kSize), 0);
  ASSERT_EQ(demo.hwInstancingAvailable(), 1);
  for (int mode : {4, 5, 0}) {
    demo.onModeKey(mode);
    EXPECT_EQ(demo.getFlag(InstancingDemo::FLAG_MODE_F1 + mode), 1) << "mode " << mode;
  }
  EXPECT_TRUE(g_errorBoxes.empty());
  demo.shutdown();
}

TEST_F(DemoOnScriptedDriver, ADriverWithoutPixelFormatsFailsTheStartAndLeavesNothing) {
  qnScriptedDriver::setPixelFormats({});
  InstancingDemo demo(3, 400);
  EXPECT_EQ(demo.init(m_hWnd, kSize, kSize), 1);
  ASSERT_EQ(g_errorBoxes.size(), 1u);
  EXPECT_EQ(g_errorBoxes[0], "Could not create a render window. Demo startup failed.");
  EXPECT_EQ(demo.getFlag(0), 0);
  demo.renderFrame(0.016f);
  // The fixture checks that the renderer is gone and no block is left.
}

TEST_F(DemoOnScriptedDriver, AnOpenGL1ControllerIsRefusedWithTheMessage) {
  qnScriptedDriver::setGLString(GL_VERSION, "1.5.0 Scripted");
  InstancingDemo demo(3, 400);
  EXPECT_EQ(demo.init(m_hWnd, kSize, kSize), 1);
  ASSERT_EQ(g_errorBoxes.size(), 1u);
  EXPECT_EQ(g_errorBoxes[0],
            "This demo requires an OpenGL 2.0 compliant graphics controller. Startup failed.\n\rNVIDIA Geforce 6 and "
            "higher (with the latest Forceware drivers)\n\ror ATI Radeon X1000 and higher (with the latest Catalyst "
            "drivers) are good choice!");
  EXPECT_EQ(demo.getFlag(0), 0);
  demo.renderFrame(0.016f);  // nothing to draw, nothing to crash
}

}  // namespace
