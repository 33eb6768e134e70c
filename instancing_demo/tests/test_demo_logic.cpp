// The demo's logic without a window: ring generation, the per-instance step,
// batching, the overlay's figures and texts, and the orbit camera on a bare
// engine camera.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "CameraControl.h"
#include "demo_logic.h"
#include "platform/win32_api.h"
#include "qnCamera.h"
#include "qnQuaternion.h"
#include "resources/shell_resource_ids.h"

using namespace demo;
using Quarnel_nsp::qnCamera;

namespace {

float _length(const qnVector4& v) { return std::sqrt(v.m_x * v.m_x + v.m_y * v.m_y + v.m_z * v.m_z); }
float _distance(const qnVector4& a, const qnVector4& b) {
  return _length(qnVector4(a.m_x - b.m_x, a.m_y - b.m_y, a.m_z - b.m_z, 0.0f));
}

#ifdef _WIN32
// A DIALOG resource as the resource compiler writes it: a DLGTEMPLATE, then
// menu, class and title (each a UTF-16 string or 0xFFFF and an ordinal), the
// font when DS_SETFONT is set, and the items, each on a 4-byte boundary.
const WORD* _skipNameOrOrdinal(const WORD* p, std::string* text = nullptr) {
  if (*p == 0xFFFF) return p + 2;
  for (; *p; ++p)
    if (text) text->push_back(static_cast<char>(*p));
  return p + 1;
}

const WORD* _alignDword(const WORD* p, const void* base) {
  const size_t offset = reinterpret_cast<const char*>(p) - static_cast<const char*>(base);
  return reinterpret_cast<const WORD*>(static_cast<const char*>(base) + ((offset + 3) & ~size_t(3)));
}

std::vector<std::string> _dialogTexts_win32(const void* resource) {
  const auto* dialog = static_cast<const DLGTEMPLATE*>(resource);
  const WORD* p = reinterpret_cast<const WORD*>(dialog + 1);
  p = _skipNameOrOrdinal(_skipNameOrOrdinal(_skipNameOrOrdinal(p)));
  if (dialog->style & DS_SETFONT) p = _skipNameOrOrdinal(p + 1);
  std::vector<std::string> texts;
  for (WORD i = 0; i < dialog->cdit; ++i) {
    p = reinterpret_cast<const WORD*>(reinterpret_cast<const DLGITEMTEMPLATE*>(_alignDword(p, resource)) + 1);
    std::string text;
    p = _skipNameOrOrdinal(_skipNameOrOrdinal(p), &text);
    texts.push_back(text);
    p += 1 + (*p + 1) / 2;  // creation data: its size in bytes, then the bytes
  }
  return texts;
}
std::vector<std::string> _dialogTexts(const void* resource) { return _dialogTexts_win32(resource); }
#else
std::vector<std::string> _dialogTexts(const void* resource) {
  const auto* dialog = static_cast<const qnDialogTemplate*>(resource);
  std::vector<std::string> texts;
  for (int i = 0; i < dialog->itemCount; ++i) texts.push_back(dialog->items[i].text ? dialog->items[i].text : "");
  return texts;
}
#endif

}  // namespace

// --- ring ---------------------------------------------------------------------------

TEST(RingGenerator, FirstOutputsFollowTheLinearCongruentialRule) {
  RingRandom random;
  const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464, 5705, 28145};
  for (int value : expected) EXPECT_EQ(random.next(), value);
}

TEST(RingGenerator, FirstInstanceWorkedByHand) {
  RingData ring;
  ring.resize(10000);
  RingRandom random;
  generateRing(&ring, &random);
  // Draws 41, 18467, 6334 | 26500, 19169, 15724 | 11478, 29358, 26962; theta 0.
  EXPECT_NEAR(ring.eulerAngles[0].m_x, 41 * 60.0f / 32768 - 30, 1e-4f);  // -29.92493
  EXPECT_NEAR(ring.eulerAngles[0].m_y, 3.81409f, 1e-4f);
  EXPECT_NEAR(ring.eulerAngles[0].m_z, -18.40210f, 1e-4f);
  EXPECT_NEAR(ring.angularSpeeds[0].m_x, 6.17432f, 1e-4f);
  EXPECT_NEAR(ring.angularSpeeds[0].m_y, 1.69983f, 1e-4f);
  EXPECT_NEAR(ring.angularSpeeds[0].m_z, -0.40283f, 1e-4f);
  EXPECT_NEAR(ring.basePositions[0].m_x, -5.98877f, 1e-4f);
  EXPECT_NEAR(ring.basePositions[0].m_y, 3.95935f, 1e-4f);
  EXPECT_NEAR(ring.basePositions[0].m_z, 112.91260f, 1e-4f);
  EXPECT_EQ(ring.basePositions[0].m_w, 1.0f);
  // Instance 1 starts at the tenth draw (24464 -> angle x) and sits 2 pi / N round.
  EXPECT_NEAR(ring.eulerAngles[1].m_x, 24464 * 60.0f / 32768 - 30, 1e-4f);
}

