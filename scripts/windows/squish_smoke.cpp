// Round trips single 4x4 blocks through libsquish with values a DXT format
// stores exactly, so any change in them is a fault, and decodes a DXT1 block
// built by hand, so the decoder is not only checked against its own encoder.
#include "squish_smoke.h"

#include <squish.h>

#include <cstdio>
#include <cstdlib>

namespace qn_smoke {
namespace {

using squish::u8;

constexpr int kPixels = 16;

// Pure red and pure blue survive the 5:6:5 endpoints unchanged.
void _twoColours(u8* rgba) {
  for (int i = 0; i < kPixels; ++i) {
    const bool red = (i + i / 4) % 2 == 0;
    rgba[4 * i + 0] = red ? 255 : 0;
    rgba[4 * i + 1] = 0;
    rgba[4 * i + 2] = red ? 0 : 255;
    rgba[4 * i + 3] = 255;
  }
}

int _worstColour(const u8* a, const u8* b, bool skipTransparent) {
  int worst = 0;
  for (int i = 0; i < kPixels; ++i) {
    if (skipTransparent && b[4 * i + 3] == 0) continue;
    for (int c = 0; c < 3; ++c) {
      const int d = std::abs(a[4 * i + c] - b[4 * i + c]);
      worst = d > worst ? d : worst;
    }
  }
  return worst;
}

void _roundTrip(const u8* in, u8* out, int flags) {
  u8 block[16] = {};
  squish::Compress(in, block, flags);
  squish::Decompress(out, block, flags);
}

bool _alphaExact(const u8* in, const u8* out) {
  for (int i = 0; i < kPixels; ++i)
    if (out[4 * i + 3] != in[4 * i + 3]) return false;
  return true;
}

}  // namespace

void checkSquish(CheckFn check) {
  check(squish::GetStorageRequirements(4, 4, squish::kDxt1) == 8 &&
            squish::GetStorageRequirements(4, 4, squish::kDxt3) == 16 &&
            squish::GetStorageRequirements(4, 4, squish::kDxt5) == 16,
        "squish: 8 bytes a DXT1 block, 16 for DXT3/DXT5");
  u8 in[4 * kPixels], out[4 * kPixels];

  // DXT1 keeps one bit of alpha: pixels below half alpha come back as
  // transparent black, the rest opaque and exact.
  _twoColours(in);
  for (int i = 0; i < kPixels; i += 3) in[4 * i + 3] = 40;
  _roundTrip(in, out, squish::kDxt1);
  bool alphaOk = true;
  for (int i = 0; i < kPixels; ++i) alphaOk = alphaOk && out[4 * i + 3] == (in[4 * i + 3] < 128 ? 0 : 255);
  check(alphaOk && _worstColour(in, out, true) == 0, "squish DXT1: colours exact, alpha cut to 0/255");

  // DXT3 stores alpha in 4 bits: multiples of 17 are exact.
  _twoColours(in);
  for (int i = 0; i < kPixels; ++i) in[4 * i + 3] = u8(17 * i);
  _roundTrip(in, out, squish::kDxt3);
  check(_alphaExact(in, out) && _worstColour(in, out, false) == 0, "squish DXT3: colours and 4-bit alpha exact");

  // DXT5 interpolates 8 alpha levels between two endpoints; with 255 and 0
  // these are the levels. Colours form a ramp: near, not exact.
  static const u8 kLevels[8] = {255, 0, 218, 182, 145, 109, 72, 36};
  for (int i = 0; i < kPixels; ++i) {
    in[4 * i + 0] = u8(100 + 4 * i);
    in[4 * i + 1] = u8(60 + 2 * i);
    in[4 * i + 2] = u8(30);
    in[4 * i + 3] = kLevels[i % 8];
  }
  _roundTrip(in, out, squish::kDxt5);
  const int worst = _worstColour(in, out, false);
  char what[120];
  std::snprintf(what, sizeof what, "squish DXT5: interpolated alpha exact, colour ramp close (largest difference %d)",
                worst);
  check(_alphaExact(in, out) && worst <= 12, what);

  // Endpoints red (0xF800) and blue (0x001F), colour0 > colour1, so four
  // colours; the indices of each row run 0, 1, 2, 3.
  const u8 handMade[8] = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4};
  static const u8 kWant[4][3] = {{255, 0, 0}, {0, 0, 255}, {170, 0, 85}, {85, 0, 170}};
  squish::Decompress(out, handMade, squish::kDxt1);
  bool exact = true;
  for (int i = 0; i < kPixels; ++i)
    for (int c = 0; c < 3; ++c) exact = exact && out[4 * i + c] == kWant[i % 4][c] && out[4 * i + 3] == 255;
  check(exact, "squish DXT1: block written by hand decodes to its four colours");
}

}  // namespace qn_smoke
