// The ring of the instancing demo drawn straight through GL, with no engine,
// renderer plug-in or platform layer in between: an Xlib window, a GLX
// context, the demo's own GLSL sources and texture, the same sphere, the
// same ring and the same per-instance step, submitted the six ways the demo
// submits it. Its frame times are the baseline our stack is measured
// against; raw_gl_baseline runs it alone, instancing_bench --interleave frame
// by frame beside the demo's own frame.
//
// A frame issues the GL calls the renderer issues for the demo's ring-only
// frame (instancing_bench --ring-only), in the same order and with the same
// state: the clears, lighting on and dithering off as the renderer leaves
// them, the ring material's texture (RGBA, mipmapped, trilinear, 4x
// anisotropic where the renderer allows it) and colours, the
// element's four arrays and 16-bit indices, and per instance what the
// renderer's contract sends: a matrix-mode switch, the view and a multiply
// for a model matrix, a location lookup before every uniform. What is left
// between the two is the CPU work of the engine and the renderer, which is
// what the ratio measures. Lean, it does what a hand-written program would
// instead (locations looked up once, view x model multiplied on the CPU),
// which shows what those contract calls cost.
//
// The floor (FLOOR_MODE) is what the driver needs at least for the picture
// every mode draws: the same step for every instance, one upload of all
// positions and rotations, and one instanced draw of the whole ring whose
// vertex program is the demo's Effect_GI reading them as instanced vertex
// attributes instead of uniform arrays.
#pragma once

#include <memory>
#include <string>

#include "ring_bench_report.h"

namespace ringbench {

class RawGlRing {
 public:
  RawGlRing();
  ~RawGlRing();
  RawGlRing(const RawGlRing&) = delete;
  RawGlRing& operator=(const RawGlRing&) = delete;

  // Opens a window of the options' size at (x, y) with its own GLX context
  // and builds the effects, texture, element and ring of `config`. The GL
  // sources and the texture are read from the demo's folders (the program
  // runs from the build's bin folder). False, with the reason on stderr,
  // when any of it fails. Whatever context was current before is current
  // again afterwards.
  bool open(const Configuration& config, const Options& options, bool lean, int x, int y);
  void close();

  // One frame in `mode` (0..5 for F1..F6, FLOOR_MODE, -1 without the ring),
  // timed from its first GL call to the end of the glFinish after the swap,
  // with the ring's CPU and GPU time and the draws it made. Runs on this
  // ring's context and gives the previous one back, so it can alternate
  // with frames drawn by another context.
  FrameSample timedFrame(int mode);
  // Whether the driver can draw the floor (instanced attribute divisors).
  bool hasFloor() const;
  // The window's picture after the last frame (see saveSnapshot).
  bool snapshot(const Options& options, const char* program, const Row& row);

  int elementFaces() const;
  int elementVertices() const;
  const std::string& rendererName() const;
  // The GL error flag of this ring's context, cleared (GL_NO_ERROR is 0).
  unsigned glError();

 private:
  struct State;
  std::unique_ptr<State> m_state;
};

}  // namespace ringbench