TEST(RingGenerator, RingIsTheSameAtEveryStartAndStaysInItsBand) {
  // The jitter reaches the band's edge (-20 exactly). The position near 100
  // is rounded to float when stored, and i686's x87 arithmetic takes the
  // difference below in extended precision, so the edge may show as 20 plus
  // that rounding (a few float steps at 100).
  const float band = 20.0f + 1e-4f;
  for (int n : {10000, 20000}) {
    RingData a, b;
    a.resize(n);
    b.resize(n);
    RingRandom ra, rb;
    generateRing(&a, &ra);
    generateRing(&b, &rb);
    EXPECT_EQ(ra.state(), rb.state());
    for (int i = 0; i < n; ++i) {
      ASSERT_EQ(std::memcmp(&a.basePositions[i], &b.basePositions[i], sizeof(qnVector4)), 0);
      const qnVector4& p = a.basePositions[i];
      const float theta = static_cast<float>(i) * 2.0f * static_cast<float>(M_PI) / static_cast<float>(n);
      ASSERT_LE(std::fabs(p.m_x - 100.0f * std::sin(theta)), band);
      ASSERT_LE(std::fabs(p.m_z - 100.0f * std::cos(theta)), band);
      ASSERT_GE(p.m_y, -5.0f);
      ASSERT_LT(p.m_y, 5.0f);
      ASSERT_GE(a.eulerAngles[i].m_x, -30.0f);
      ASSERT_LT(a.eulerAngles[i].m_z, 30.0f);
      ASSERT_GE(a.angularSpeeds[i].m_y, -10.0f);
      ASSERT_LT(a.angularSpeeds[i].m_y, 10.0f);
    }
  }
}

TEST(InstanceStep, RotationIsTakenBeforeTheAdvanceAndGpuCopiesOnlyWhenAsked) {
  RingData ring;
  ring.resize(400);
  RingRandom random;
  generateRing(&ring, &random);
  const qnVector4 angles = ring.eulerAngles[7];
  const qnVector4 speeds = ring.angularSpeeds[7];

  qnVector4 rotation;
  stepInstance(&ring, 7, 0.5f, false, &rotation);
  Quarnel_nsp::qnQuaternion expected;
  expected.EulerAnglesToQuaternion(angles.m_x, angles.m_y, angles.m_z);
  EXPECT_FLOAT_EQ(rotation.m_x, expected.m_x);
  EXPECT_FLOAT_EQ(rotation.m_w, expected.m_w);
  EXPECT_FLOAT_EQ(ring.eulerAngles[7].m_x, angles.m_x + 0.5f * speeds.m_x);
  EXPECT_FLOAT_EQ(ring.eulerAngles[7].m_y, angles.m_y + 0.5f * speeds.m_y);
  EXPECT_FLOAT_EQ(ring.eulerAngles[7].m_z, angles.m_z + 0.5f * speeds.m_z);
  // Modes F1 and F2 leave the GPU copies alone.
  EXPECT_EQ(ring.gpuPositions[7].m_x, 0.0f);

  const qnVector4 advanced = ring.eulerAngles[7];
  stepInstance(&ring, 7, 0.0f, true, nullptr);
  expected.EulerAnglesToQuaternion(advanced.m_x, advanced.m_y, advanced.m_z);
  EXPECT_FLOAT_EQ(ring.gpuRotations[7].m_z, expected.m_z);
  EXPECT_FLOAT_EQ(ring.gpuPositions[7].m_x, ring.basePositions[7].m_x);
  EXPECT_FLOAT_EQ(ring.gpuPositions[7].m_z, ring.basePositions[7].m_z);
  EXPECT_EQ(ring.gpuPositions[7].m_w, 1.0f);
}

TEST(Batches, CoverTheRingInOrderWithFullBatches) {
  struct Case {
    int instances, batchSize, batches, lastCount;
  } cases[] = {{10000, 400, 25, 400}, {20000, 400, 50, 400}, {10000, 2, 5000, 2}, {20000, 2, 10000, 2},
               {401, 400, 2, 1},      {0, 400, 0, 0},        {10, 0, 0, 0},       {10, -2, 0, 0}};
  for (const Case& c : cases) {
    int batches = 0, next = 0, lastCount = 0;
    forEachBatch(c.instances, c.batchSize, [&](int start, int count) {
      EXPECT_EQ(start, next);
      EXPECT_GT(count, 0);
      EXPECT_LE(count, c.batchSize);
      next += count;
      lastCount = count;
      ++batches;
    });
    EXPECT_EQ(batches, c.batches) << c.instances << "/" << c.batchSize;
    EXPECT_EQ(lastCount, c.lastCount) << c.instances << "/" << c.batchSize;
    if (c.batchSize > 0) {
      EXPECT_EQ(next, c.instances);
    }
  }
}

// --- modes and overlay -------------------------------------------------------------------

