/*
 * Turns the frame samples of a ring benchmark into table rows, PNG snapshots and a JSON report,
 * and holds the command-line driver around them. runProgram parses the options, moves into the
 * executable's folder, prints the header and calls the given callback once per configuration and
 * ring size; the callback appends to a shared list of rows. Row::add collects the samples of one
 * row, and summarise reduces them to medians and rates. Both printRow and writeJson go through
 * summarise, so table and JSON agree. A negative GPU time means "not measured" throughout and is
 * shown as "-" or null, not as a number.
 */
#include "ring_bench_report.h"

#include <FreeImage.h>
#include <GL/glx.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <sstream>

namespace ringbench {

// runProgram looks a configuration up as number - 1, so entry k - 1 has to hold configuration k. A
// change in the count must also reach the 1..7 range in parseOptions and the usage text.
const std::vector<Configuration>& configurations() {
  static const std::vector<Configuration> all = {{1, 20, 10000}, {2, 10, 10000}, {3, 6, 10000}, {4, 30, 10000},
                                                 {5, 3, 10000},  {6, 50, 10000}, {7, 50, 20000}};
  return all;
}

// Modes count from 0 inside and from 1 in the name, so mode 0 gives "F1" and mode 5 gives "F6".
// Negative modes mean no ring and take the caller's name, which must not be null.
std::string modeName(int mode, const char* noRingName) {
  if (mode < 0) return noRingName;
  if (mode == FLOOR_MODE) return "floor";
  return "F" + std::to_string(mode + 1);
}

// CPU time of the calling thread alone: time spent blocked or work done by other threads is not in
// it. Only the difference of two readings on the same thread means anything.
double threadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) * 1e-6;
}

// Both sides have to fit in one tile: 64x64 is measurable on llvmpipe, 65x64 is not. A null or
// different renderer counts as measurable. `why` may be null and is written only when the answer
// is false.
bool ringGpuTimeMeasurable(const char* renderer, int width, int height, std::string* why) {
  const int llvmpipeTile = 64;
  if (!renderer || std::strncmp(renderer, "llvmpipe", 8) != 0 || (width <= llvmpipeTile && height <= llvmpipeTile))
    return true;
  if (why)
    *why = "ring GPU time not measured: llvmpipe times queries per 64x64 tile, so above 64x64 its elapsed time "
           "is that of the last tiles drawn, not the ring's";
  return false;
}

void Row::add(const FrameSample& sample) {
  frameMs.push_back(sample.ms);
  ringCpuMs.push_back(sample.ringCpuMs);
  // Unmeasured frames are left out, so ringGpuMs can be shorter than frameMs and its indices need
  // not match the frame numbers.
  if (sample.ringGpuMs >= 0.0) ringGpuMs.push_back(sample.ringGpuMs);
  // Not accumulated: the row keeps the count of the last frame added.
  renderCalls = sample.calls;
}

