// The instancing demo's own frame, timed per submission mode and ring
// configuration: the same InstancingDemo object and engine path the demo
// programs run, on a window of the chosen size (Xvfb when there is no
// display), with vertical sync off as the demo sets it.
//
//   instancing_bench [--config LIST|all] [--modes LIST|all] [--size WxH]
//                    [--warmup N] [--frames N] [--seconds T] [--no-empty] [--json FILE]
//                    [--snapshot DIR] [--ring-only] [--interleave] [--no-floor] [--instances LIST]
//
// Each timed frame is renderFrame followed by glFinish, so the GPU's share
// of the frame is inside the figure and not left to pile up in the next one.
// Every frame steps the ring by the same fixed time, so the runner and the
// raw-GL baseline tumble the ring identically. The "scene" row is the frame
// with no mode selected (sky, planet, ground, overlay, no ring). With
// --ring-only the frame draws the ring alone, which is the GL work the
// baseline issues, and "scene" is then the frame's fixed cost (clears,
// camera, swap). With --interleave the raw-GL ring (raw_gl_ring.h), plain
// and lean, is drawn on two more windows to the right of the demo's, frame
// by frame in turn with the demo's frame; its rows carry the side
// "raw_gl" / "raw_gl_lean" and the no-ring row "empty". A fourth window
// draws the floor (the whole ring in one instanced draw) in the same turns:
// one "floor" row per mode, its "beside" naming the mode, so each mode has
// a floor measured under the same machine load.
//
// Every ring row also has the ring's CPU time on the render thread and its
// GPU time, from the renderer's timer queries for the demo's frame and from
// GL's for the raw-GL ones.
#include <GL/gl.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "InstancingDemo.h"
#include "demo_logic.h"
#include "platform/plain_window_class.h"
#include "qnHardwareCaps.h"
#include "qnMesh.h"
#include "qnRenderer.h"
#include "raw_gl_ring.h"
#include "ring_bench_report.h"

using namespace Quarnel_nsp;

namespace {

// The ring's share of the demo's frame: CPU time of the render thread
// between the demo's two probe calls, and the renderer's timer query around
// the same stretch when the driver has one.
class RingClock : public InstancingDemo::RingProbe {
 public:
  // With the demo's renderer started, on a window of that size.
  void open(int width, int height) {
    qnRenderer* renderer = qnRenderer::getInstance();
    qnHardwareCaps* caps = renderer ? renderer->getHardwareCaps() : nullptr;
    const char* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (caps && ringbench::ringGpuTimeMeasurable(name, width, height) &&
        caps->getGPUCap(QN_GPU_CAP_OCCLUSION_QUERY) == QN_TRUE &&
        caps->getGPUCap(QN_GPU_CAP_TIMER_QUERY) == QN_TRUE)
      renderer->genQueries(&m_query, 1);
  }
  void close() {
    if (m_query) qnRenderer::getInstance()->deleteQueries(&m_query, 1);
    m_query = 0;
  }
  void ringBegins() override {
    m_cpuStart = ringbench::threadCpuMs();
    if (m_query) qnRenderer::getInstance()->beginTimerQuery(m_query);
  }
  void ringEnds() override {
    if (m_query) qnRenderer::getInstance()->endTimerQuery();
    m_cpuMs = ringbench::threadCpuMs() - m_cpuStart;
  }
  // After the frame has finished.
  void read(ringbench::FrameSample* sample) const {
    sample->ringCpuMs = m_cpuMs;
    if (m_query) sample->ringGpuMs = static_cast<double>(qnRenderer::getInstance()->getTimerQueryResult(m_query, 0)) * 1e-6;
  }