TEST(Flags, ModesAreExclusiveAndOutOfRangeIndicesIgnored) {
  DemoFlags flags;
  EXPECT_EQ(flags.selectedMode(), -1);
  flags.set(FLAG_MODE_F1 + 3, 1);
  EXPECT_EQ(flags.selectedMode(), 3);
  flags.set(FLAG_MODE_F1 + 1, 1);  // two set: the first in F1..F6 order wins
  EXPECT_EQ(flags.selectedMode(), 1);
  flags.selectMode(5);
  EXPECT_EQ(flags.selectedMode(), 5);
  for (int m = 0; m < 5; ++m) EXPECT_EQ(flags.get(FLAG_MODE_F1 + m), 0);
  flags.set(19, 1);
  flags.set(-1, 1);
  EXPECT_EQ(flags.get(19), 0);
  EXPECT_EQ(flags.get(-1), 0);
}

TEST(Overlay, RenderCallFiguresOfTheInstancedModes) {
  EXPECT_EQ(instancedRenderCalls(4, 10000), 25);
  EXPECT_EQ(instancedRenderCalls(5, 10000), 5000);
  EXPECT_EQ(instancedRenderCalls(4, 20000), 50);
  EXPECT_EQ(instancedRenderCalls(5, 20000), 10000);
  // Ring sizes from the benchmark's command line end on a partial batch.
  EXPECT_EQ(instancedRenderCalls(4, 1001), 3);
  EXPECT_EQ(instancedRenderCalls(5, 1001), 501);
  EXPECT_EQ(instancedRenderCalls(4, 1), 1);
  EXPECT_EQ(instancedRenderCalls(0, 10000), -1);
}

TEST(Overlay, LinesOfEveryModeForTheReferenceAndLargestConfigurations) {
  struct Config {
    int subdivisions, instances;
  } configs[] = {{20, 10000}, {50, 20000}};
  const char* selectors[] = {"[F1] F2 F3 F4 F5 F6", "F1 [F2] F3 F4 F5 F6", "F1 F2 [F3] F4 F5 F6",
                             "F1 F2 F3 [F4] F5 F6", "F1 F2 F3 F4 [F5] F6", "F1 F2 F3 F4 F5 [F6]"};
  const char* descriptions[] = {
      "Ring | Hardware GI OFF - Cam Frustum Test ON - Render Calls=%d",
      "Ring | Hardware GI OFF - Cam Frustum Test OFF - Render Calls=%d",
      "Ring | Hardware GI OFF - Cam Frustum Test OFF - Per-Instance data via uniforms - Render Calls=%d",
      "Ring | Hardware GI OFF - Cam Frustum Test OFF - Pseudo-Instancing - Render Calls=%d",
      "Ring | Hardware GI ON - Cam Frustum Test OFF - Render Calls=%d",
      "Ring | Hardware GI ON - Cam Frustum Test OFF - Persistent Vertex Attributes - Render Calls=%d"};
  for (const Config& config : configs) {
    const int n = config.instances;
    const int faces = 2 * config.subdivisions * (config.subdivisions - 1);
    const int vertices = (config.subdivisions + 1) * (config.subdivisions + 1);
    // F1 counts what it drew (here 123); F2..F4 draw each instance; F5, F6 are fixed.
    const int calls[] = {123, n, n, n, n / 400, n / 2};
    for (int mode = 0; mode < NUM_MODES; ++mode) {
      HudInput in{60, mode, calls[mode], faces, vertices, n, "llvmpipe", false};
      const std::vector<HudLine> lines = makeHudLines(in);
      ASSERT_EQ(lines.size(), 7u);
      char expected[256];
      EXPECT_EQ(lines[0].text, "Instancing Test | FPS: 60");
      EXPECT_EQ(lines[1].text, std::string("Switch Instancing Mode: ") + selectors[mode]);
      std::snprintf(expected, sizeof(expected), descriptions[mode], calls[mode]);
      EXPECT_EQ(lines[2].text, expected);
      std::snprintf(expected, sizeof(expected),
                    "Ring element: f=%d - v=%d | Whole Ring: %d instances - f=%d - v=%d", faces, vertices, n,
                    faces * n, vertices * n);
      EXPECT_EQ(lines[3].text, expected);
      EXPECT_EQ(lines[5].text, "Renderer: llvmpipe");
    }
  }
  // The reference start: F4 with 10,000 calls.
  HudInput start{0, 3, 10000, 760, 441, 10000, "x", false};
  EXPECT_EQ(makeHudLines(start)[2].text,
            "Ring | Hardware GI OFF - Cam Frustum Test OFF - Pseudo-Instancing - Render Calls=10000");
  EXPECT_EQ(makeHudLines(start)[3].text,
            "Ring element: f=760 - v=441 | Whole Ring: 10000 instances - f=7600000 - v=4410000");
  // A fine element in a ring of millions (the benchmark runner's sizes) is counted past 2^31.
  HudInput big{0, 3, 0, 4900, 2601, 4000000, "x", false};
  EXPECT_EQ(makeHudLines(big)[3].text,
            "Ring element: f=4900 - v=2601 | Whole Ring: 4000000 instances - f=19600000000 - v=10404000000");
}