namespace {

bool _parseInt(const char* text, int low, int high, int* value) {
  char* end = nullptr;
  // The value stays a long until the range check, so a number too big for int is refused rather
  // than truncated; on overflow strtol returns the limit of long, which fails the check as well.
  const long v = std::strtol(text, &end, 10);
  // Rejects text without digits and trailing characters such as "12x"; *value is left untouched
  // then.
  if (end == text || *end != '\0' || v < low || v > high) return false;
  *value = static_cast<int>(v);
  return true;
}

// "1,3,5" or "all" into numbers in low..high.
bool _parseList(const char* text, int low, int high, std::vector<int>* out) {
  out->clear();
  if (std::strcmp(text, "all") == 0) {
    for (int v = low; v <= high; ++v) out->push_back(v);
    return true;
  }
  std::stringstream in(text);
  std::string item;
  // Order and duplicates are kept, so "3,1,3" runs 3 twice. An empty item as in "1,,3" fails in
  // _parseInt, while a comma at the very end yields no further item and is accepted.
  while (std::getline(in, item, ',')) {
    int v = 0;
    if (!_parseInt(item.c_str(), low, high, &v)) return false;
    out->push_back(v);
  }
  return !out->empty();
}

void _usage(const char* program) {
  std::fprintf(stderr,
               "usage: %s [--config LIST|all] [--modes LIST|all] [--size WxH] [--warmup N] [--frames N]\n"
               "          [--seconds T] [--no-empty] [--ring-only] [--lean] [--json FILE]\n"
               "          [--snapshot DIR] [--interleave] [--no-floor] [--instances LIST]\n"
               "  LIST: comma-separated; configurations 1..7 (default 5), modes 1..6 for F1..F6 (default all)\n"
               "  --instances: ring sizes N to run each configuration with instead of its own, each\n"
               "     1 to %d (e.g. 1000,10000,100000,1000000); F5 and F6 end on a partial batch\n"
               "     when N is not a multiple of their batch (400 and 2 instances)\n"
               "  --no-floor: no floor row (the whole ring in one instanced draw from instanced attributes)\n"
               "  --ring-only: instancing_bench draws the ring without sky, planet, ground and overlay\n"
               "  --lean: raw_gl_baseline looks uniform locations up once and multiplies matrices itself\n"
               "  --interleave: instancing_bench draws the raw-GL ring, plain and lean, and the floor in turn\n"
               "     with the demo\n",
               program, MAX_INSTANCES);
}

// Takes a copy, because sorting in place would lose the frame order that writeJson stores.
double _percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  // Nearest rank: with few frames the figure is a frame that really happened.
  const size_t rank = static_cast<size_t>(std::ceil(p * values.size()));
  // The rank counts from 1: 10 values at p = 0.95 give ceil(9.5) = 10, hence values[9], the
  // largest. The clamp keeps the index inside the vector for p = 0 or rounding at the top.
  return values[std::min(values.size(), std::max<size_t>(rank, 1)) - 1];
}

// With an even count the two middle values are averaged: 1, 2, 4, 9 gives 3. An empty list gives
// 0, which summarise guards against before dividing.
double _median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

std::string _jsonString(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char buffer[8];
      std::snprintf(buffer, sizeof(buffer), "\\u%04x", c);
      out += buffer;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Begins with a comma, so it can only follow another member of an open JSON object. An empty
// vector gives [].
void _jsonArray(FILE* file, const char* name, const std::vector<double>& values) {
  std::fprintf(file, ", \"%s\": [", name);
  for (size_t i = 0; i < values.size(); ++i) std::fprintf(file, "%s%.4f", i ? ", " : "", values[i]);
  std::fprintf(file, "]");
}

// Changes the working directory of the whole process, so relative paths opened later, such as the
// demo's sources, resolve from the executable's folder and not from where the user started it.
bool _enterProgramFolder() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return false;
  std::filesystem::current_path(self.parent_path(), error);
  return !error;
}

}  // namespace

// Returns 2 when parseOptions stops the program (including --help), 1 when a run, the folder
// change or the JSON file fails, and 0 otherwise.
int runProgram(int argc, char** argv, const char* program, RunConfiguration run) {
  Options options;
  if (!parseOptions(argc, argv, program, &options)) return 2;
  // Has to happen before _enterProgramFolder, while a relative path still refers to the user's
  // folder.
  if (!options.jsonPath.empty()) options.jsonPath = std::filesystem::absolute(options.jsonPath).string();
  if (!_enterProgramFolder()) {
    std::fprintf(stderr, "%s: cannot enter the program's folder\n", program);
    return 1;
  }
  printHeader(program, options);
  std::vector<Row> rows;
  std::string renderer;
  int failures = 0;
  for (int number : options.configurations) {
    // A copy, since the loop below overwrites its instance count. The index is in range because
    // parseOptions admits only 1..7.
    Configuration config = configurations()[number - 1];
    const std::vector<int> sizes = options.instances.empty() ? std::vector<int>{config.instances} : options.instances;
    for (int instances : sizes) {
      config.instances = instances;
      // A failed run is counted but does not end the loop; the rows gathered so far are still
      // reported and only the exit code tells of it.
      if (!run(config, options, &rows, &renderer)) ++failures;
    }
  }
  std::printf("GL renderer: %s\n", renderer.empty() ? "?" : renderer.c_str());
  std::string why;
  if (!ringGpuTimeMeasurable(renderer.c_str(), options.width, options.height, &why)) std::printf("%s\n", why.c_str());
  if (!options.jsonPath.empty() && !writeJson(options.jsonPath, program, options, renderer.c_str(), rows)) return 1;
  return failures ? 1 : 0;
}

