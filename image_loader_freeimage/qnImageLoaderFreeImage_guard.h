// Checks made on encoded bytes before FreeImage decodes them.
//
// FreeImage trusts the sizes written in a file. Its Photoshop reader copies
// and fills by the counts it finds and runs off its buffers when a file is
// cut short or a count is wrong; many readers fill what is missing with
// zeros and report success. These checks read the picture's size (which the
// loaders hold against their limit, qnImageLoaderFreeImage_limit.h) and
// find inputs that are damaged by each format's own exact rules. The
// formats not screened here are read in qnImageLoaderFreeImage_headers.
#pragma once

#include "qnFreeImage.h"

#include <cstddef>
#include <cstdint>

namespace qnImageLoaderGuard {

// What a format check found out about the bytes.
struct Screening {
  bool damaged = false;  // the decoder must not see these bytes
  bool sized = false;    // width and height were read from the header
  // The format's size cannot be read before decoding, nor its decoder be
  // trusted to read it cheaply: the bytes are not decoded.
  bool unmeasurable = false;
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

// GIF: the first image's size, which is what FreeImage allocates (the
// logical screen only matters to its animation playback). Damaged when the
// blocks before the first image are cut short, or when its LZW data ends
// before it has given every pixel: FreeImage then leaves the rest as index 0
// and says nothing.
Screening screenGif(const unsigned char* data, size_t size);

// A DDS file's fixed part: the magic number and the 124-byte header.
constexpr size_t kDdsHeaderBytes = 128;

// The bytes of a DDS file's main surface as its header (kDdsHeaderBytes)
// describes it: whole 4 x 4 blocks of 8 (DXT1) or 16 bytes (DXT3, DXT5)
// for a compressed surface, packed pixels of 8, 16, 24 or 32 bits
// otherwise; UINT64_MAX for any other surface (none that FreeImage reads
// right).
uint64_t ddsSurfaceBytes(const unsigned char* header, unsigned width, unsigned height);

// A Targa file's fixed header.
constexpr size_t kTgaHeaderBytes = 18;

// DDS: the size of the main surface from the header. Damaged when the file
// is shorter than that surface: FreeImage would leave what is missing as
// zeros and report a whole picture.
Screening screenDds(const unsigned char* data, size_t size);

// Targa: the size from the header. Damaged when the colour map is not one
// FreeImage reads safely (entries of 15 to 32 bits that fit 256 places in an
// 8-bit picture, whatever the map type; palette indices need such a map),
// or when the pixels are not
// all there: uncompressed data shorter than width x height pixels, or
// run-length packets that end before they cover every pixel. FreeImage
// allocates the announced picture, fills what it finds and reports success.
// `data` holds the first `available` of the input's `size` bytes; packets
// are walked only when all of them are there.
Screening screenTga(const unsigned char* data, size_t available, uint64_t size);

// BMP: the size from the header (`head` holds at least its first 26 bytes).
// Damaged when uncompressed rows are missing: the file must reach past the
// last row's pixels (its padding may be left out).
Screening screenBmp(const unsigned char* head, size_t headSize, uint64_t size);

// Formats the memory loader meets outside the engine's extension table,
// whose readers likewise fill what is missing with zeros and report success.
// Each reads the size from the header and is damaged when the data cannot
// hold the pixels: raw PNM (P4, P5, P6) rows; PCX run-length data (a pair of
// bytes gives at most 63); Sun raster rows (or run-length escapes, 3 bytes
// for at most 256); SGI verbatim channels, or run-length row tables whose
// rows do not all lie inside the file.
Screening screenPnm(const unsigned char* data, size_t size);
Screening screenPcx(const unsigned char* data, size_t size);
Screening screenRas(const unsigned char* data, size_t size);
Screening screenSgi(const unsigned char* data, size_t size);

// Windows icon: FreeImage loads the first image of the directory, and its
// reader copies past its bitmap when the directory or the image's headers
// do not match the data. Damaged unless the directory and the first image
// lie in the file and that image is a PNG, or an uncompressed bitmap (40-byte
// header, 1 to 32 bits, height doubled for the mask) whose palette, colour
// rows and mask rows are all there.
Screening screenIco(const unsigned char* data, size_t size);

}  // namespace qnImageLoaderGuard