TEST(Overlay, LayoutColoursAndEmptyModeLines) {
  HudInput in{0, -1, 0, 760, 441, 10000, nullptr, false};
  std::vector<HudLine> lines = makeHudLines(in);
  EXPECT_EQ(lines[1].text, "");
  EXPECT_EQ(lines[2].text, "");
  EXPECT_EQ(lines[4].text, "Ring Stats: 0 MTri/sec - 0 MVerts/sec");  // the first second shows 0
  EXPECT_EQ(lines[5].text, "Renderer: ");
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].x, 10);
    EXPECT_EQ(lines[i].y, 20 + 20 * static_cast<int>(i));
  }
  EXPECT_FLOAT_EQ(lines[1].g, 0.7f);
  EXPECT_FLOAT_EQ(lines[1].b, 0.2f);
  EXPECT_FLOAT_EQ(lines[5].b, 0.5f);
  EXPECT_FLOAT_EQ(lines[6].r, 0.8f);
  EXPECT_FLOAT_EQ(lines[6].b, 0.6f);
  in.fullscreen = true;
  lines = makeHudLines(in);
  EXPECT_EQ(lines[0].y, 10);
  EXPECT_EQ(lines[6].y, 130);
}

TEST(Overlay, StatisticsUseTwoToTheTwentiethAndDoNotWrap) {
  // 760 x 60 x 10,000 = 456,000,000 -> 434.87; 441 x 60 x 10,000 -> 252.34.
  EXPECT_EQ(megaPerSecond(760, 60, 10000), 434);
  EXPECT_EQ(megaPerSecond(441, 60, 10000), 252);
  // 1,048,576 exactly is 1, 1,048,575 is 0.
  EXPECT_EQ(megaPerSecond(1024, 1024, 1), 1);
  EXPECT_EQ(megaPerSecond(1023, 1025, 1), 0);
  // Largest configuration at 1000 FPS: 98e9 triangles, far beyond 32 bits.
  EXPECT_EQ(megaPerSecond(4900, 1000, 20000), 93460);
  HudInput in{1000, 4, 50, 4900, 2601, 20000, "x", false};
  EXPECT_EQ(makeHudLines(in)[4].text, "Ring Stats: 93460 MTri/sec - 49610 MVerts/sec");
}

TEST(Overlay, FrameRateIsRoundedAndTheStatisticsUseTheMeasuredRate) {
  struct Case {
    double rate;
    const char* fpsLine;
    const char* statsLine;
  } cases[] = {
      // Largest configuration (4900 faces, 2601 vertices, 20,000 instances).
      {1.0 / 40.0, "Instancing Test | FPS: 0", "Ring Stats: 2 MTri/sec - 1 MVerts/sec"},  // 40 s frames
      {1.0 / 3.0, "Instancing Test | FPS: 0", "Ring Stats: 31 MTri/sec - 16 MVerts/sec"},
      {0.5, "Instancing Test | FPS: 1", "Ring Stats: 46 MTri/sec - 24 MVerts/sec"},
      {59.6, "Instancing Test | FPS: 60", "Ring Stats: 5570 MTri/sec - 2956 MVerts/sec"},
      {60.0, "Instancing Test | FPS: 60", "Ring Stats: 5607 MTri/sec - 2976 MVerts/sec"},
      {0.0, "Instancing Test | FPS: 0", "Ring Stats: 0 MTri/sec - 0 MVerts/sec"},
  };
  for (const Case& c : cases) {
    HudInput in{c.rate, 4, 50, 4900, 2601, 20000, "x", false};
    const std::vector<HudLine> lines = makeHudLines(in);
    EXPECT_EQ(lines[0].text, c.fpsLine) << c.rate;
    EXPECT_EQ(lines[4].text, c.statsLine) << c.rate;
  }
}

TEST(Overlay, TheAboutBoxNamesTheWebPageTheOverlayNames) {
  HudInput in{0, 3, 0, 0, 0, 0, "x", false};
  const std::string homepage = makeHudLines(in)[6].text;
  const std::string prefix = "Quarnel Engine - ";
  ASSERT_EQ(homepage.rfind(prefix, 0), 0u) << homepage;
  const std::string address = homepage.substr(prefix.size());
  EXPECT_EQ(address, "https://quarnel.dev");

  HMODULE module = GetModuleHandleA(nullptr);
  HRSRC info = FindResourceA(module, MAKEINTRESOURCEA(IDD_ABOUTBOX), RT_DIALOG);
  ASSERT_NE(info, nullptr);
  const void* about = LockResource(LoadResource(module, info));
  ASSERT_NE(about, nullptr);
  int naming = 0;
  for (const std::string& text : _dialogTexts(about)) {
    EXPECT_EQ(text.find("www."), std::string::npos) << text;
    if (text.size() >= address.size() && text.compare(text.size() - address.size(), address.size(), address) == 0)
      ++naming;
  }
  EXPECT_EQ(naming, 1);
}

