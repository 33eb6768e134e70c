// The instancing demo's own frame, timed per submission mode and ring
// configuration: the same InstancingDemo object and engine path the demo
// programs run, on a window of the chosen size (Xvfb when there is no
// display), with vertical sync off as the demo sets it.
//
//   instancing_bench [--config LIST|all] [--modes LIST|all] [--size WxH]
//                    [--warmup N] [--frames N] [--seconds T] [--no-empty] [--json FILE]
//                    [--snapshot DIR] [--ring-only] [--interleave]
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
// "raw_gl" / "raw_gl_lean" and the no-ring row "empty".
#include <GL/gl.h>

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "InstancingDemo.h"
#include "demo_logic.h"
#include "demo_shell.h"
#include "platform/plain_window_class.h"
#include "qnMesh.h"
#include "qnRenderer.h"
#include "raw_gl_ring.h"
#include "ring_bench_report.h"

using namespace Quarnel_nsp;

// What the demo's shell provides in the programs.
std::atomic<int> framesPerSecond{0};
void showErrorBox(const char* format, ...) {
  char text[2048];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  std::fprintf(stderr, "instancing_bench: %s\n", text);
}

namespace {

double _timedFrame(InstancingDemo& demo, float seconds) {
  const auto start = std::chrono::steady_clock::now();
  demo.renderFrame(seconds);
  glFinish();
  const auto end = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::milli>(end - start).count();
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
  int calls = 0;
};

// One configuration on a fresh window; false when the demo cannot start.
// With --interleave the raw-GL ring, plain and lean, runs on windows of its
// own beside the demo, and the three take turns frame by frame (each timed
// frame in a turning order), so a slow spell of the machine falls on all
// of them alike.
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
    ringbench::RawGlRing plain, lean;
    if (demo.init(window, options.width, options.height) != 0) {
      std::fprintf(stderr, "instancing_bench: the demo did not start for configuration %d\n", config.number);
      ok = false;
    } else if (options.interleave && (!plain.open(config, options, false, options.width + 16, 0) ||
                                      !lean.open(config, options, true, 2 * (options.width + 16), 0))) {
      std::fprintf(stderr, "instancing_bench: the raw-GL ring did not start for configuration %d\n", config.number);
      ok = false;
    } else {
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
      auto frame = [&](Side& side, int mode) {
        if (!side.ring) {
          const double ms = _timedFrame(demo, options.seconds);
          side.calls = mode < 0 ? 0 : demo.lastRenderCalls();
          return ms;
        }
        return side.ring->timedFrame(mode, &side.calls);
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
        for (Side& side : sides) {
          for (int f = 0; f < options.warmup; ++f) frame(side, mode);
          ringbench::Row& row = side.row;
          row = ringbench::Row();
          row.configuration = config.number;
          row.subdivisions = config.subdivisions;
          row.instances = config.instances;
          row.mode = ringbench::modeName(mode, side.ring ? "empty" : "scene");
          row.side = side.name;
          row.elementFaces = side.ring ? side.ring->elementFaces() : element ? element->getNumFaces() : 0;
          row.elementVertices = side.ring ? side.ring->elementVertices() : element ? element->getNumVertices() : 0;
        }
        for (int f = 0; f < options.frames; ++f)
          for (size_t k = 0; k < sides.size(); ++k) {
            Side& side = sides[(f + k) % sides.size()];
            side.row.frameMs.push_back(frame(side, mode));
          }
        for (Side& side : sides) {
          side.row.renderCalls = side.calls;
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
      for (ringbench::RawGlRing* ring : {&plain, &lean})
        if (options.interleave && ring->glError() != 0) {
          std::fprintf(stderr, "instancing_bench: GL error in the raw-GL ring, configuration %d\n", config.number);
          ok = false;
        }
      plain.close();
      lean.close();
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
