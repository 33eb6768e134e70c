// The sample images' contents, shared by the program that writes them
// (Linux, Debian's FreeImage) and the one that reads them back (Windows build).
#ifndef QN_FREEIMAGE_SMOKE_PATTERN_H
#define QN_FREEIMAGE_SMOKE_PATTERN_H

#include <cstdint>

namespace qn_smoke {

struct Rgba {
  uint8_t r, g, b, a;
};

// Odd sizes so that row padding and strip/tile edges are exercised.
const int kWidth = 37;
const int kHeight = 23;

// Row y counts from the top of the picture. Smooth ramps with no wrap-around,
// so that JPEG has no hard edges to ring at and must come close everywhere.
inline Rgba pixel(int x, int y) {
  return Rgba{uint8_t(x * 6), uint8_t(y * 11), uint8_t((x + y) * 4), uint8_t(255 - x * 3 - y * 2)};
}

inline uint8_t index(int x, int y) { return uint8_t(x + 3 * y); }

inline Rgba paletteEntry(int i) { return Rgba{uint8_t(i), uint8_t(255 - i), uint8_t(i * 37), 255}; }

// DXT1: 8x8 pixels in four 4x4 blocks (left to right, top to bottom). Blocks 0,
// 2 and 3 have color0 > color1 (four opaque colours); block 1 has color0 <
// color1 (three colours and transparent black).
const int kDdsSize = 8;
const uint16_t kDdsColor0[4] = {0xF800, 0x07E0, 0xFFFF, 0x8410};
const uint16_t kDdsColor1[4] = {0x001F, 0xFFFF, 0x0000, 0x0000};
// Two bits per pixel, row 0 in the low byte: rows 0 1 2 3 / 3 2 1 0 / 0 0 1 1 / 2 3 2 3.
const uint32_t kDdsIndices = 0xEE501BE4u;

inline Rgba _expand565(uint16_t c) {
  const unsigned r = c >> 11, g = (c >> 5) & 0x3f, b = c & 0x1f;
  return Rgba{uint8_t(r << 3 | r >> 2), uint8_t(g << 2 | g >> 4), uint8_t(b << 3 | b >> 2), 255};
}

inline uint8_t _mix(unsigned a, unsigned b, unsigned wa, unsigned wb) { return uint8_t((a * wa + b * wb) / (wa + wb)); }

// The decoding the DXT1 definition gives; interpolated channels may differ by
// one between decoders that round differently.
inline Rgba ddsExpected(int x, int y) {
  const int block = (y / 4) * 2 + x / 4;
  const unsigned code = (kDdsIndices >> (8 * (y % 4) + 2 * (x % 4))) & 3;
  const Rgba c0 = _expand565(kDdsColor0[block]), c1 = _expand565(kDdsColor1[block]);
  if (code == 0) return c0;
  if (code == 1) return c1;
  if (kDdsColor0[block] > kDdsColor1[block]) {
    const unsigned w0 = code == 2 ? 2 : 1, w1 = 3 - w0;
    return Rgba{_mix(c0.r, c1.r, w0, w1), _mix(c0.g, c1.g, w0, w1), _mix(c0.b, c1.b, w0, w1), 255};
  }
  if (code == 2) return Rgba{_mix(c0.r, c1.r, 1, 1), _mix(c0.g, c1.g, 1, 1), _mix(c0.b, c1.b, 1, 1), 255};
  return Rgba{0, 0, 0, 0};
}

}  // namespace qn_smoke

#endif
