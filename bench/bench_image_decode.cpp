// Decode time of large pictures through the image-loader plug-in against
// FreeImage alone, measured in one run so that both see the same machine.
//
// The plug-in does what FreeImage does plus its own work: a header read for
// the size limit, the engine's pixel block and the conversion to packed RGB.
// The overhead columns give that work as a share of FreeImage's decode time,
// from the medians of interleaved runs, once in processor time and once in
// wall-clock time. Processor time is the steadier of the two on a shared
// machine: it leaves out the time other processes hold the processor; the
// wall-clock figure also carries the machine's noise (on virtual machines the
// host taking back freed memory makes the first touch of fresh pages slow
// now and then).
//
//   bench_image_decode [--size N] [--runs N] [--json FILE] [--check PERCENT]
//
// --check makes the program exit with 1 when any case's processor-time
// overhead exceeds PERCENT, so a script can hold the line.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <time.h>

#include "image_fixtures.h"  // FreeImage and its encode-to-memory, as the loader's tests use them
#include "qnImageLoader.h"
#include "qnPluginLibrary.h"
#include "qnRecords.h"

using namespace Quarnel_nsp;

namespace {

struct Options {
  int size = 4096;
  int runs = 15;
  std::string jsonPath;
  double checkPercent = -1.0;
};

bool _parse(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--size" && hasValue)
      options.size = std::atoi(argv[++i]);
    else if (arg == "--runs" && hasValue)
      options.runs = std::atoi(argv[++i]);
    else if (arg == "--json" && hasValue)
      options.jsonPath = argv[++i];
    else if (arg == "--check" && hasValue)
      options.checkPercent = std::atof(argv[++i]);
    else
      return false;
  }
  return options.size >= 16 && options.runs >= 1;
}

// A picture with what photographs have: smooth light, texture at several
// scales and hard edges, so that neither codec gets an easy case.
FIBITMAP* _makePicture(int size) {
  FIBITMAP* bitmap = FreeImage_Allocate(size, size, 24);
  unsigned state = 12345;
  std::vector<float> grain(256);
  for (float& g : grain) {
    state = state * 1664525u + 1013904223u;
    g = static_cast<float>(state >> 8 & 0xFF) / 255.0f;
  }
  for (int y = 0; y < size; ++y) {
    BYTE* line = FreeImage_GetScanLine(bitmap, y);
    for (int x = 0; x < size; ++x) {
      const float u = static_cast<float>(x) / size, v = static_cast<float>(y) / size;
      const float wave = 0.5f + 0.5f * std::sin(u * 37.0f + std::sin(v * 11.0f) * 3.0f);
      const float noise = grain[(x * 7 + y * 13 + (x * y >> 5)) & 0xFF];
      const bool tile = ((x >> 7) + (y >> 7)) % 3 == 0;
      const float r = 0.55f * u + 0.25f * wave + 0.2f * noise;
      const float g = 0.5f * v + 0.3f * (tile ? 1.0f : wave) + 0.2f * noise;
      const float b = 0.4f * (1.0f - u) + 0.4f * wave * v + 0.2f * grain[(x + y * 3) & 0xFF];
      line[3 * x + FI_RGBA_RED] = static_cast<BYTE>(std::min(r, 1.0f) * 255.0f);
      line[3 * x + FI_RGBA_GREEN] = static_cast<BYTE>(std::min(g, 1.0f) * 255.0f);
      line[3 * x + FI_RGBA_BLUE] = static_cast<BYTE>(std::min(b, 1.0f) * 255.0f);
    }
  }
  return bitmap;
}

// Wall-clock and processor time of one call, in milliseconds.
struct Timing {
  double wall, cpu;
};

double _cpuMilliseconds() {
  timespec now;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

template <class F>
Timing _time(F&& call) {
  const double cpuStart = _cpuMilliseconds();
  const auto wallStart = std::chrono::steady_clock::now();
  call();
  return {std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wallStart).count(),
          _cpuMilliseconds() - cpuStart};
}

double _median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

struct Case {
  std::string name;
  FREE_IMAGE_FORMAT format;
  std::vector<unsigned char> bytes;
  std::string path;  // empty: decoded from memory
};

// One decode by FreeImage alone: what the plug-in cannot avoid doing.
bool _decodeWithFreeImage(const Case& c) {
  FIBITMAP* bitmap = nullptr;
  if (c.path.empty()) {
    FIMEMORY* stream = FreeImage_OpenMemory(const_cast<BYTE*>(c.bytes.data()), static_cast<DWORD>(c.bytes.size()));
    const FREE_IMAGE_FORMAT format = FreeImage_GetFileTypeFromMemory(stream, 0);
    bitmap = FreeImage_LoadFromMemory(format, stream, 0);
    FreeImage_CloseMemory(stream);
  } else {
    bitmap = FreeImage_Load(c.format, c.path.c_str(), 0);
  }
  if (!bitmap) return false;
  FreeImage_Unload(bitmap);
  return true;
}

