// Row converters between FreeImage's pixel layout and the engine's packed RGB
// rows. Kept apart from the FreeImage calls so that the hot loops can be
// tested and timed on their own.
#pragma once

#include "qnFreeImage.h"

namespace qnImageLoaderPixels {

// `width` pixels of a 24-bit FreeImage scan line to red, green, blue.
void freeImageRowToRgb(const BYTE* source, unsigned char* destination, unsigned width);

// `width` red, green, blue pixels to a 24-bit FreeImage scan line.
void rgbRowToFreeImage(const unsigned char* source, BYTE* destination, unsigned width);

// `width` 8-bit palette indices to red, green, blue. An index at or past
// `colours` (a palette shorter than the indices can reach) gives black.
void expandPaletteRow(const BYTE* indices, const RGBQUAD* palette, unsigned colours, unsigned char* destination,
                      unsigned width);

}  // namespace qnImageLoaderPixels
