/*
 * Turns the main surface of a DXT1, DXT3 or DXT5 DDS file into a 24-bit bitmap. The header check
 * behind isDxt runs again inside decode, so decode returns null for other input without a prior
 * isDxt call. It then compares the surface size with the bytes present, allocates, and unpacks
 * block by block. No state is kept between calls.
 */
#include "qnImageLoaderFreeImage_dxt.h"

#include <squish.h>

#include <cstdint>
#include <cstring>

#include "qnImageLoaderFreeImage_guard.h"

namespace qnImageLoaderDxt {
namespace {

// Offsets in the DDS header (after the 4-byte magic number, as in the file).
const size_t kHeightAt = 12;
const size_t kWidthAt = 16;
const size_t kFormatFlagsAt = 80;
const size_t kFourCcAt = 84;
const uint32_t kFourCcFlag = 0x4;

uint32_t _littleEndian32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// squish's flag for the surface's compression; 0 for anything else.
int _squishFormat(const unsigned char* data, size_t size) {
  // The length test comes first because the later reads at offsets 80 and 84 rely on a whole
  // header.
  if (size < qnImageLoaderGuard::kDdsHeaderBytes || std::memcmp(data, "DDS ", 4) != 0) return 0;
  if (!(_littleEndian32(data + kFormatFlagsAt) & kFourCcFlag)) return 0;
  const unsigned char* code = data + kFourCcAt;
  if (std::memcmp(code, "DXT1", 4) == 0) return squish::kDxt1;
  if (std::memcmp(code, "DXT3", 4) == 0) return squish::kDxt3;
  if (std::memcmp(code, "DXT5", 4) == 0) return squish::kDxt5;
  return 0;
}

}  // namespace

bool isDxt(const unsigned char* data, size_t size) { return _squishFormat(data, size) != 0; }

FIBITMAP* decode(const unsigned char* data, size_t size) {
  const int format = _squishFormat(data, size);
  if (!format) return nullptr;
  const unsigned width = _littleEndian32(data + kWidthAt);
  const unsigned height = _littleEndian32(data + kHeightAt);
  const uint64_t surfaceBytes = qnImageLoaderGuard::ddsSurfaceBytes(data, width, height);
  // The subtraction cannot wrap, since a nonzero format implies at least 128 bytes. A 5 x 5 DXT5
  // picture needs 2 x 2 blocks of 16 bytes, so at least 192 bytes in all. The INT32_MAX bounds
  // keep the casts below valid.
  if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX ||
      surfaceBytes > size - qnImageLoaderGuard::kDdsHeaderBytes)
    return nullptr;
  FIBITMAP* bitmap = FreeImage_Allocate(static_cast<int>(width), static_cast<int>(height), 24, 0, 0, 0);
  if (!bitmap) return nullptr;

  // Blocks run left to right, top to bottom; the blocks of the right and top
  // edges reach past the picture, and those pixels are dropped.
  const unsigned char* block = data + qnImageLoaderGuard::kDdsHeaderBytes;
  const size_t blockBytes = format == squish::kDxt1 ? 8 : 16;
  for (unsigned top = 0; top < height; top += 4) {
    for (unsigned left = 0; left < width; left += 4, block += blockBytes) {
      squish::u8 rgba[16 * 4];
      squish::Decompress(rgba, block, format);
      for (unsigned y = 0; y < 4 && top + y < height; ++y) {
        BYTE* line = FreeImage_GetScanLine(bitmap, static_cast<int>(height - 1 - (top + y)));
        for (unsigned x = 0; x < 4 && left + x < width; ++x) {
          const squish::u8* pixel = rgba + 4 * (4 * y + x);
          BYTE* out = line + 3 * static_cast<size_t>(left + x);
          // squish writes red, green, blue, alpha; FreeImage's channel order depends on the
          // platform, hence the index constants.
          out[FI_RGBA_RED] = pixel[0];
          out[FI_RGBA_GREEN] = pixel[1];
          out[FI_RGBA_BLUE] = pixel[2];
        }
      }
    }
  }
  // The caller owns the bitmap and must release it with FreeImage_Unload.
  return bitmap;
}

}  // namespace qnImageLoaderDxt