bool _decodeWithPlugin(qnImageLoader* loader, const Case& c) {
  qnImageMemoryDescriptor record;
  const QN_RETURN_CODE result = c.path.empty() ? loader->load(&record, c.bytes.data(), static_cast<int>(c.bytes.size()))
                                               : loader->load(&record, c.path.c_str());
  const bool ok = result == QN_RETURN_CODE_OK && record.m_pData;
  record.freeData();
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!_parse(argc, argv, options)) {
    std::fprintf(stderr, "usage: %s [--size N] [--runs N] [--json FILE] [--check PERCENT]\n", argv[0]);
    return 2;
  }

  qnPluginLibrary library;
  if (library.load("qnImageLoaderFreeImage.qnp") != QN_RETURN_CODE_OK) {
    std::fprintf(stderr, "qnImageLoaderFreeImage.qnp could not be loaded\n");
    return 1;
  }
  auto* loader = static_cast<qnImageLoader*>(library.getPlugin());

  std::printf("Encoding a %d x %d picture ...\n", options.size, options.size);
  FIBITMAP* picture = _makePicture(options.size);
  std::vector<Case> cases = {
      {"JPEG from memory", FIF_JPEG, fixtures::encode(picture, FIF_JPEG, JPEG_QUALITYGOOD), ""},
      {"PNG from memory", FIF_PNG, fixtures::encode(picture, FIF_PNG, PNG_DEFAULT), ""},
  };
  FreeImage_Unload(picture);
  std::string folder = (std::filesystem::temp_directory_path() / "bench_image_decode.XXXXXX").string();
  if (!mkdtemp(&folder[0])) {
    std::fprintf(stderr, "no scratch folder\n");
    return 1;
  }
  for (size_t i = 0, n = cases.size(); i < n; ++i) {
    Case file = cases[i];
    file.name.replace(file.name.find("memory"), 6, "file");
    file.path = folder + (file.format == FIF_JPEG ? "/picture.jpg" : "/picture.png");
    FILE* out = std::fopen(file.path.c_str(), "wb");
    if (!out || std::fwrite(file.bytes.data(), 1, file.bytes.size(), out) != file.bytes.size()) {
      std::fprintf(stderr, "cannot write %s\n", file.path.c_str());
      return 1;
    }
    std::fclose(out);
    cases.push_back(file);
  }

  struct Result {
    double freeImageCpu, pluginCpu;    // medians, processor time
    double freeImageWall, pluginWall;  // medians, wall-clock time
  };
  std::vector<Result> results;
  bool failed = false;
  for (const Case& c : cases) {
    // One untimed round of each warms caches, the file cache and the allocator.
    if (!_decodeWithFreeImage(c) || !_decodeWithPlugin(loader, c)) {
      std::fprintf(stderr, "%s: decoding failed\n", c.name.c_str());
      failed = true;
      results.push_back({0, 0, 0, 0});
      continue;
    }
    std::vector<double> aloneCpu, aloneWall, pluginCpu, pluginWall;
    // Interleaved, so that a slow spell of the machine hits both sides.
    for (int run = 0; run < options.runs; ++run) {
      const Timing alone = _time([&] { _decodeWithFreeImage(c); });
      const Timing plugin = _time([&] { _decodeWithPlugin(loader, c); });
      aloneCpu.push_back(alone.cpu);
      aloneWall.push_back(alone.wall);
      pluginCpu.push_back(plugin.cpu);
      pluginWall.push_back(plugin.wall);
    }
    results.push_back({_median(aloneCpu), _median(pluginCpu), _median(aloneWall), _median(pluginWall)});
  }
  std::filesystem::remove_all(folder);

  std::printf("\n%-18s %10s | %10s %10s %9s | %10s %10s %9s\n", "case", "size", "FreeImage", "plug-in", "overhead",
              "FreeImage", "plug-in", "overhead");
  std::printf("%-18s %10s | %10s %10s %9s | %10s %10s %9s\n", "", "bytes", "cpu ms", "cpu ms", "(cpu)", "wall ms",
              "wall ms", "(wall)");
  bool overLimit = false;
  std::string json =
      "{\"size\":" + std::to_string(options.size) + ",\"runs\":" + std::to_string(options.runs) + ",\"cases\":[";
  auto percent = [](double alone, double plugin) { return alone > 0 ? (plugin / alone - 1.0) * 100.0 : 0.0; };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Result& r = results[i];
    const double cpuOverhead = percent(r.freeImageCpu, r.pluginCpu);
    const double wallOverhead = percent(r.freeImageWall, r.pluginWall);
    if (options.checkPercent >= 0 && cpuOverhead > options.checkPercent) overLimit = true;
    std::printf("%-18s %10zu | %10.1f %10.1f %8.1f%% | %10.1f %10.1f %8.1f%%\n", cases[i].name.c_str(),
                cases[i].bytes.size(), r.freeImageCpu, r.pluginCpu, cpuOverhead, r.freeImageWall, r.pluginWall,
                wallOverhead);
    char entry[384];
    std::snprintf(entry, sizeof(entry),
                  "%s{\"case\":\"%s\",\"bytes\":%zu,\"freeimage_cpu_ms\":%.2f,\"plugin_cpu_ms\":%.2f,"
                  "\"cpu_overhead_percent\":%.2f,\"freeimage_wall_ms\":%.2f,\"plugin_wall_ms\":%.2f,"
                  "\"wall_overhead_percent\":%.2f}",
                  i ? "," : "", cases[i].name.c_str(), cases[i].bytes.size(), r.freeImageCpu, r.pluginCpu, cpuOverhead,
                  r.freeImageWall, r.pluginWall, wallOverhead);
    json += entry;
  }
  json += "]}";
  std::printf("\n%s\n", json.c_str());
  if (!options.jsonPath.empty()) {
    FILE* out = std::fopen(options.jsonPath.c_str(), "w");
    if (out) {
      std::fprintf(out, "%s\n", json.c_str());
      std::fclose(out);
    }
  }
  if (failed) return 1;
  if (overLimit) {
    std::printf("overhead above %.1f%%\n", options.checkPercent);
    return 1;
  }
  return 0;
}
