// The texture record's engine services: pixel storage, resampling before an
// upload, mipmap and block arithmetic, and the GPU memory estimate.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "qnKma.h"
#include "qnTextureData.h"
#include "qnUtils.h"

namespace Quarnel_nsp {
namespace {
const char* const kUnitTag = "qnTextureData";

// Decides two things in this file: resize() refuses these formats because their bytes describe
// whole blocks, not separate texels, and the memory estimate counts 4 x 4 blocks for them.
bool _isBlockCompressed(QN_PIXEL_FORMAT format) {
  return format == QN_PIXEL_FORMAT_DXT1 || format == QN_PIXEL_FORMAT_DXT3 || format == QN_PIXEL_FORMAT_DXT5 ||
         format == QN_PIXEL_FORMAT_ATI_3DC;
}

// The CPU-side array kinds, in the order the record declares them.
enum ArrayKind { kByteRGB, kByteRGBA, kFloatRGBA, kFloatRGB, kNumArrayKinds };

// Describes one texel of an array kind. Together with _elementSize() it gives the texel size, for
// example 4 channels x sizeof(float) = 16 bytes for float RGBA.
struct ArrayLayout {
  int channels;
  bool isFloat;
};
// Indexed by ArrayKind, so the rows must stay in the order of the enum. A kind added there needs
// its row here and its cases in _slot().
const ArrayLayout kLayouts[kNumArrayKinds] = {{3, false}, {4, false}, {4, true}, {3, true}};

size_t _elementSize(ArrayKind kind) { return kLayouts[kind].isFloat ? sizeof(float) : 1; }

// The array kind that holds the pixels of a format; the values without a
// treatment of their own travel as float RGBA, as the uploads read them.
bool _arrayKindOf(QN_PIXEL_FORMAT format, ArrayKind* kind) {
  switch (format) {
    case QN_PIXEL_FORMAT_BYTE_RGB:
      *kind = kByteRGB;
      return true;
    case QN_PIXEL_FORMAT_BYTE_RGBA:
      *kind = kByteRGBA;
      return true;
    case QN_PIXEL_FORMAT_FLOAT_RGB:
      *kind = kFloatRGB;
      return true;
    // These formats have no uncompressed CPU array. The false return leaves *kind unset and makes
    // allocData() answer QN_RETURN_CODE_BAD_PARAMETER.
    case QN_PIXEL_FORMAT_DEPTH:
    case QN_PIXEL_FORMAT_DXT1:
    case QN_PIXEL_FORMAT_DXT3:
    case QN_PIXEL_FORMAT_DXT5:
    case QN_PIXEL_FORMAT_ATI_3DC:
      return false;
    case QN_PIXEL_FORMAT_FLOAT_RGBA:
    default:
      *kind = kFloatRGBA;
      return true;
  }
}

// Bytes of a width x height array of the kind; false when the product does
// not fit the address space (an image no allocator could hold anyway).
bool _arrayBytes(unsigned int width, unsigned int height, ArrayKind kind, size_t* bytes) {
  const size_t texel = kLayouts[kind].channels * _elementSize(kind);
  const size_t w = width, h = height;
  // Both limits are tested by division before the multiplication they protect, since size_t would
  // wrap silently. The w != 0 test avoids dividing by zero; an empty image passes with 0 bytes, so
  // callers reject zero sizes themselves.
  if (w != 0 && h > SIZE_MAX / w) return false;
  if (w * h > SIZE_MAX / texel) return false;
  *bytes = w * h * texel;
  return true;
}

// The array slots of one kind: the 2D one, or the six of a face.
void** _slot(qnTextureData* t, ArrayKind kind, int face) {
  // A negative face selects the 2D array, and 0 and up select a cube face. The address of the
  // record's pointer is returned, not the pointer itself, so callers can both read the slot and
  // replace its block.
  if (face < 0) {
    switch (kind) {
      case kByteRGB:
        return reinterpret_cast<void**>(&t->m_pDataRGB);
      case kByteRGBA:
        return reinterpret_cast<void**>(&t->m_pDataRGBA);
      case kFloatRGBA:
        return reinterpret_cast<void**>(&t->m_pDataFloatRGBA);
      default:
        return reinterpret_cast<void**>(&t->m_pDataFloatRGB);
    }
  }
  switch (kind) {
    case kByteRGB:
      return reinterpret_cast<void**>(&t->m_pCubeDataRGB[face]);
    case kByteRGBA:
      return reinterpret_cast<void**>(&t->m_pCubeDataRGBA[face]);
    case kFloatRGBA:
      return reinterpret_cast<void**>(&t->m_pCubeDataFloatRGBA[face]);
    default:
      return reinterpret_cast<void**>(&t->m_pCubeDataFloatRGB[face]);
  }
}

// Frees a slot's block and nulls the slot, which makes a second release of the same slot do
// nothing. The tag and the caller's line go to qnKma just before the free they belong to, so the
// two calls must stay together.
void _release(void** slot, int line) {
  if (*slot == nullptr) return;
  qnKma::_set_next_free(kUnitTag, line);
  qnKma::heap_free(*slot);
  *slot = nullptr;
}

template <typename T>
T _toElement(float value);
// Rounds to the nearest integer and clamps before the cast, because converting a float outside the
// range of unsigned char is undefined. For example 127.5 becomes 128, and 255.5 rounds to 256 and
// is clamped to 255.
template <>
unsigned char _toElement<unsigned char>(float value) {
  const float rounded = std::floor(value + 0.5f);
  return static_cast<unsigned char>(std::min(255.0f, std::max(0.0f, rounded)));
}
// Floats pass through unclamped, so values above 1 or below 0 survive the resampling.
template <>
float _toElement<float>(float value) {
  return value;
}

// Source coordinate of a destination pixel centre, so that both images
// cover the same area: halving a size averages pixel pairs exactly.
float _sourceCoord(unsigned int dst, unsigned int dstSize, unsigned int srcSize) {
  return (static_cast<float>(dst) + 0.5f) * static_cast<float>(srcSize) / static_cast<float>(dstSize) - 0.5f;
}

// Walks the destination and maps each pixel centre back into the source. Both source sizes must be
// at least 1, as sw - 1 and sh - 1 would wrap at zero; resize() checks this first. The source and
// destination must be separate blocks.
template <typename T>
void _resample(const T* src, unsigned int sw, unsigned int sh, int channels, T* dst, unsigned int dw, unsigned int dh,
               QN_IMAGE_RESIZE_METHOD method) {
  const size_t c = static_cast<size_t>(channels);
  for (unsigned int y = 0; y < dh; ++y) {
    // Centres near the border can map outside the source. Growing 2 rows to 4 gives -0.25, 0.25,
    // 0.75 and 1.25, which the clamp turns into 0, 0.25, 0.75 and 1.
    const float fy = std::min(static_cast<float>(sh - 1), std::max(0.0f, _sourceCoord(y, dh, sh)));
    for (unsigned int x = 0; x < dw; ++x) {
      const float fx = std::min(static_cast<float>(sw - 1), std::max(0.0f, _sourceCoord(x, dw, sw)));
      T* out = dst + (static_cast<size_t>(y) * dw + x) * c;
      if (method == QN_IMAGE_RESIZE_METHOD_NEAREST) {
        const size_t sx = static_cast<size_t>(fx + 0.5f), sy = static_cast<size_t>(fy + 0.5f);
        const T* in = src + (sy * sw + sx) * c;
        for (size_t k = 0; k < c; ++k) out[k] = in[k];
        continue;
      }
      const size_t x0 = static_cast<size_t>(fx), y0 = static_cast<size_t>(fy);
      // On the last column or row the second neighbour falls back to the first, so no read goes
      // past the edge; its weight is 0 there.
      const size_t x1 = std::min<size_t>(x0 + 1, sw - 1), y1 = std::min<size_t>(y0 + 1, sh - 1);
      const float ax = fx - static_cast<float>(x0), ay = fy - static_cast<float>(y0);
      const T* p00 = src + (y0 * sw + x0) * c;
      const T* p10 = src + (y0 * sw + x1) * c;
      const T* p01 = src + (y1 * sw + x0) * c;
      const T* p11 = src + (y1 * sw + x1) * c;
      for (size_t k = 0; k < c; ++k) {
        // Blends along x in the two rows, then along y between them. Shrinking the pair 10, 20 to
        // one pixel gives fx = 0.5, so x0 = 0, ax = 0.5 and the result is 15.
        const float top = static_cast<float>(p00[k]) * (1.0f - ax) + static_cast<float>(p10[k]) * ax;
        const float bottom = static_cast<float>(p01[k]) * (1.0f - ax) + static_cast<float>(p11[k]) * ax;
        out[k] = _toElement<T>(top * (1.0f - ay) + bottom * ay);
      }
    }
  }
}

// Bytes per texel of what the renderer asks GL to store for an uncompressed
// image (the float-format choice and the per-target fall-backs included).
uint64_t _storedTexelBytes(const qnTextureData& t) {
  const bool cube = t.m_type == QN_TEXTURE_TYPE_CUBE_MAP;
  switch (t.m_pixelFormat) {
    case QN_PIXEL_FORMAT_BYTE_RGB:
      return 3;
    case QN_PIXEL_FORMAT_BYTE_RGBA:
      return cube ? 3 : 4;  // cube maps drop the alpha
    case QN_PIXEL_FORMAT_DEPTH:
      return 4;
    default:
      break;
  }
  // Reached by the float formats and by formats without a case above. A float format from 1 to 5
  // fixes the size; other values fall through to the byte-sized storage below, 3 or 4 bytes.
  switch (t.m_floatFormat) {
    case 1:
      return 16;  // RGBA32F
    case 2:
      return 8;  // RGBA16F
    case 3:
      return 3;
    case 4:
      return 12;  // RGB32F
    case 5:
      return 6;  // RGB16F
    default:
      break;
  }
  const bool rgb2D =
      t.m_pixelFormat == QN_PIXEL_FORMAT_FLOAT_RGB &&
      (t.m_type == QN_TEXTURE_TYPE_2D || t.m_type < QN_TEXTURE_TYPE_1D || t.m_type > QN_TEXTURE_TYPE_CUBE_MAP);
  return rgb2D ? 3 : 4;
}

// Counts how often n can be halved before it reaches 1: 256 gives 8, 300 also gives 8, and both 0
// and 1 give 0.
unsigned int _log2Floor(unsigned int n) {
  unsigned int levels = 0;
  while (n > 1) {
    n >>= 1;
    ++levels;
  }
  return levels;
}
}  // namespace

// Gives the record new blocks for its current size, format and type: one for a 2D image, one for
// each face of a cube map. Old pixels in the replaced slots are freed, not copied, so pointers
// taken from them earlier become invalid.
QN_RETURN_CODE qnTextureData::allocData() {
  ArrayKind kind;
  if (m_width == 0 || m_height == 0 || !_arrayKindOf(m_pixelFormat, &kind)) return QN_RETURN_CODE_BAD_PARAMETER;
  size_t bytes = 0;
  if (!_arrayBytes(m_width, m_height, kind, &bytes)) return QN_RETURN_CODE_ERROR;

  const bool cube = m_type == QN_TEXTURE_TYPE_CUBE_MAP;
  // The range -1 to -1 runs the loops once for the 2D slot, using the face numbering of _slot().
  // Since -1 cannot index fresh, that single block is kept at index 0.
  const int first = cube ? 0 : -1, last = cube ? QN_CUBE_MAP_FACE_COUNT - 1 : -1;
  // Allocate everything before releasing anything, so that a failure leaves
  // the record as it was.
  void* fresh[QN_CUBE_MAP_FACE_COUNT] = {};
  for (int face = first; face <= last; ++face) {
    void* block = qnKma::heap_alloc(bytes, kUnitTag, __LINE__);
    if (!block) {
      for (void*& made : fresh) _release(&made, __LINE__);
      return QN_RETURN_CODE_ERROR;
    }
    fresh[face < 0 ? 0 : face] = block;
  }
  for (int face = first; face <= last; ++face) {
    void** slot = _slot(this, kind, face);
    _release(slot, __LINE__);
    *slot = fresh[face < 0 ? 0 : face];
  }
  setState(QN_TEX_DATA_STATE_HAS_PIXEL_DATA, QN_TRUE);
  return QN_RETURN_CODE_OK;
}

// Resamples each array the record holds, whatever its current format, and changes the record only
// after the last one has succeeded. A record without pixels simply takes the new size.
QN_RETURN_CODE qnTextureData::resize(unsigned int width, unsigned int height, QN_IMAGE_RESIZE_METHOD method) {
  if (width == 0 || height == 0) return QN_RETURN_CODE_BAD_PARAMETER;
  if (method != QN_IMAGE_RESIZE_METHOD_NEAREST && method != QN_IMAGE_RESIZE_METHOD_BILINEAR)
    return QN_RETURN_CODE_BAD_PARAMETER;
  if (getState(QN_TEX_DATA_STATE_COMPRESSED) == QN_TRUE || _isBlockCompressed(m_pixelFormat))
    return QN_RETURN_CODE_BAD_PARAMETER;
  if (width == m_width && height == m_height) return QN_RETURN_CODE_OK;

  bool hasPixels = false;
  for (int kind = 0; kind < kNumArrayKinds; ++kind)
    for (int face = -1; face < QN_CUBE_MAP_FACE_COUNT; ++face)
      hasPixels = hasPixels || *_slot(this, static_cast<ArrayKind>(kind), face) != nullptr;
  // Pixels of an empty image cannot be resampled.
  if (hasPixels && (m_width == 0 || m_height == 0)) return QN_RETURN_CODE_BAD_PARAMETER;

  // Every slot that holds pixels: 4 kinds x (the 2D array + 6 faces).
  constexpr int kSlots = kNumArrayKinds * (1 + QN_CUBE_MAP_FACE_COUNT);
  void** slots[kSlots] = {};
  void* resized[kSlots] = {};
  int used = 0;
  for (int kind = 0; kind < kNumArrayKinds; ++kind) {
    for (int face = -1; face < QN_CUBE_MAP_FACE_COUNT; ++face) {
      void** slot = _slot(this, static_cast<ArrayKind>(kind), face);
      if (*slot == nullptr) continue;
      size_t bytes = 0;
      void* block = nullptr;
      // A size that does not fit leaves block null, so overflow and a failed allocation share the
      // clean-up below. That frees just the new blocks; the record's slots and size are still
      // untouched.
      if (_arrayBytes(width, height, static_cast<ArrayKind>(kind), &bytes))
        block = qnKma::heap_alloc(bytes, kUnitTag, __LINE__);
      if (!block) {
        for (int i = 0; i < used; ++i) _release(&resized[i], __LINE__);
        return QN_RETURN_CODE_ERROR;
      }
      const int channels = kLayouts[kind].channels;
      if (kLayouts[kind].isFloat)
        _resample(static_cast<const float*>(*slot), m_width, m_height, channels, static_cast<float*>(block), width,
                  height, method);
      else
        _resample(static_cast<const unsigned char*>(*slot), m_width, m_height, channels,
                  static_cast<unsigned char*>(block), width, height, method);
      slots[used] = slot;
      resized[used] = block;
      ++used;
    }
  }
  // Nothing can fail from here on, so the old blocks may go. The size is updated last because the
  // resampling above reads m_width and m_height as the source size.
  for (int i = 0; i < used; ++i) {
    _release(slots[i], __LINE__);
    *slots[i] = resized[i];
  }
  m_width = width;
  m_height = height;
  return QN_RETURN_CODE_OK;
}

// Counts the levels below the base image: 256 x 64 gives 8, for 128 x 32 down to 1 x 1.
unsigned int qnTextureData::getMaxNumMipmaps() const { return _log2Floor(std::max(m_width, m_height)); }

// Bytes of one 4 x 4 block for the block-compressed formats, but bytes of one pixel for the
// uncompressed ones; depth gives 0.
int qnTextureData::getBlockSize() const { return qnUtils::GetTextureBlockSize(m_pixelFormat); }

// Empties the slots of all kinds, not just the one the current format selects, so arrays left from
// another format go too. The 2D compressed block stays until freeMemory(), and the size and format
// fields are kept.
void qnTextureData::freeData() {
  for (int kind = 0; kind < kNumArrayKinds; ++kind)
    for (int face = -1; face < QN_CUBE_MAP_FACE_COUNT; ++face)
      _release(_slot(this, static_cast<ArrayKind>(kind), face), __LINE__);
  for (int face = 0; face < QN_CUBE_MAP_FACE_COUNT; ++face) {
    _release(reinterpret_cast<void**>(&m_pCubeCompressedData[face]), __LINE__);
    m_cubeCompressedSizes[face] = 0;
  }
  setState(QN_TEX_DATA_STATE_HAS_PIXEL_DATA, QN_FALSE);
}

void qnTextureData::freeMemory() {
  freeData();
  _release(reinterpret_cast<void**>(&m_pCompressedData), __LINE__);
  m_compressedSize = 0;
}

// Sums the bytes of each mipmap level from the GPU size, not the CPU size, and answers 0 while the
// GPU width is 0. An 8 x 8 DXT1 image with 3 mipmaps gives 32 + 8 + 8 + 8 = 56 bytes.
unsigned int qnTextureData::getRendererMemorySizeOccupation() const {
  if (m_gpuWidth == 0) return 0;
  unsigned int w = m_gpuWidth;
  unsigned int h = (m_type == QN_TEXTURE_TYPE_1D || m_gpuHeight == 0) ? 1 : m_gpuHeight;
  // m_numMipmaps counts levels beyond the base, so the loop includes level 0. The cap stops the
  // sum at 1 x 1, where further levels would keep adding the same smallest size.
  const unsigned int lastLevel = std::min(m_numMipmaps, _log2Floor(std::max(w, h)));
  const bool compressed = _isBlockCompressed(m_pixelFormat);
  const uint64_t unit = compressed ? static_cast<uint64_t>(getBlockSize()) : _storedTexelBytes(*this);

  uint64_t total = 0;
  for (unsigned int level = 0; level <= lastLevel; ++level) {
    // Partial blocks take full storage, hence the rounding up: a width of 10 needs 3 blocks, and a
    // 1 x 1 level still needs one.
    const uint64_t units = compressed ? uint64_t((w + 3) / 4) * ((h + 3) / 4) : uint64_t(w) * h;
    total += units * unit;
    w = std::max(1u, w / 2);
    h = std::max(1u, h / 2);
  }
  if (m_type == QN_TEXTURE_TYPE_CUBE_MAP) total *= QN_CUBE_MAP_FACE_COUNT;
  // The sum is kept in 64 bits and pinned to UINT_MAX, so a huge texture does not wrap to a small
  // number.
  return total > UINT_MAX ? UINT_MAX : static_cast<unsigned int>(total);
}

}  // namespace Quarnel_nsp