// --- camera --------------------------------------------------------------------------------

class OrbitCamera : public ::testing::Test {
 protected:
  void SetUp() override { control.resetCamera(&camera, 1024, 600, 70.0f); }
  qnCamera camera{"test"};
  CameraControl control;
  DemoFlags flags;
};

TEST_F(OrbitCamera, ResetPlacesTheCameraOnTheOrbit) {
  const qnVector4 p = camera.getPosition();
  EXPECT_NEAR(p.m_x, 0.0f, 1e-3f);
  EXPECT_NEAR(p.m_y, 63.9f, 0.05f);
  EXPECT_NEAR(p.m_z, 175.5f, 0.1f);
  EXPECT_NEAR(_length(p), std::sqrt(50.0f * 50.0f + 180.0f * 180.0f), 1e-2f);
  EXPECT_FLOAT_EQ(camera.getFieldOfView(), 70.0f);
  EXPECT_FLOAT_EQ(camera.getFarPlane(), 5000.0f);
  EXPECT_FLOAT_EQ(camera.getAspectRatio(), 1024.0f / 600.0f);
  EXPECT_EQ(camera.getViewport()->m_width, 1024);
  EXPECT_EQ(control.orbitYaw, 90.0f);
  EXPECT_EQ(control.orbitPitch, 20.0f);
}

TEST_F(OrbitCamera, AspectOfAWindowWithoutHeight) {
  CameraControl::applyResize(&camera, 800, 0, 70.0f);
  EXPECT_FLOAT_EQ(camera.getAspectRatio(), 1.333f);
  EXPECT_FLOAT_EQ(resizeAspect(800, -5), 1.333f);
  EXPECT_FLOAT_EQ(creationAspect(800, 0), 800.0f);
  EXPECT_FLOAT_EQ(creationAspect(800, 400), 2.0f);
}

TEST_F(OrbitCamera, DragTurnsKeepsDistanceAndClampsPitch) {
  const float distance = _length(camera.getPosition());
  control.onLeftButtonDown(&flags, 100, 100);
  EXPECT_EQ(flags.get(FLAG_LEFT_BUTTON), 1);
  control.onMouseMove(&camera, &flags, false, 110, 90);
  EXPECT_FLOAT_EQ(control.yawSpeed, 1.0f);
  EXPECT_FLOAT_EQ(control.pitchSpeed, -1.0f);
  EXPECT_FLOAT_EQ(control.orbitYaw, 91.0f);
  EXPECT_FLOAT_EQ(control.orbitPitch, 19.0f);
  EXPECT_NEAR(_length(camera.getPosition()), distance, 1e-2f);
  control.onMouseMove(&camera, &flags, false, 110, 2000);  // far down: pitch stops at 80
  EXPECT_EQ(control.orbitPitch, 80.0f);
  EXPECT_NEAR(camera.getPosition().m_y, distance * std::sin(80.0f * static_cast<float>(M_PI) / 180.0f), 0.05f);
  control.onMouseMove(&camera, &flags, false, 110, -5000);
  EXPECT_EQ(control.orbitPitch, -80.0f);
  // Without the button held moves do nothing.
  control.onLeftButtonUp(&flags);
  const float yaw = control.orbitYaw;
  control.onMouseMove(&camera, &flags, false, 500, 500);
  EXPECT_EQ(control.orbitYaw, yaw);
}

TEST_F(OrbitCamera, CoastingDecaysPerSecondAndStopsAtZero) {
  control.onLeftButtonDown(&flags, 0, 0);
  control.onMouseMove(&camera, &flags, false, 10, -5);  // speeds 1, -0.5
  control.onLeftButtonUp(&flags);
  EXPECT_EQ(flags.get(FLAG_COASTING), 1);
  control.applyCameraInertia(&camera, &flags, 0.1f);
  EXPECT_NEAR(control.yawSpeed, 0.8f, 1e-6f);
  EXPECT_NEAR(control.pitchSpeed, -0.3f, 1e-6f);
  EXPECT_NEAR(control.orbitYaw, 91.0f + 0.8f, 1e-4f);
  control.applyCameraInertia(&camera, &flags, 0.2f);  // pitch would cross 0: it stops there
  EXPECT_NEAR(control.yawSpeed, 0.4f, 1e-6f);
  EXPECT_EQ(control.pitchSpeed, 0.0f);
  EXPECT_EQ(flags.get(FLAG_COASTING), 1);
  control.applyCameraInertia(&camera, &flags, 1.0f);
  EXPECT_EQ(control.yawSpeed, 0.0f);
  EXPECT_EQ(flags.get(FLAG_COASTING), 0);
  EXPECT_EQ(decaySpeed(-0.1f, 1.0f), 0.0f);
  EXPECT_FLOAT_EQ(decaySpeed(-3.0f, 0.5f), -2.0f);
}

