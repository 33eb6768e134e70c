// The largest picture the loaders take.
//
// Every FreeImage reader allocates the whole bitmap its header announces, and
// the plug-in then holds a 24-bit conversion and the engine's block beside
// it; a header of a few bytes can ask for gigabytes. The loaders read each
// picture's size from its header themselves (qnImageLoaderFreeImage_headers)
// and refuse a claim above this limit before FreeImage decodes anything.
//
// The limit follows the best-kept decoders: Pillow refuses outright a
// picture of more than twice its MAX_IMAGE_PIXELS (89,478,485), and
// stb_image any side longer than STBI_MAX_DIMENSIONS (1 << 24). The pixel
// count can be set with the environment variable QN_IMAGE_MAX_PIXELS (a
// positive integer), read at each load; any other value is ignored with a
// warning and the default applies.
#pragma once

namespace qnImageLoaderLimit {

constexpr unsigned long long kDefaultMaxPixels = 2ull * 89478485ull;
constexpr unsigned long long kMaxSide = 1ull << 24;

// The pixel limit in force now: QN_IMAGE_MAX_PIXELS when it holds a positive
// integer, else the default (with a warning trace when it was set to
// something else).
unsigned long long maxPixels();

// True when a picture of this size is above `limit` pixels or has a side
// longer than kMaxSide.
inline bool exceeds(unsigned width, unsigned height, unsigned long long limit) {
  return width > kMaxSide || height > kMaxSide || static_cast<unsigned long long>(width) * height > limit;
}

}  // namespace qnImageLoaderLimit
