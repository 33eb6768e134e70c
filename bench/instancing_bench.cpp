// The instancing demo's own frame, timed per submission mode and ring
// configuration: the same InstancingDemo object and engine path the demo
// programs run, on a window of the chosen size (Xvfb when there is no
// display), with vertical sync off as the demo sets it.
//
//   instancing_bench [--config LIST|all] [--modes LIST|all] [--size WxH]
//                    [--warmup N] [--frames N] [--seconds T] [--no-empty] [--json FILE]
//                    [--snapshot DIR] [--ring-only]
//
// Each timed frame is renderFrame followed by glFinish, so the GPU's share
// of the frame is inside the figure and not left to pile up in the next one.
// Every frame steps the ring by the same fixed time, so the runner and the
// raw-GL baseline tumble the ring identically. The "scene" row is the frame
// with no mode selected (sky, planet, ground, overlay, no ring). With
// --ring-only the frame draws the ring alone, which is the GL work the
// baseline issues, and "scene" is then the frame's fixed cost (clears,
// camera, swap).
#include <GL/gl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "InstancingDemo.h"
#include "demo_logic.h"
#include "demo_shell.h"
#include "qnMesh.h"
#include "qnRenderer.h"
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

const char* _windowClass() {
  static const char* const name = [] {
    WNDCLASSA wc;
    std::memset(&wc, 0, sizeof(wc));
    wc.style = CS_OWNDC;
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "qnInstancingBench";
    RegisterClassA(&wc);
    return "qnInstancingBench";
  }();
  return name;
}

// The demo reads data/... relative to the working folder and the engine
// finds its plug-ins beside the program: run from the program's folder.
bool _enterProgramFolder() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return false;
  std::filesystem::current_path(self.parent_path(), error);
  return !error;
}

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

// One configuration on a fresh window; false when the demo cannot start.
bool _runConfiguration(const ringbench::Configuration& config, const ringbench::Options& options,
                       std::vector<ringbench::Row>* rows, std::string* renderer) {
  HWND window = CreateWindowExA(0, _windowClass(), "instancing bench", WS_OVERLAPPEDWINDOW, 0, 0, options.width,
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
    if (demo.init(window, options.width, options.height) != 0) {
      std::fprintf(stderr, "instancing_bench: the demo did not start for configuration %d\n", config.number);
      ok = false;
    } else {
      if (renderer->empty()) {
        const GLubyte* name = glGetString(GL_RENDERER);
        *renderer = name ? reinterpret_cast<const char*>(name) : "?";
      }
      qnMeshData* element = demo.ringElement() ? demo.ringElement()->getMeshData() : nullptr;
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
        for (int f = 0; f < options.warmup; ++f) _timedFrame(demo, options.seconds);
        ringbench::Row row;
        row.configuration = config.number;
        row.subdivisions = config.subdivisions;
        row.instances = config.instances;
        row.mode = ringbench::modeName(mode, "scene");
        row.elementFaces = element ? element->getNumFaces() : 0;
        row.elementVertices = element ? element->getNumVertices() : 0;
        row.renderCalls = 0;
        for (int f = 0; f < options.frames; ++f) {
          row.frameMs.push_back(_timedFrame(demo, options.seconds));
          row.renderCalls = mode < 0 ? 0 : demo.lastRenderCalls();
        }
        ringbench::printRow(row);
        if (!options.snapshotDir.empty()) ringbench::saveSnapshot(options, "instancing_bench", row);
        rows->push_back(row);
      }
      demo.shutdown();
    }
  }
  DestroyWindow(window);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  demo::keepLargeBlocksInHeap();
  ringbench::Options options;
  if (!ringbench::parseOptions(argc, argv, "instancing_bench", &options)) return 2;
  if (!options.jsonPath.empty()) options.jsonPath = std::filesystem::absolute(options.jsonPath).string();
  if (!_enterProgramFolder()) {
    std::fprintf(stderr, "instancing_bench: cannot enter the program's folder\n");
    return 1;
  }
  std::vector<ringbench::Row> rows;
  std::string renderer;
  int failures = 0;
  ringbench::printHeader("instancing_bench", options);
  for (int number : options.configurations)
    if (!_runConfiguration(ringbench::configurations()[number - 1], options, &rows, &renderer)) ++failures;
  std::printf("GL renderer: %s\n", renderer.empty() ? "?" : renderer.c_str());
  if (!options.jsonPath.empty() &&
      !ringbench::writeJson(options.jsonPath, "instancing_bench", options, renderer.c_str(), rows))
    return 1;
  return failures ? 1 : 0;
}