TEST_F(OrbitCamera, DragEndingAtRestDoesNotCoastAndButtonStopsCoasting) {
  control.onLeftButtonDown(&flags, 0, 0);
  control.onMouseMove(&camera, &flags, false, 10, 10);
  control.onMouseMove(&camera, &flags, false, 10, 10);
  control.onLeftButtonUp(&flags);
  const qnVector4 before = camera.getPosition();
  control.applyCameraInertia(&camera, &flags, 0.016f);
  EXPECT_EQ(flags.get(FLAG_COASTING), 0);
  EXPECT_EQ(_distance(before, camera.getPosition()), 0.0f);

  control.onMouseMove(&camera, &flags, false, 0, 0);
  control.onLeftButtonDown(&flags, 0, 0);
  control.onMouseMove(&camera, &flags, false, 30, 0);
  control.onLeftButtonUp(&flags);
  control.onLeftButtonDown(&flags, 30, 0);
  EXPECT_EQ(flags.get(FLAG_COASTING), 0);
}

TEST_F(OrbitCamera, WheelStepsFourUnitsAndForwardStopsNearTheOrigin) {
  const float start = _length(camera.getPosition());
  control.onMouseWheel(&camera, static_cast<uintptr_t>(120) << 16);  // away from the user: back
  EXPECT_NEAR(_length(camera.getPosition()), start + 4.0f, 1e-2f);
  control.onMouseWheel(&camera, static_cast<uintptr_t>(static_cast<uint16_t>(-480)) << 16);  // one step whatever the delta
  EXPECT_NEAR(_length(camera.getPosition()), start, 1e-2f);
  control.onMouseWheel(&camera, 0x0000ffffu);  // low word only: no step
  EXPECT_NEAR(_length(camera.getPosition()), start, 1e-2f);

  // Forward until refused: the last step is cut where it reaches 70.
  for (int i = 0; i < 100; ++i) control.onMouseWheel(&camera, static_cast<uintptr_t>(0xff88) << 16);
  const float stopped = _length(camera.getPosition());
  EXPECT_NEAR(stopped, 70.0f, 1e-3f);
  // Backwards always works.
  control.moveCamera(&camera, -0.1f);
  EXPECT_NEAR(_length(camera.getPosition()), stopped + 5.0f, 1e-2f);
}

TEST_F(OrbitCamera, KeysMoveFiftyPerSecondAndStrafeFourPerFrame) {
  const qnVector4 start = camera.getPosition();
  control.keyState['W'] = 0x80;
  control.applyKeys(&camera, &flags, 0.5f);
  EXPECT_NEAR(_distance(start, camera.getPosition()), 25.0f, 1e-2f);
  EXPECT_EQ(flags.get(FLAG_FORWARD), 0);  // cleared every frame
  control.keyState['W'] = 0x01;  // toggled but not down
  control.keyState[CameraControl::KEY_DOWN] = 0x81;
  control.applyKeys(&camera, &flags, 0.5f);
  EXPECT_NEAR(_distance(start, camera.getPosition()), 0.0f, 1e-2f);
  control.keyState[CameraControl::KEY_DOWN] = 0;

  // Strafing moves camera and orbit target alike, 4 units a frame at any frame time.
  const qnVector4 before = camera.getPosition();
  control.keyState['A'] = 0x80;
  control.applyKeys(&camera, &flags, 0.001f);
  const qnVector4 after = camera.getPosition();
  EXPECT_NEAR(_distance(before, after), 4.0f, 1e-3f);
  EXPECT_NEAR(control.orbitTarget.m_x, after.m_x - before.m_x, 1e-3f);
  EXPECT_NEAR(control.orbitTarget.m_z, after.m_z - before.m_z, 1e-3f);
  // Left is toward -x for a camera on +z looking at the origin.
  EXPECT_LT(after.m_x, before.m_x);
}

TEST_F(OrbitCamera, ASlowFrameForwardStepStopsShortOfThePlanet) {
  // Two frames of the longest step (2 s, 100 units) from about 186.8 out:
  // the first goes all the way, the second would end past the origin.
  control.keyState['W'] = 0x80;
  control.applyKeys(&camera, &flags, 2.0f);
  EXPECT_NEAR(_length(camera.getPosition()), 86.8f, 0.05f);
  control.applyKeys(&camera, &flags, 2.0f);
  EXPECT_NEAR(_length(camera.getPosition()), 70.0f, 1e-3f);
  const qnVector4 stopped = camera.getPosition();
  control.applyKeys(&camera, &flags, 2.0f);
  EXPECT_LT(_distance(stopped, camera.getPosition()), 1e-3f);
  // Backwards always works.
  control.keyState['W'] = 0;
  control.keyState['S'] = 0x80;
  control.applyKeys(&camera, &flags, 2.0f);
  EXPECT_NEAR(_length(camera.getPosition()), 170.0f, 1e-2f);
}

