// The raw-GL baseline of the instancing benchmark on its own: the ring of
// each chosen configuration drawn straight through GL (see raw_gl_ring.h) in
// each mode, then the floor, printed and written in the runner's table.
//
//   raw_gl_baseline [--config LIST|all] [--modes LIST|all] [--size WxH]
//                   [--warmup N] [--frames N] [--seconds T] [--no-empty] [--json FILE]
//                   [--snapshot DIR] [--lean] [--no-floor] [--instances LIST]
//
// The "empty" row is the frame without the ring, as "scene" is in
// instancing_bench --ring-only; the "floor" row draws the whole ring in one
// instanced draw. Each timed frame ends with glFinish before the clock is
// read.
#include <GL/gl.h>

#include <cstdio>
#include <string>
#include <vector>

#include "demo_logic.h"
#include "raw_gl_ring.h"
#include "ring_bench_report.h"

namespace {

bool _runConfiguration(const ringbench::Configuration& config, const ringbench::Options& options,
                       std::vector<ringbench::Row>* rows, std::string* renderer) {
  ringbench::RawGlRing ring;
  if (!ring.open(config, options, options.lean, 0, 0)) return false;
  if (renderer->empty()) *renderer = ring.rendererName();
  std::vector<int> modes = options.modes;
  if (options.withoutRing) modes.insert(modes.begin(), -1);
  if (options.floor) {
    if (ring.hasFloor())
      modes.push_back(ringbench::FLOOR_MODE);
    else
      std::fprintf(stderr, "raw_gl_baseline: no floor row: the driver has no instanced vertex attributes\n");
  }
  for (int mode : modes) {
    for (int f = 0; f < options.warmup; ++f) ring.timedFrame(mode);
    ringbench::Row row;
    row.configuration = config.number;
    row.subdivisions = config.subdivisions;
    row.instances = config.instances;
    row.mode = ringbench::modeName(mode, "empty");
    row.elementFaces = ring.elementFaces();
    row.elementVertices = ring.elementVertices();
    for (int f = 0; f < options.frames; ++f) row.add(ring.timedFrame(mode));
    ringbench::printRow(row);
    if (!options.snapshotDir.empty()) ring.snapshot(options, "raw_gl_baseline", row);
    rows->push_back(row);
  }
  const unsigned error = ring.glError();
  if (error != GL_NO_ERROR)
    std::fprintf(stderr, "raw_gl_baseline: GL error 0x%04x in configuration %d\n", error, config.number);
  return error == GL_NO_ERROR;
}

}  // namespace

int main(int argc, char** argv) {
  demo::keepLargeBlocksInHeap();
  return ringbench::runProgram(argc, argv, "raw_gl_baseline", _runConfiguration);
}
