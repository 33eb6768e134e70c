// DXT-compressed DDS surfaces, decoded with squish instead of FreeImage.
//
// FreeImage 3.18 decodes the colour blocks of DXT3 and DXT5 surfaces with
// the DXT1 rule (a block whose first colour is not above its second gets
// three colours and black instead of four colours), and it crops and shifts
// surfaces whose sides are not multiples of 4. Both come back as a picture
// that looks loaded. The loaders therefore decode every DXT1, DXT3 and DXT5
// main surface here and hand FreeImage only the DDS files it reads right.
#pragma once

#include "qnFreeImage.h"

#include <cstddef>

namespace qnImageLoaderDxt {

// True when the DDS file's header names a DXT1, DXT3 or DXT5 main surface.
bool isDxt(const unsigned char* data, size_t size);

// The main surface as a 24-bit FreeImage bitmap (alpha dropped, bottom row
// first like every FreeImage bitmap); null when the bitmap could not be
// allocated or the file is shorter than its surface.
FIBITMAP* decode(const unsigned char* data, size_t size);

}  // namespace qnImageLoaderDxt