 private:
  unsigned int m_query = 0;
  double m_cpuStart = 0.0;
  double m_cpuMs = 0.0;
};

ringbench::FrameSample _timedFrame(InstancingDemo& demo, const RingClock& clock, float seconds) {
  ringbench::FrameSample sample;
  const auto start = std::chrono::steady_clock::now();
  demo.renderFrame(seconds);
  glFinish();
  const auto end = std::chrono::steady_clock::now();
  sample.ms = std::chrono::duration<double, std::milli>(end - start).count();
  clock.read(&sample);
  return sample;
}

void _clearModes(InstancingDemo& demo) {
  for (int m = 0; m < 6; ++m) demo.setFlag(InstancingDemo::FLAG_MODE_F1 + m, 0);
}

// One side of the comparison: something that draws one timed frame in a
// mode, and the row its frames go to.
struct Side {
  const char* name;  // "" for the demo itself
  ringbench::RawGlRing* ring;  // null for the demo
  ringbench::Row row;
  bool floor = false;  // draws the floor whatever the mode
};

// One configuration on a fresh window; false when the demo cannot start.
// With --interleave the raw-GL ring, plain and lean, and the floor run on
// windows of their own beside the demo, and the four take turns frame by
// frame (each timed frame in a turning order), so a slow spell of the
// machine falls on all of them alike.
bool _runConfiguration(const ringbench::Configuration& config, const ringbench::Options& options,
                       std::vector<ringbench::Row>* rows, std::string* renderer) {
  HWND window = CreateWindowExA(0, qnPlainWindowClass(), "instancing bench", WS_OVERLAPPEDWINDOW, 0, 0, options.width,
                                options.height, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  if (!window) {
    std::fprintf(stderr, "instancing_bench: no window of %dx%d (is there a display?)\n", options.width,
                 options.height);
    return false;
  }
  ShowWindow(window, SW_SHOW);
  bool ok = true;
  {
    InstancingDemo demo(config.subdivisions, config.instances);
    demo.setSceneDrawn(options.ringOnly ? 0 : 1);
    RingClock clock;
    ringbench::RawGlRing plain, lean, floor;
    const bool withFloor = options.interleave && options.floor;
    if (demo.init(window, options.width, options.height) != 0) {
      std::fprintf(stderr, "instancing_bench: the demo did not start for configuration %d\n", config.number);
      ok = false;
    } else if (options.interleave && (!plain.open(config, options, false, options.width + 16, 0) ||
                                      !lean.open(config, options, true, 2 * (options.width + 16), 0) ||
                                      (withFloor && !floor.open(config, options, false, 3 * (options.width + 16), 0)))) {
      std::fprintf(stderr, "instancing_bench: the raw-GL ring did not start for configuration %d\n", config.number);
      ok = false;
    } else {
      clock.open(options.width, options.height);
      demo.setRingProbe(&clock);
      if (renderer->empty()) {
        const GLubyte* name = glGetString(GL_RENDERER);
        *renderer = name ? reinterpret_cast<const char*>(name) : "?";
      }
      qnMeshData* element = demo.ringElement() ? demo.ringElement()->getMeshData() : nullptr;
      std::vector<Side> sides = {{"", nullptr, {}}};
      if (options.interleave) {
        sides.push_back({"raw_gl", &plain, {}});
        sides.push_back({"raw_gl_lean", &lean, {}});
      }
      if (withFloor && floor.hasFloor())
        sides.push_back({"floor", &floor, {}, true});
      else if (withFloor)
        std::fprintf(stderr, "instancing_bench: no floor: the driver has no instanced vertex attributes\n");
      auto frame = [&](Side& side, int mode) {
        if (!side.ring) {
          ringbench::FrameSample sample = _timedFrame(demo, clock, options.seconds);
          sample.calls = mode < 0 ? 0 : demo.lastRenderCalls();
          return sample;
        }
        return side.ring->timedFrame(side.floor ? ringbench::FLOOR_MODE : mode);
      };
      std::vector<int> modes = options.modes;
      if (options.withoutRing) modes.insert(modes.begin(), -1);
      for (int mode : modes) {
        if (mode >= 4 && demo.hwInstancingAvailable() != 1) {
          std::fprintf(stderr, "instancing_bench: F%d skipped: no hardware instancing on this driver\n", mode + 1);
          continue;
        }
        if (mode < 0)
          _clearModes(demo);
        else
          demo.selectMode(mode);
        // The floor takes turns with the ring modes only.
        std::vector<Side*> turn;
        for (Side& side : sides)
          if (!side.floor || mode >= 0) turn.push_back(&side);
        for (Side* side : turn) {
          for (int f = 0; f < options.warmup; ++f) frame(*side, mode);
          ringbench::Row& row = side->row;
          row = ringbench::Row();
          row.configuration = config.number;
          row.subdivisions = config.subdivisions;
          row.instances = config.instances;
          row.mode = side->floor ? ringbench::modeName(ringbench::FLOOR_MODE, "")
                                 : ringbench::modeName(mode, side->ring ? "empty" : "scene");
          row.side = side->name;
          if (side->floor) row.beside = ringbench::modeName(mode, "");
          row.elementFaces = side->ring ? side->ring->elementFaces() : element ? element->getNumFaces() : 0;
          row.elementVertices = side->ring ? side->ring->elementVertices() : element ? element->getNumVertices() : 0;
        }
        for (int f = 0; f < options.frames; ++f)
          for (size_t k = 0; k < turn.size(); ++k) {
            Side& side = *turn[(f + k) % turn.size()];
            side.row.add(frame(side, mode));
          }
        for (Side* turned : turn) {
          Side& side = *turned;
          ringbench::printRow(side.row);
          if (!options.snapshotDir.empty()) {
            const std::string program = side.ring ? std::string("instancing_bench_") + side.name : "instancing_bench";
            if (side.ring)
              side.ring->snapshot(options, program.c_str(), side.row);
            else
              ringbench::saveSnapshot(options, program.c_str(), side.row);
          }
          rows->push_back(side.row);
        }
      }
      for (ringbench::RawGlRing* ring : {&plain, &lean, &floor})
        if (options.interleave && (ring != &floor || withFloor) && ring->glError() != 0) {
          std::fprintf(stderr, "instancing_bench: GL error in the raw-GL ring, configuration %d\n", config.number);
          ok = false;
        }
      plain.close();
      lean.close();
      floor.close();
      demo.setRingProbe(nullptr);
      clock.close();
      demo.shutdown();
    }
  }
  DestroyWindow(window);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  demo::keepLargeBlocksInHeap();
  return ringbench::runProgram(argc, argv, "instancing_bench", _runConfiguration);
}
