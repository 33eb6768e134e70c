// The size a picture claims, read from its header by the plug-in itself, for
// every format the loaders meet, before FreeImage decodes anything.
//
// The size is the one FreeImage will allocate: the first image of a GIF (not
// its logical screen), the PNG or JPEG inside an MNG or JNG, the first
// directory of a TIFF and the thumbnail directory FreeImage also decodes,
// and so on. FreeImage's own header-only read (FIF_LOAD_NOPIXELS) is not
// used where it costs what a decode costs (JPEG's decodes every progressive
// scan, TIFF's decodes the thumbnail directory); it is used only for the
// text formats (PNM's text forms, XPM, HDR, PFM), whose header-only read
// parses a few lines and allocates no pixels, and for camera raw files,
// whose header-only read is the LibRaw parse that FreeImage's format
// detection has already run on the same bytes.
#pragma once

#include "qnImageLoaderFreeImage_guard.h"

namespace qnImageLoaderGuard {

// Every check the input gets before FreeImage decodes it: its size and
// whether it is damaged. `data` holds the first `available` of the input's
// `size` bytes: all of them for the formats of needsWholeInput, at least
// kFileHeadBytes of the others.
Screening screen(FREE_IMAGE_FORMAT format, const unsigned char* data, size_t available, uint64_t size);

// Formats whose checks read the whole input rather than its head.
bool needsWholeInput(FREE_IMAGE_FORMAT format);
constexpr size_t kFileHeadBytes = 64;

// Formats whose size comes from FreeImage's header-only read (see above).
bool sizedByHeaderRead(FREE_IMAGE_FORMAT format);

// For the formats sized by the header read: true when `size` bytes cannot
// hold a picture of that size (PFM's raw floats, Radiance HDR's shortest
// run-length rows).
bool tooShortForSize(FREE_IMAGE_FORMAT format, const unsigned char* data, uint64_t size, unsigned width,
                     unsigned height);

// JPEG: the frame header (SOFn), found by walking the markers before it.
// Damaged when no end-of-image marker follows a scan (libjpeg would fill
// the rest of the picture with grey), or when a Huffman-coded frame has
// fewer bytes than one bit per block. The JPEG thumbnails FreeImage decodes
// too (JFIF extension, Exif) are screened the same way: the larger size
// counts, and a damaged thumbnail makes the file damaged.
Screening screenJpeg(const unsigned char* data, size_t size);

// PNG: the header chunk.
Screening screenPng(const unsigned char* data, size_t size);

// TIFF (classic and BigTIFF): the first directory's size, or the larger one
// of the directory FreeImage decodes as its thumbnail (the next directory
// when there is an Exif directory, else the first sub-directory). Damaged
// when the first directory's strips or tiles are not all in the file, or
// when uncompressed ones are shorter than their rows.
Screening screenTiff(const unsigned char* data, size_t size);

// MNG and JNG: the first embedded image (a PNG's header chunk, or a JNG's
// header and the picture its JDAT chunks hold, screened in turn).
Screening screenMng(const unsigned char* data, size_t size, int depth);

// IFF (ILBM and PBM): the bitmap header. Damaged when the body, walked the
// way FreeImage unpacks it, needs more bytes than the file holds (FreeImage
// would go on without data, for as many rows as the header claims), or when
// a packed PBM run crosses its row's end.
Screening screenIff(const unsigned char* data, size_t size);

// JPEG 2000 code stream (J2K) and JP2 file: the image area of the code
// stream's SIZ marker (and a JP2's image header box). Damaged when the code
// stream has more than 4 components: openjpeg decodes them all, FreeImage
// keeps one.
Screening screenJ2k(const unsigned char* data, size_t size);
Screening screenJp2(const unsigned char* data, size_t size);

// WebP: the canvas of an extended file and the size of the first image.
Screening screenWebp(const unsigned char* data, size_t size);

// OpenEXR: the data window of the first part. Damaged when the file cannot
// hold the offset table of its chunks, or when a channel name holds '%':
// FreeImage passes the names to its message formatter as a format string.
Screening screenExr(const unsigned char* data, size_t size);

// JPEG XR: the container's size tags and the code stream's header.
Screening screenJxr(const unsigned char* data, size_t size);

// Dr. Halo CUT and X bitmap: their header fields.
Screening screenCut(const unsigned char* data, size_t size);
Screening screenXbm(const unsigned char* data, size_t size);

}  // namespace qnImageLoaderGuard
