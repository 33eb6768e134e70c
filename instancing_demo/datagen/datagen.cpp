// Draws the demo's textures procedurally and writes them as JPEG files
// through the engine's image loader: two rock surfaces, a wave pattern for
// the ground and a sky with a horizon for the six faces of the skybox.
//
//   instancing_demo_datagen <output folder>
//
// Writes <output>/rock019.jpg, rock029.jpg, pwave.jpg and skybox/*.jpg.
// Exits with 1 (and says why) when the image loader is missing or a file
// cannot be written.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "Quarnel.h"
#include "qnImageLoader.h"
#include "qnKma.h"
#include "qnRecords.h"
#include "qnTraceMgr.h"

using namespace Quarnel_nsp;

namespace {

constexpr int kSize = 256;

struct Rgb {
  float r, g, b;
};

uint32_t _hash(int x, int y, uint32_t seed) {
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return h ^ (h >> 16);
}

// Value noise on a lattice of `period` cells that wraps, so the texture tiles.
float _valueNoise(float x, float y, int period, uint32_t seed) {
  const int x0 = static_cast<int>(std::floor(x));
  const int y0 = static_cast<int>(std::floor(y));
  const float fx = x - static_cast<float>(x0);
  const float fy = y - static_cast<float>(y0);
  auto corner = [&](int dx, int dy) {
    const int cx = ((x0 + dx) % period + period) % period;
    const int cy = ((y0 + dy) % period + period) % period;
    return static_cast<float>(_hash(cx, cy, seed) & 0xffff) / 65535.0f;
  };
  const float sx = fx * fx * (3.0f - 2.0f * fx);
  const float sy = fy * fy * (3.0f - 2.0f * fy);
  const float top = corner(0, 0) + (corner(1, 0) - corner(0, 0)) * sx;
  const float bottom = corner(0, 1) + (corner(1, 1) - corner(0, 1)) * sx;
  return top + (bottom - top) * sy;
}

// Fractal sum of octaves in 0..1; u, v in 0..1.
float _fbm(float u, float v, int basePeriod, int octaves, uint32_t seed) {
  float sum = 0.0f, amplitude = 0.5f, total = 0.0f;
  int period = basePeriod;
  for (int o = 0; o < octaves; ++o) {
    sum += amplitude * _valueNoise(u * static_cast<float>(period), v * static_cast<float>(period), period, seed + o);
    total += amplitude;
    amplitude *= 0.5f;
    period *= 2;
  }
  return sum / total;
}

bool _write(qnImageLoader* loader, const std::string& path, const std::function<Rgb(float, float)>& shade) {
  qnImageMemoryDescriptor image;
  image.m_pixelFormat = QN_PIXEL_FORMAT_BYTE_RGB;
  image.m_width = kSize;
  image.m_height = kSize;
  image.allocData();
  if (!image.m_pData) {
    std::fprintf(stderr, "instancing_demo_datagen: no memory for %s\n", path.c_str());
    return false;
  }
  // Row 0 is the bottom row: v grows upwards, as texture coordinates do.
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const Rgb c = shade((static_cast<float>(x) + 0.5f) / kSize, (static_cast<float>(y) + 0.5f) / kSize);
      unsigned char* p = image.m_pData + (static_cast<size_t>(y) * kSize + x) * 3;
      p[0] = static_cast<unsigned char>(std::clamp(c.r, 0.0f, 1.0f) * 255.0f + 0.5f);
      p[1] = static_cast<unsigned char>(std::clamp(c.g, 0.0f, 1.0f) * 255.0f + 0.5f);
      p[2] = static_cast<unsigned char>(std::clamp(c.b, 0.0f, 1.0f) * 255.0f + 0.5f);
    }
  }
  const QN_RETURN_CODE result = loader->save(&image, path.c_str(), 1);
  image.freeData();
  if (result != QN_RETURN_CODE_OK) {
    std::fprintf(stderr, "instancing_demo_datagen: could not write %s\n", path.c_str());
    return false;
  }
  return true;
}

