// What the instancing benchmark runner and the raw-GL baseline share: the
// seven ring configurations, the command line, the per-frame statistics and
// the table / JSON they print, so both report in exactly the same shape and
// a script can set their rows side by side.
#pragma once

#include <string>
#include <vector>

namespace ringbench {

struct Configuration {
  int number;  // 1..7
  int subdivisions;
  int instances;
};
// The seven builds of the demo, in their usual order.
const std::vector<Configuration>& configurations();

// The raw-GL ring's extra mode beside F1..F6 (0..5): the driver's floor, one
// instanced draw of the whole ring whose per-instance position and rotation
// are instanced vertex attributes, refreshed once a frame.
constexpr int FLOOR_MODE = 6;

// Row label of a mode: "F1".."F6", "floor"; "scene" (runner: no ring) or
// "empty" (baseline: clear and swap only) for mode -1.
std::string modeName(int mode, const char* noRingName);

// The largest ring --instances takes: five arrays of 16-byte vectors per
// ring, up to four rings in one process, stay well inside a few GB.
constexpr int MAX_INSTANCES = 4000000;

struct Options {
  std::vector<int> configurations{5};
  std::vector<int> modes{0, 1, 2, 3, 4, 5};
  int width = 64;
  int height = 64;
  int warmup = 3;
  int frames = 10;
  float seconds = 0.016f;  // the frame time every frame steps the ring by
  bool withoutRing = true;  // also time the frame without a ring
  bool ringOnly = false;     // instancing_bench: draw the ring alone, as the baseline does
  bool lean = false;         // raw_gl_baseline: cache locations, multiply matrices on the CPU
  bool interleave = false;   // instancing_bench: the raw-GL ring, plain and lean, in turn with the demo
  bool floor = true;         // the floor row (baseline) / side (runner, with --interleave)
  // N of every chosen configuration in turn instead of its own. The
  // instanced modes draw a last, partial batch when N is not a multiple of
  // their batch.
  std::vector<int> instances;
  std::string jsonPath;
  std::string snapshotDir;  // when set, the last frame of each row is saved there as PNG
};
// False (with the reason on stderr) on a bad command line.
bool parseOptions(int argc, char** argv, const char* program, Options* options);

struct Row;
// One configuration of a program: its rows appended, the GL renderer's name
// filled in when still empty; false when the configuration failed.
using RunConfiguration = bool (*)(const Configuration& config, const Options& options, std::vector<Row>* rows,
                                  std::string* renderer);
// The whole of a ring benchmark program: the command line, the working
// folder (the program's own, where the demo's data/ and the plug-ins are),
// the header, every chosen configuration, the renderer line and the
// JSON file. Exit code 2 for a bad command line, 1 when anything failed.
int runProgram(int argc, char** argv, const char* program, RunConfiguration run);

// One timed frame: the whole frame (first GL call to the end of the
// glFinish after the swap), and within it the ring: the render thread's CPU
// time drawing it (CLOCK_THREAD_CPUTIME_ID, so time the thread waits or is
// descheduled is not in it) and the GL's elapsed-time query around it
// (negative when the driver has no timer query).
struct FrameSample {
  double ms = 0.0;
  double ringCpuMs = 0.0;
  double ringGpuMs = -1.0;
  int calls = 0;
};

// CPU time the calling thread has used, in ms.
double threadCpuMs();

// Whether the driver's elapsed-time query can time the ring in a window of
// this size. llvmpipe bins a frame into 64x64 tiles and its rasterizer
// threads restart a query at every tile they draw, so over a window of more
// than one tile the result is the time of the last tiles drawn (a few
// microseconds for a 20 ms ring at 1024x600). There the GPU column stays
// empty, and `why` (when given) says so.
bool ringGpuTimeMeasurable(const char* renderer, int width, int height, std::string* why = nullptr);

struct Row {
  int configuration = 0;
  int subdivisions = 0;
  int instances = 0;
  std::string mode;
  std::string side;    // "" for the program's own frames; which raw-GL ring otherwise
  std::string beside;  // interleaved floor rows: the mode whose frames the floor took turns with
  int renderCalls = 0;
  int elementFaces = 0;
  int elementVertices = 0;
  std::vector<double> frameMs;    // one per timed frame
  std::vector<double> ringCpuMs;  // one per timed frame
  std::vector<double> ringGpuMs;  // one per timed frame; empty without timer queries

  void add(const FrameSample& sample);
};

struct Summary {
  double medianMs;
  double p95Ms;
  double fps;
  double mtriPerSecond;    // whole ring, units of 2^20, as the overlay counts
  double mvertsPerSecond;
  double ringCpuMs;  // medians of the ring's CPU and GPU times; GPU negative when not measured
  double ringGpuMs;
};
Summary summarise(const Row& row);

// The front buffer of the current GL context (width x height, after the
// frame's swap and glFinish) written to <dir>/<program>_c<config>_<mode>.png
// (<program>_c<config>_n<N>_<mode>.png when --instances is given),
// so the pictures of the runner and the baseline can be set side by side.
// False (reason on stderr) when it cannot be written.
bool saveSnapshot(const Options& options, const char* program, const Row& row);

void printHeader(const char* program, const Options& options);
void printRow(const Row& row);
// False when the file cannot be written (reason on stderr).
bool writeJson(const std::string& path, const char* program, const Options& options, const char* renderer,
               const std::vector<Row>& rows);

}  // namespace ringbench