TEST_F(OrbitCamera, ForwardIsMeasuredFromTheWorldOriginNotTheTarget) {
  // Strafe the orbit far away: the camera is now far from the origin, so a
  // forward step toward its own target is allowed even close to the target.
  control.strafeCamera(&camera, -400.0f, 0.0f);
  EXPECT_GT(_length(control.orbitTarget), 300.0f);
  const qnVector4 before = camera.getPosition();
  control.moveCamera(&camera, 1.0f);
  EXPECT_NEAR(_distance(before, camera.getPosition()), 50.0f, 1e-2f);

  // Ctrl-drag strafes by the mouse movement.
  control.onLeftButtonDown(&flags, 50, 50);
  const qnVector4 target = control.orbitTarget;
  control.onMouseMove(&camera, &flags, true, 60, 50);
  EXPECT_NEAR(_distance(target, control.orbitTarget), 10.0f, 1e-3f);
}

TEST(CameraMaths, OrbitPositionKeepsDistanceAndW) {
  const qnVector4 p = orbitPosition(qnVector4(3, 4, 0, 1), qnVector4(0, 0, 0, 1), 0.0f, 0.0f);
  EXPECT_NEAR(p.m_x, 5.0f, 1e-5f);
  EXPECT_NEAR(p.m_y, 0.0f, 1e-5f);
  EXPECT_EQ(p.m_w, 1.0f);
  const qnVector4 q = orbitPosition(qnVector4(10, 0, 0, 1), qnVector4(10, 5, 0, 1), 90.0f, 0.0f);
  EXPECT_NEAR(q.m_y, 10.0f, 1e-4f);
  EXPECT_EQ(clampPitch(79.9f), 79.9f);
  EXPECT_EQ(clampPitch(80.0f), 80.0f);
  EXPECT_EQ(clampPitch(-95.0f), -80.0f);
}

TEST(CameraMaths, ForwardMovesEndNoCloserThanSeventyToTheOrigin) {
  const qnVector4 towardOrigin(0, 0, -1, 0);
  const float diagonal = std::sqrt(0.5f);
  struct Case {
    qnVector4 position, direction;
    float distance, allowed;
  } cases[] = {
      {qnVector4(0, 0, 150, 1), towardOrigin, 100.0f, 80.0f},  // cut where it reaches 70
      {qnVector4(0, 0, 75, 1), towardOrigin, 4.0f, 4.0f},      // ends at 71: all of it
      {qnVector4(0, 0, 72, 1), towardOrigin, 4.0f, 2.0f},
      {qnVector4(0, 0, 70, 1), towardOrigin, 4.0f, 0.0f},  // at 70 or closer: nothing
      {qnVector4(0, 0, 10, 1), qnVector4(0, 0, 1, 0), 4.0f, 0.0f},
      {qnVector4(0, 0, 80, 1), qnVector4(0, 0, 1, 0), 100.0f, 100.0f},  // heading away
      {qnVector4(0, 0, 72, 1), towardOrigin, -4.0f, -4.0f},             // backwards: always
      {qnVector4(0, 0, 30, 1), towardOrigin, -100.0f, -100.0f},
      // Passing the origin 80 away: never closer than 70.
      {qnVector4(80, 0, 100, 1), towardOrigin, 100.0f, 100.0f},
      // A grazing line enters the sphere at z = sqrt(70^2 - 60^2) = 36.06.
      {qnVector4(60, 0, 100, 1), towardOrigin, 100.0f, 100.0f - std::sqrt(70.0f * 70.0f - 60.0f * 60.0f)},
      // From (100, 0, 0) heading at 45 degrees past the origin (closest 70.71).
      {qnVector4(100, 0, 0, 1), qnVector4(-diagonal, 0, diagonal, 0), 100.0f, 100.0f},
  };
  for (const Case& c : cases) {
    const float allowed = allowedMoveDistance(c.position, c.direction, c.distance);
    EXPECT_NEAR(allowed, c.allowed, 1e-3f) << c.position.m_x << "," << c.position.m_z << " by " << c.distance;
    if (allowed > 0.0f) {
      const qnVector4 end(c.position.m_x + allowed * c.direction.m_x, c.position.m_y + allowed * c.direction.m_y,
                          c.position.m_z + allowed * c.direction.m_z, 1.0f);
      EXPECT_GE(_length(end), 70.0f - 1e-3f);
    }
  }
}

// --- frame timing ------------------------------------------------------------------

// A scripted clock: the timer is fed these readings, as the render loop feeds
// it the engine timer's.
class ScriptedFrames : public ::testing::Test {
 protected:
  // Frames of `microseconds` each, in the render loop's order: the clock is
  // read as a frame begins, then the frame takes its time. The animation
  // steps they were given; the last frame is still under way.
  std::vector<float> run(int frames, uint32_t microseconds) {
    std::vector<float> steps;
    for (int i = 0; i < frames; ++i) {
      steps.push_back(timer.beginFrame(now));
      now += microseconds;
    }
    return steps;
  }
  uint32_t now = 5000;
  FrameTimer timer;
  void SetUp() override { timer.start(now); }
};

