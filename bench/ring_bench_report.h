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

// Row label of a mode: "F1".."F6"; "scene" (runner: no ring) or "empty"
// (baseline: clear and swap only) for mode -1.
std::string modeName(int mode, const char* noRingName);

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

struct Row {
  int configuration;
  int subdivisions;
  int instances;
  std::string mode;
  std::string side;  // "" for the program's own frames; which raw-GL ring otherwise
  int renderCalls;
  int elementFaces;
  int elementVertices;
  std::vector<double> frameMs;  // one per timed frame
};

struct Summary {
  double medianMs;
  double p95Ms;
  double fps;
  double mtriPerSecond;    // whole ring, units of 2^20, as the overlay counts
  double mvertsPerSecond;
};
Summary summarise(const Row& row);

// The front buffer of the current GL context (width x height, after the
// frame's swap and glFinish) written to <dir>/<program>_c<config>_<mode>.png,
// so the pictures of the runner and the baseline can be set side by side.
// False (reason on stderr) when it cannot be written.
bool saveSnapshot(const Options& options, const char* program, const Row& row);

void printHeader(const char* program, const Options& options);
void printRow(const Row& row);
// False when the file cannot be written (reason on stderr).
bool writeJson(const std::string& path, const char* program, const Options& options, const char* renderer,
               const std::vector<Row>& rows);

}  // namespace ringbench