// Options not named keep their defaults, and a repeated option replaces the earlier value. After a
// false return *options may be partly changed and should not be used.
bool parseOptions(int argc, char** argv, const char* program, Options* options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    bool ok = true;
    if (arg == "--no-empty") {
      options->withoutRing = false;
      continue;
    }
    if (arg == "--ring-only") {
      options->ringOnly = true;
      continue;
    }
    if (arg == "--lean") {
      options->lean = true;
      continue;
    }
    if (arg == "--interleave") {
      options->interleave = true;
      continue;
    }
    if (arg == "--no-floor") {
      options->floor = false;
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      _usage(program);
      return false;
    }
    // Everything past this point takes a value, so a new switch without one belongs above this
    // check; otherwise it would swallow the next argument.
    if (!value) {
      std::fprintf(stderr, "%s: %s needs a value\n", program, arg.c_str());
      _usage(program);
      return false;
    }
    ++i;
    if (arg == "--config") {
      ok = _parseList(value, 1, 7, &options->configurations);
    } else if (arg == "--modes") {
      std::vector<int> modes;
      ok = _parseList(value, 1, 6, &modes);
      options->modes.clear();
      // The user's 1..6 become the internal 0..5, so "1,6" is stored as 0 and 5.
      for (int m : modes) options->modes.push_back(m - 1);
    } else if (arg == "--instances") {
      ok = _parseList(value, 1, MAX_INSTANCES, &options->instances);
    } else if (arg == "--size") {
      int w = 0, h = 0;
      char extra = 0;
      // The extra %c catches trailing text: "640x480" converts two fields, "640x480p" three and is
      // refused.
      ok = std::sscanf(value, "%dx%d%c", &w, &h, &extra) == 2 && w >= 1 && h >= 1 && w <= 8192 && h <= 8192;
      options->width = w;
      options->height = h;
    } else if (arg == "--warmup") {
      ok = _parseInt(value, 0, 100000, &options->warmup);
    } else if (arg == "--frames") {
      ok = _parseInt(value, 1, 100000, &options->frames);
    } else if (arg == "--seconds") {
      char* end = nullptr;
      options->seconds = std::strtof(value, &end);
      // Written as two positive comparisons, so "nan", which strtof accepts, fails them and is
      // refused.
      ok = end != value && *end == '\0' && options->seconds >= 0.0f && options->seconds <= 2.0f;
    } else if (arg == "--json") {
      options->jsonPath = value;
    } else if (arg == "--snapshot") {
      options->snapshotDir = value;
    } else {
      std::fprintf(stderr, "%s: unknown option %s\n", program, arg.c_str());
      _usage(program);
      return false;
    }
    if (!ok) {
      std::fprintf(stderr, "%s: bad value '%s' for %s\n", program, value, arg.c_str());
      _usage(program);
      return false;
    }
  }
  return true;
}

