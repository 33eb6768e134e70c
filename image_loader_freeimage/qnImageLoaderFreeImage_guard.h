// Checks made on encoded bytes before FreeImage decodes them.
//
// FreeImage trusts the sizes written in a file. Its Photoshop reader copies
// and fills by the counts it finds and runs off its buffers when a file is
// cut short or a count is wrong; every reader allocates the full bitmap that
// a header announces, so a header of a few bytes can ask for gigabytes. The
// loaders therefore read the picture's size first and refuse what is too
// large, and walk a Photoshop file's structure before handing it over.
#pragma once

#include "qnFreeImage.h"

#include <cstddef>
#include <cstdint>

namespace qnImageLoaderGuard {

// The largest picture the loaders take: 16384 x 16384 pixels. Beyond it the
// decoded bitmap, its 24-bit conversion and the engine's block would take
// several gigabytes; no texture the engine can use is that large.
constexpr unsigned long long kMaxPixels = 16384ull * 16384ull;

inline bool isTooLarge(unsigned width, unsigned height) {
  return static_cast<unsigned long long>(width) * height > kMaxPixels;
}

// What a format check found out about the bytes.
struct Screening {
  bool damaged = false;  // the decoder must not see these bytes
  bool sized = false;    // width and height were read from the header
  unsigned width = 0;
  unsigned height = 0;
};

// FreeImage's format detection compares signatures against bytes it never
// received when given fewer than this; no image fits in fewer anyway.
constexpr size_t kMinimumBytes = 8;

// The fixed header that FreeImage's reader of `format` reads without
// checking what it got: at least kMinimumBytes; a PNG signature and its
// header chunk (33 bytes); a TGA header (18); a BMP's headers, colour masks
// and palette, that is, everything before the pixel data offset it names.
// `head` holds the first `headSize` of the input's `size` bytes.
bool headerIsWhole(FREE_IMAGE_FORMAT format, const unsigned char* head, size_t headSize, uint64_t size);

// Photoshop (PSD and PSB): damaged unless the header is sane, the colour
// mode, resource and layer sections each lie inside the data (resource blocks
// tiling their section), and the image data is all there: raw planes in
// full, or a complete row-length table whose rows each unpack (PackBits) to
// exactly one row without running past their own bytes.
Screening screenPsd(const unsigned char* data, size_t size);

// GIF: the larger of the logical screen and the first image's size. Damaged
// when the blocks before the first image are cut short.
Screening screenGif(const unsigned char* data, size_t size);

// DDS: the size of the main surface from the header.
Screening screenDds(const unsigned char* data, size_t size);

}  // namespace qnImageLoaderGuard
