/*
 * Stateless helpers for powers of two, file name extensions and the storage size of pixel formats.
 */
#include "qnUtils.h"

#include <cstring>

namespace Quarnel_nsp {

int qnUtils::IsPowerOf2(int n) { return (n > 0 && (n & (n - 1)) == 0) ? 1 : 0; }

// Gives the largest power of two not above n: 100 gives 64, 64 stays 64. Comparing with n / 2
// stops the doubling before it can pass n.
int qnUtils::GetNearestSmallerPowerOf2(int n) {
  if (n < 1) return 0;
  unsigned int power = 1;
  while (power <= static_cast<unsigned int>(n) / 2) power <<= 1;
  return static_cast<int>(power);
}

// The result points into name, so it lives only as long as name does. "a.tar.gz" gives "gz".
const char* qnUtils::GetFilenameExtension(const char* name) {
  if (!name) return nullptr;
  // Only the last path component counts: "maps.v2/readme" has no extension.
  const char* base = std::strrchr(name, '/');
  base = base ? base + 1 : name;
  const char* dot = std::strrchr(base, '.');
  return dot ? dot + 1 : nullptr;
}

int qnUtils::GetTextureBlockSize(QN_PIXEL_FORMAT format) {
  switch (format) {
    case QN_PIXEL_FORMAT_BYTE_RGB: return 3;
    case QN_PIXEL_FORMAT_BYTE_RGBA: return 4;
    case QN_PIXEL_FORMAT_FLOAT_RGB: return 3 * static_cast<int>(sizeof(float));
    case QN_PIXEL_FORMAT_DEPTH: return 0;
    case QN_PIXEL_FORMAT_DXT1: return 8;
    case QN_PIXEL_FORMAT_DXT3:
    case QN_PIXEL_FORMAT_DXT5:
    case QN_PIXEL_FORMAT_ATI_3DC: return 16;
    case QN_PIXEL_FORMAT_FLOAT_RGBA:
    default: return 4 * static_cast<int>(sizeof(float));
  }
}

}  // namespace Quarnel_nsp