Summary summarise(const Row& row) {
  Summary s{};
  s.medianMs = _median(row.frameMs);
  s.p95Ms = _percentile(row.frameMs, 0.95);
  s.fps = s.medianMs > 0.0 ? 1000.0 / s.medianMs : 0.0;
  const double mega = 1048576.0;
  // A million is 2^20 here. 1024 faces times 1024 instances at 20 ms a frame (50 FPS) gives 50
  // MTri/s. The cast to double comes first so that the product cannot overflow int.
  s.mtriPerSecond = static_cast<double>(row.elementFaces) * row.instances * s.fps / mega;
  s.mvertsPerSecond = static_cast<double>(row.elementVertices) * row.instances * s.fps / mega;
  s.ringCpuMs = _median(row.ringCpuMs);
  // -1 marks a row without any GPU sample, since the 0 of an empty median would look like a
  // measurement.
  s.ringGpuMs = row.ringGpuMs.empty() ? -1.0 : _median(row.ringGpuMs);
  return s;
}

// Needs the context of the window to be current on the calling thread, as display and drawable are
// taken from it.
bool saveSnapshot(const Options& options, const char* program, const Row& row) {
  // With --instances one configuration yields several rows, so N goes into the name
  // ("_c5_n1000_F1.png") to keep them from overwriting each other.
  const std::string size = options.instances.empty() ? "" : "_n" + std::to_string(row.instances);
  const std::string path = options.snapshotDir + "/" + program + "_c" + std::to_string(row.configuration) + size +
                           "_" + row.mode + ".png";
  // The window as the X server shows it: both programs draw through GLX, and
  // after the swap the back buffer is undefined.
  Display* display = glXGetCurrentDisplay();
  const GLXDrawable drawable = glXGetCurrentDrawable();
  XImage* shot = display && drawable ? XGetImage(display, drawable, 0, 0, options.width, options.height, AllPlanes,
                                                 ZPixmap)
                                     : nullptr;
  FIBITMAP* image = shot ? FreeImage_Allocate(options.width, options.height, 24) : nullptr;
  if (!image) {
    if (shot) XDestroyImage(shot);
    std::fprintf(stderr, "%s: no snapshot of the %dx%d window\n", program, options.width, options.height);
    return false;
  }
  for (int y = 0; y < options.height; ++y) {
    BYTE* line = FreeImage_GetScanLine(image, options.height - 1 - y);  // FreeImage rows run bottom-up
    for (int x = 0; x < options.width; ++x, line += 3) {
      const unsigned long pixel = XGetPixel(shot, x, y);
      // The visual's masks say where each channel sits. With red_mask 0xff0000 the shift is 16, so
      // pixel 0x336699 gives red 0x33. The masks must be non-zero, as the bit count is undefined
      // for 0.
      line[FI_RGBA_RED] = static_cast<BYTE>((pixel & shot->red_mask) >> __builtin_ctzl(shot->red_mask));
      line[FI_RGBA_GREEN] = static_cast<BYTE>((pixel & shot->green_mask) >> __builtin_ctzl(shot->green_mask));
      line[FI_RGBA_BLUE] = static_cast<BYTE>((pixel & shot->blue_mask) >> __builtin_ctzl(shot->blue_mask));
    }
  }
  XDestroyImage(shot);
  const bool ok = FreeImage_Save(FIF_PNG, image, path.c_str(), 0) != 0;
  FreeImage_Unload(image);
  if (!ok) std::fprintf(stderr, "%s: cannot write %s\n", program, path.c_str());
  return ok;
}

// The column widths are those of the format in printRow; change both together.
void printHeader(const char* program, const Options& options) {
  std::printf("%s: %dx%d, %d warm-up + %d timed frames, ring stepped %.3f s a frame\n", program, options.width,
              options.height, options.warmup, options.frames, options.seconds);
  std::printf("%-6s %-5s %-7s %-18s %12s %10s %10s %9s %10s %11s %11s %11s\n", "config", "S", "N", "mode",
              "render calls", "median ms", "p95 ms", "FPS", "MTri/s", "MVerts/s", "ring CPU ms", "ring GPU ms");
}