Rgb _rock(float u, float v, uint32_t seed, Rgb light, Rgb dark) {
  const float n = _fbm(u, v, 8, 5, seed);
  // Creases: thin dark veins where a second noise crosses its midpoint.
  const float crease = std::min(1.0f, std::fabs(_fbm(u, v, 4, 4, seed + 100) - 0.5f) * 10.0f);
  const float t = n * (0.55f + 0.45f * crease);
  return {dark.r + (light.r - dark.r) * t, dark.g + (light.g - dark.g) * t, dark.b + (light.b - dark.b) * t};
}

Rgb _wave(float u, float v) {
  const float du = u - 0.5f, dv = v - 0.5f;
  const float r = std::sqrt(du * du + dv * dv);
  const float rings = 0.5f + 0.5f * std::cos(r * 2.0f * static_cast<float>(M_PI) * 12.0f);
  const float ripples = 0.5f + 0.5f * std::sin((u + v) * 2.0f * static_cast<float>(M_PI) * 6.0f);
  const float fade = std::max(0.0f, 1.0f - r * 1.6f);
  const float t = (0.7f * rings + 0.3f * ripples) * fade;
  return {0.15f * t, 0.45f * t, 0.9f * t};
}

// Sky colour by elevation (sine of the angle above the horizon).
Rgb _sky(float elevation, float haze) {
  if (elevation >= 0.0f) {
    const float t = std::pow(elevation, 0.6f);
    Rgb c{0.75f + (0.20f - 0.75f) * t, 0.82f + (0.40f - 0.82f) * t, 0.95f + (0.80f - 0.95f) * t};
    const float cloud = std::max(0.0f, haze - 0.55f) * 2.0f * (1.0f - t);
    return {c.r + cloud, c.g + cloud, c.b + cloud};
  }
  const float t = std::min(1.0f, -elevation * 3.0f);
  return {0.45f + (0.20f - 0.45f) * t, 0.42f + (0.25f - 0.42f) * t, 0.38f + (0.18f - 0.38f) * t};
}

bool _makeDir(const std::string& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  return !error;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: instancing_demo_datagen <output folder>\n");
    return 1;
  }
  const std::string out = argv[1];
  if (!_makeDir(out) || !_makeDir(out + "/skybox")) {
    std::fprintf(stderr, "instancing_demo_datagen: cannot create %s/skybox\n", out.c_str());
    return 1;
  }

  qnTraceMgr::getInstance()->setTraceLevel(QN_TRACE_LEVEL_WARNING);
  Quarnel* engine = Quarnel::getInstance();
  engine->startup(nullptr);
  qnImageLoader* loader = engine->getImageLoader();
  if (!loader) {
    std::fprintf(stderr, "instancing_demo_datagen: the image loader plug-in is not available\n");
    engine->shutdown();
    return 1;
  }

  bool ok = true;
  ok &= _write(loader, out + "/rock019.jpg",
               [](float u, float v) { return _rock(u, v, 19, {0.78f, 0.66f, 0.52f}, {0.22f, 0.17f, 0.13f}); });
  ok &= _write(loader, out + "/rock029.jpg",
               [](float u, float v) { return _rock(u, v, 29, {0.70f, 0.70f, 0.72f}, {0.18f, 0.18f, 0.22f}); });
  ok &= _write(loader, out + "/pwave.jpg", _wave);

  // Side faces: the face's vertical coordinate gives the elevation; the top
  // and bottom faces lie wholly above and below the horizon.
  struct Face {
    const char* name;
    int kind;  // 0 side, 1 top, -1 bottom
    uint32_t seed;
  };
  const Face faces[] = {{"right", 0, 1}, {"left", 0, 2}, {"front", 0, 3},
                        {"back", 0, 4},  {"top", 1, 5},  {"bottom", -1, 6}};
  for (const Face& face : faces) {
    ok &= _write(loader, out + "/skybox/" + face.name + ".jpg", [&face](float u, float v) {
      const float a = 2.0f * u - 1.0f, b = 2.0f * v - 1.0f;
      float elevation;
      if (face.kind == 0)
        elevation = b / std::sqrt(1.0f + a * a + b * b);
      else
        elevation = static_cast<float>(face.kind) / std::sqrt(1.0f + a * a + b * b);
      return _sky(elevation, _fbm(u, v, 4, 4, face.seed));
    });
  }

  engine->shutdown();
  return ok ? 0 : 1;
}
