#include "qnImageLoaderFreeImage_pixels.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QN_PIXELS_HAVE_SSSE3 1
#endif

namespace qnImageLoaderPixels {
namespace {

void _swapRedBlueScalar(const unsigned char* source, unsigned char* destination, unsigned begin, unsigned width) {
  for (unsigned x = begin; x < width; ++x) {
    const unsigned char* s = source + 3 * static_cast<size_t>(x);
    unsigned char* d = destination + 3 * static_cast<size_t>(x);
    const unsigned char first = s[0];
    d[0] = s[2];
    d[1] = s[1];
    d[2] = first;
  }
}

#ifdef QN_PIXELS_HAVE_SSSE3
// A plain byte loop over 3-byte pixels runs at roughly a third of memory
// speed, which for a large picture is a noticeable share of the decode time
// itself; one shuffle per four pixels keeps the copy close to memcpy.
__attribute__((target("ssse3"))) void _swapRedBlueSsse3(const unsigned char* source, unsigned char* destination,
                                                        unsigned width) {
  const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 12, 13, 14, 15);
  unsigned x = 0;
  // Each step reads and writes 16 bytes but finishes only 4 pixels (12
  // bytes); the 4 extra bytes are rewritten by the next step or the tail, and
  // the bound keeps them inside the row.
  for (; x + 6 <= width; x += 4) {
    const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 3 * static_cast<size_t>(x)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + 3 * static_cast<size_t>(x)),
                     _mm_shuffle_epi8(pixels, order));
  }
  _swapRedBlueScalar(source, destination, x, width);
}

const bool g_hasSsse3 = __builtin_cpu_supports("ssse3");
#endif

void _swapRedBlue(const unsigned char* source, unsigned char* destination, unsigned width) {
#ifdef QN_PIXELS_HAVE_SSSE3
  if (g_hasSsse3) {
    _swapRedBlueSsse3(source, destination, width);
    return;
  }
#endif
  _swapRedBlueScalar(source, destination, 0, width);
}

}  // namespace

#if FREEIMAGE_COLORORDER == FREEIMAGE_COLORORDER_BGR
void freeImageRowToRgb(const BYTE* source, unsigned char* destination, unsigned width) {
  _swapRedBlue(source, destination, width);
}
void rgbRowToFreeImage(const unsigned char* source, BYTE* destination, unsigned width) {
  _swapRedBlue(source, destination, width);
}
#else
void freeImageRowToRgb(const BYTE* source, unsigned char* destination, unsigned width) {
  std::memcpy(destination, source, 3 * static_cast<size_t>(width));
}
void rgbRowToFreeImage(const unsigned char* source, BYTE* destination, unsigned width) {
  std::memcpy(destination, source, 3 * static_cast<size_t>(width));
}
#endif

void expandPaletteRow(const BYTE* indices, const RGBQUAD* palette, unsigned colours, unsigned char* destination,
                      unsigned width) {
  for (unsigned x = 0; x < width; ++x) {
    unsigned char* d = destination + 3 * static_cast<size_t>(x);
    if (indices[x] < colours) {
      const RGBQUAD& entry = palette[indices[x]];
      d[0] = entry.rgbRed;
      d[1] = entry.rgbGreen;
      d[2] = entry.rgbBlue;
    } else {
      d[0] = d[1] = d[2] = 0;
    }
  }
}

}  // namespace qnImageLoaderPixels