void printRow(const Row& row) {
  const Summary s = summarise(row);
  // The side is added only where it says more than the mode itself.
  std::string mode = row.side.empty() || row.side == row.mode ? row.mode : row.mode + " " + row.side;
  if (!row.beside.empty()) mode += " (" + row.beside + ")";
  char gpu[32] = "-";
  if (s.ringGpuMs >= 0.0) std::snprintf(gpu, sizeof(gpu), "%.2f", s.ringGpuMs);
  std::printf("%-6d %-5d %-7d %-18s %12d %10.2f %10.2f %9.2f %10.2f %11.2f %11.2f %11s\n", row.configuration,
              row.subdivisions, row.instances, mode.c_str(), row.renderCalls, s.medianMs, s.p95Ms, s.fps,
              s.mtriPerSecond, s.mvertsPerSecond, s.ringCpuMs, gpu);
  // Shows each row as soon as it is done, even when stdout is a pipe or a file and would otherwise
  // be buffered.
  std::fflush(stdout);
}

bool writeJson(const std::string& path, const char* program, const Options& options, const char* renderer,
               const std::vector<Row>& rows) {
  FILE* file = std::fopen(path.c_str(), "w");
  if (!file) {
    std::fprintf(stderr, "%s: cannot write %s: %s\n", program, path.c_str(), std::strerror(errno));
    return false;
  }
  char date[32];
  const std::time_t now = std::time(nullptr);
  // gmtime gives UTC, which the literal Z in the format promises.
  std::strftime(date, sizeof(date), "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&now));
  std::fprintf(file, "{\n  \"program\": %s,\n  \"date\": \"%s\",\n  \"renderer\": %s,\n", _jsonString(program).c_str(),
               date, _jsonString(renderer ? renderer : "").c_str());
  std::fprintf(file, "  \"width\": %d,\n  \"height\": %d,\n  \"warmup\": %d,\n  \"frames\": %d,\n  \"seconds\": %g,\n",
               options.width, options.height, options.warmup, options.frames, options.seconds);
  std::fprintf(file, "  \"rows\": [");
  for (size_t r = 0; r < rows.size(); ++r) {
    const Row& row = rows[r];
    const Summary s = summarise(row);
    // The format stops after the "ring_gpu_ms" key, whose value follows separately because it may
    // be null. The comma goes before every row but the first, so none trails the last.
    std::fprintf(file,
                 "%s\n    {\"configuration\": %d, \"subdivisions\": %d, \"instances\": %d, \"mode\": %s, \"side\": %s, "
                 "\"beside\": %s, \"render_calls\": %d, \"element_faces\": %d, \"element_vertices\": %d, "
                 "\"median_ms\": %.4f, \"p95_ms\": %.4f, \"fps\": %.4f, \"mtri_per_s\": %.4f, \"mverts_per_s\": %.4f, "
                 "\"ring_cpu_ms\": %.4f, \"ring_gpu_ms\": ",
                 r ? "," : "", row.configuration, row.subdivisions, row.instances, _jsonString(row.mode).c_str(),
                 _jsonString(row.side).c_str(), _jsonString(row.beside).c_str(), row.renderCalls, row.elementFaces,
                 row.elementVertices, s.medianMs, s.p95Ms, s.fps, s.mtriPerSecond, s.mvertsPerSecond, s.ringCpuMs);
    if (s.ringGpuMs >= 0.0)
      std::fprintf(file, "%.4f", s.ringGpuMs);
    else
      std::fprintf(file, "null");
    // The raw samples follow the summary, so other statistics can be worked out later without a
    // new run.
    _jsonArray(file, "frame_ms", row.frameMs);
    _jsonArray(file, "ring_cpu_frame_ms", row.ringCpuMs);
    _jsonArray(file, "ring_gpu_frame_ms", row.ringGpuMs);
    std::fprintf(file, "}");
  }
  std::fprintf(file, "\n  ]\n}\n");
  // fclose writes out what is still buffered, so a full disk may show up only here; its result
  // therefore decides the return value.
  const bool ok = std::fclose(file) == 0;
  if (!ok) std::fprintf(stderr, "%s: writing %s failed\n", program, path.c_str());
  return ok;
}

}  // namespace ringbench