// The first reading is the true rate, for fast and slow frames alike: each
// frame counted brings its own time (the first frame begins a moment after
// the counting starts).
TEST_F(ScriptedFrames, TheFirstReadingIsTheTrueRate) {
  for (uint32_t microseconds : {16667u, 20000u, 400000u, 1000000u, 1500000u, 40000000u}) {
    SCOPED_TRACE(microseconds);
    now = 5000;
    timer = FrameTimer();
    timer.start(now);
    now += 10;
    int frames = 0;
    while (timer.framesPerSecond() == 0.0 && frames < 1000) {
      run(1, microseconds);
      ++frames;
    }
    EXPECT_NEAR(timer.framesPerSecond(), 1e6 / microseconds, 1e-9 * 1e6 / microseconds);
  }
}

TEST_F(ScriptedFrames, NoRateBeforeTheFirstSecondThenFramesOverRealTime) {
  run(60, 16667);
  EXPECT_EQ(timer.framesPerSecond(), 0.0);  // 59 frames ended so far: 983,353 us
  run(1, 20000);                            // the 60th ends: 1,000,020 us
  EXPECT_EQ(roundedFramesPerSecond(timer.framesPerSecond()), 60);
  EXPECT_NEAR(timer.framesPerSecond(), 60.0 * 1e6 / (60 * 16667), 1e-9);
  // The next window starts empty; one of exactly one second gives the frame
  // count itself.
  run(50, 20000);
  EXPECT_EQ(timer.framesPerSecond(), 50.0);
  // A 20 ms frame and three of 0.4 s: the window closes at 1.22 s ...
  run(3, 400000);
  const std::vector<float> steps = run(1, 16667);
  EXPECT_FLOAT_EQ(steps[0], 0.4f);
  EXPECT_DOUBLE_EQ(timer.framesPerSecond(), 4.0 / 1.22);
  // ... and the time beyond the second is dropped with it: the next closes
  // after 60 more frames of 16,667 us, not sooner.
  run(59, 16667);
  EXPECT_DOUBLE_EQ(timer.framesPerSecond(), 4.0 / 1.22);
  run(1, 16667);
  EXPECT_NEAR(timer.framesPerSecond(), 60.0 * 1e6 / (60 * 16667), 1e-9);
}

TEST_F(ScriptedFrames, SlowFramesAreCappedForTheAnimationButNotForTheRate) {
  now += 10;
  EXPECT_FLOAT_EQ(run(1, 40000000)[0], 0.00001f);  // one 40 s frame, begun a moment after the start
  std::vector<float> steps = run(1, 1500000);
  EXPECT_EQ(steps[0], 2.0f);
  EXPECT_DOUBLE_EQ(timer.framesPerSecond(), 1.0 / 40.0);
  EXPECT_EQ(roundedFramesPerSecond(timer.framesPerSecond()), 0);
  steps = run(1, 2000001);  // the 1.5 s frame: not capped, a window of its own
  EXPECT_EQ(steps[0], 1.5f);
  EXPECT_DOUBLE_EQ(timer.framesPerSecond(), 1.0 / 1.5);
  steps = run(1, 500000);
  EXPECT_EQ(steps[0], 2.0f);
  EXPECT_DOUBLE_EQ(timer.framesPerSecond(), 1e6 / 2000001.0);
  // A short frame then a long one close one window of both.
  run(1, 30000000);
  run(1, 16667);
  EXPECT_DOUBLE_EQ(timer.framesPerSecond(), 2.0 / 30.5);
}

TEST_F(ScriptedFrames, TheStepAndTheRateAreRightAcrossTheTimersWrap) {
  now = 0xFFFFFF00u;
  timer.start(now);
  const std::vector<float> steps = run(2, 512);  // the second reading wraps to 0x100
  EXPECT_EQ(now, 0x300u);
  EXPECT_EQ(steps[0], 0.0f);
  EXPECT_FLOAT_EQ(steps[1], 0.000512f);
  run(1953, 512);  // 1954 frames of 512 us: 1,000,448 us
  EXPECT_NEAR(timer.framesPerSecond(), 1e6 / 512, 1e-6);
}

TEST_F(ScriptedFrames, AMinimizedSpellIsLeftOutOfTheRate) {
  run(30, 20000);   // 0.6 s
  timer.pause(now);  // the 30th frame has ended when the window is minimized
  now += 50000;
  timer.pause(now);                        // polled again while minimized: still the same pause
  now += 60000000;                         // a minute later the window is back
  EXPECT_EQ(timer.beginFrame(now), 2.0f);  // the animation jumps at most 2 s
  EXPECT_EQ(timer.framesPerSecond(), 0.0);  // 0.6 s of frames counted
  now += 20000;
  run(20, 20000);
  EXPECT_DOUBLE_EQ(timer.framesPerSecond(), 50.0);  // 50 frames in 1 s of frame time
}
