// Sending a texture record's image to its GL object: 1D, 2D, rectangle and
// cube-map images from the CPU-side arrays, S3TC / 3Dc compressed 2D and
// cube-map images, and sub-image updates.
//
// The uploads decide the size the GPU gets (power-of-two reduction, the
// adapter's limit, one engine-side resize when either changes it), the GL
// formats from the record's pixel and float formats, whether the driver
// compresses or builds the mipmaps, and they keep the record's state flags.
// Every upload works on the texture bound to its target on the active unit.
#include <algorithm>

#include "_textures.h"
#include "qnTraceMgr.h"
#include "qnUtils.h"

namespace {

// Not in current GL headers: ATI's two-channel 3Dc format.
constexpr GLenum kCompressedLuminanceAlpha3DC = 0x8837;

qnTraceMgr* _trace() { return qnTraceMgr::getInstance(); }

// What one glTexImage / glTexSubImage call gets.
struct UploadFormat {
  const void* pixels;
  GLenum format;
  GLenum type;
  GLint internalFormat;
};

bool _isTrueFloatFormat(int floatFormat) {
  return floatFormat == 1 || floatFormat == 2 || floatFormat == 4 || floatFormat == 5;
}

// The internal format the record's float-format field asks for, or the
// table's own choice when the field names none.
GLint _floatInternalFormat(int floatFormat, GLint otherwise) {
  switch (floatFormat) {
    case 1:
      return GL_RGBA32F_ARB;
    case 2:
      return GL_RGBA16F_ARB;
    case 3:
      return 3;
    case 4:
      return GL_RGB32F_ARB;
    case 5:
      return GL_RGB16F_ARB;
    default:
      return otherwise;
  }
}

// Rows of tightly packed pixels start on the largest boundary the width allows.
void _setRowAlignment(unsigned int gpuWidth) {
  const GLint alignment = gpuWidth % 4 == 0 ? 4 : (gpuWidth % 2 == 1 ? 1 : 2);
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
}

void _setByteAlignment() {
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
}

bool _hasPixels(const qnTextureData* t) { return t->getState(QN_TEX_DATA_STATE_HAS_PIXEL_DATA) == QN_TRUE; }

// The common refusal of the full uploads: no record, already uploaded, no GL
// object yet, the wrong target, or compressed-ness not what the upload takes.
bool _mayUpload(const qnTextureData* t, GLenum target, bool compressedUpload) {
  if (!t) return false;
  if ((t->getState(QN_TEX_DATA_STATE_COMPRESSED) == QN_TRUE) != compressedUpload) return false;
  if (t->getState(QN_TEX_DATA_STATE_UPLOADED) == QN_TRUE) return false;
  if (t->m_glName == 0) return false;
  return _textureTarget(t->m_type) == target;
}

void _finishUpload(qnTextureData* t) {
  if (t->getState(QN_TEX_DATA_STATE_FREE_DATA_AFTER_UPLOAD) == QN_TRUE) t->freeData();
  t->setState(QN_TEX_DATA_STATE_UPLOADED, QN_TRUE);
}

// Asks the driver to store an S3TC format from now on: the record becomes a
// compressed texture of that format.
void _compressOnUpload(qnTextureData* t, QN_PIXEL_FORMAT storedFormat) {
  glHint(GL_TEXTURE_COMPRESSION_HINT_ARB, GL_NICEST);
  t->m_pixelFormat = storedFormat;
  t->setState(QN_TEX_DATA_STATE_COMPRESSED, QN_TRUE);
}

// 2D table, with the compress switch applied (it may rewrite the record's
// pixel format, so the pixel pointer is taken first).
UploadFormat _format2D(qnTextureData* t) {
  const bool compress = t->getState(QN_TEX_DATA_STATE_COMPRESS_ON_UPLOAD) == QN_TRUE;
  const int ff = t->m_floatFormat;
  UploadFormat f;
  switch (t->m_pixelFormat) {
    case QN_PIXEL_FORMAT_BYTE_RGB:
      f = {t->m_pDataRGB, GL_RGB, GL_UNSIGNED_BYTE, 3};
      if (compress) {
        f.internalFormat = GL_COMPRESSED_RGBA_S3TC_DXT1_EXT;
        _compressOnUpload(t, QN_PIXEL_FORMAT_DXT1);
      }
      break;
    case QN_PIXEL_FORMAT_BYTE_RGBA:
      f = {t->m_pDataRGBA, GL_RGBA, GL_UNSIGNED_BYTE, 4};
      if (compress) {
        f.internalFormat = GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
        _compressOnUpload(t, QN_PIXEL_FORMAT_DXT5);
      }
      break;
    case QN_PIXEL_FORMAT_FLOAT_RGB:
      f = {t->m_pDataFloatRGB, GL_RGB, GL_FLOAT, _floatInternalFormat(ff, 3)};
      if (compress && !_isTrueFloatFormat(ff)) {
        f.internalFormat = GL_COMPRESSED_RGB_S3TC_DXT1_EXT;
        _compressOnUpload(t, QN_PIXEL_FORMAT_DXT1);
      }
      break;
    case QN_PIXEL_FORMAT_DEPTH:
      // Depth textures only ever get storage.
      f = {nullptr, GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE, GL_DEPTH_COMPONENT};
      break;
    default:
      f = {t->m_pDataFloatRGBA, GL_RGBA, GL_FLOAT, _floatInternalFormat(ff, 4)};
      if (compress && ff == 3) {
        f.internalFormat = GL_COMPRESSED_RGB_S3TC_DXT1_EXT;
        _compressOnUpload(t, QN_PIXEL_FORMAT_DXT1);
      } else if (compress && !_isTrueFloatFormat(ff)) {
        f.internalFormat = GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
        _compressOnUpload(t, QN_PIXEL_FORMAT_DXT5);
      }
      break;
  }
  return f;
}

// 1D and rectangle table: no compression, no depth.
UploadFormat _format1DRect(const qnTextureData* t) {
  switch (t->m_pixelFormat) {
    case QN_PIXEL_FORMAT_BYTE_RGB:
      return {t->m_pDataRGB, GL_RGB, GL_UNSIGNED_BYTE, 3};
    case QN_PIXEL_FORMAT_BYTE_RGBA:
      return {t->m_pDataRGBA, GL_RGBA, GL_UNSIGNED_BYTE, 4};
    case QN_PIXEL_FORMAT_FLOAT_RGB:
      return {t->m_pDataFloatRGB, GL_RGB, GL_FLOAT, _floatInternalFormat(t->m_floatFormat, 4)};
    default:
      return {t->m_pDataFloatRGBA, GL_RGBA, GL_FLOAT, _floatInternalFormat(t->m_floatFormat, 4)};
  }
}

// Update table (sub-images): 2D arrays, or the given face's arrays.
UploadFormat _formatUpdate(const qnTextureData* t, int face) {
  const bool cube = face >= 0 && face < QN_CUBE_MAP_FACE_COUNT;
  switch (t->m_pixelFormat) {
    case QN_PIXEL_FORMAT_BYTE_RGB:
      return {cube ? t->m_pCubeDataRGB[face] : t->m_pDataRGB, GL_RGB, GL_UNSIGNED_BYTE, 0};
    case QN_PIXEL_FORMAT_BYTE_RGBA:
      return {cube ? t->m_pCubeDataRGBA[face] : t->m_pDataRGBA, GL_RGBA, GL_UNSIGNED_BYTE, 0};
    case QN_PIXEL_FORMAT_FLOAT_RGBA:
      return {cube ? t->m_pCubeDataFloatRGBA[face] : t->m_pDataFloatRGBA, GL_RGBA, GL_FLOAT, 0};
    case QN_PIXEL_FORMAT_FLOAT_RGB:
      return {cube ? t->m_pCubeDataFloatRGB[face] : t->m_pDataFloatRGB, GL_RGB, GL_FLOAT, 0};
    default:
      return {nullptr, GL_RGB, GL_UNSIGNED_BYTE, 0};
  }
}

bool _isUpdateFormat(QN_PIXEL_FORMAT format) {
  return format == QN_PIXEL_FORMAT_BYTE_RGB || format == QN_PIXEL_FORMAT_BYTE_RGBA ||
         format == QN_PIXEL_FORMAT_FLOAT_RGBA || format == QN_PIXEL_FORMAT_FLOAT_RGB;
}

// Cube table: which face arrays, GL format and internal format; decided once
// from the pixel format on entry.
enum FaceArrays { kFaceRGB, kFaceRGBA, kFaceFloatRGBA, kFaceFloatRGB, kFaceNone };
struct CubeFormat {
  FaceArrays arrays;
  GLenum format;
  GLenum type;
  GLint internalFormat;
  bool compressible;
};

CubeFormat _formatCube(const qnTextureData* t) {
  switch (t->m_pixelFormat) {
    case QN_PIXEL_FORMAT_BYTE_RGB:
      return {kFaceRGB, GL_RGB, GL_UNSIGNED_BYTE, 3, true};
    case QN_PIXEL_FORMAT_BYTE_RGBA:
      return {kFaceRGBA, GL_RGBA, GL_UNSIGNED_BYTE, 3, true};  // alpha is not kept
    case QN_PIXEL_FORMAT_FLOAT_RGBA:
      return {kFaceFloatRGBA, GL_RGBA, GL_FLOAT, _floatInternalFormat(t->m_floatFormat, 4), false};
    case QN_PIXEL_FORMAT_FLOAT_RGB:
      return {kFaceFloatRGB, GL_RGB, GL_FLOAT, _floatInternalFormat(t->m_floatFormat, 4), false};
    default:
      return {kFaceNone, GL_RGB, GL_UNSIGNED_BYTE, 3, false};
  }
}

const void* _facePixels(const qnTextureData* t, FaceArrays arrays, int face) {
  switch (arrays) {
    case kFaceRGB:
      return t->m_pCubeDataRGB[face];
    case kFaceRGBA:
      return t->m_pCubeDataRGBA[face];
    case kFaceFloatRGBA:
      return t->m_pCubeDataFloatRGBA[face];
    case kFaceFloatRGB:
      return t->m_pCubeDataFloatRGB[face];
    default:
      return nullptr;
  }
}

GLint _compressedInternalFormat(QN_PIXEL_FORMAT format) {
  switch (format) {
    case QN_PIXEL_FORMAT_DXT1:
      return GL_COMPRESSED_RGB_S3TC_DXT1_EXT;
    case QN_PIXEL_FORMAT_DXT3:
      return GL_COMPRESSED_RGBA_S3TC_DXT3_EXT;
    case QN_PIXEL_FORMAT_DXT5:
      return GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
    case QN_PIXEL_FORMAT_ATI_3DC:
      return kCompressedLuminanceAlpha3DC;
    default:
      return 0;  // GL refuses it; errors are not queried here
  }
}

void _setMipmapParameters(GLenum target, bool generate) {
  glTexParameteri(target, GL_GENERATE_MIPMAP, generate ? 1 : 0);
  glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
  glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, generate ? 1000 : 0);
}

// Scales the CPU-side image to the GPU size; the upload then reads the
// resized arrays. A failure is reported and the texture stays not uploaded.
// Cuts a GPU size that the adapter cannot hold down to its limit, with one
// warning per axis; true when the image must be resized.
bool _clampToMaxSize(qnTextureData* t, int maxSize, const char* method, const char* what) {
  bool clamped = false;
  unsigned int* const sizes[2] = {&t->m_gpuWidth, &t->m_gpuHeight};
  const char* const axes[2] = {"width", "height"};
  for (int axis = 0; axis < 2; ++axis) {
    if (static_cast<long long>(*sizes[axis]) <= maxSize) continue;
    _trace()->logTrace(QN_TRACE_LEVEL_WARNING,
                       "qnRendererOpenGL::%s(): %s %s (%d) is too big for your OpenGL adapter - Max texture size: %d "
                       "- Quarnel resizes the texture",
                       method, what, axes[axis], static_cast<int>(*sizes[axis]), maxSize);
    *sizes[axis] = static_cast<unsigned int>(maxSize);
    clamped = true;
  }
  return clamped;
}

bool _resizeForGpu(qnTextureData* t, const char* method) {
  if (t->resize(t->m_gpuWidth, t->m_gpuHeight, QN_IMAGE_RESIZE_METHOD_BILINEAR) == QN_RETURN_CODE_OK) return true;
  _trace()->logTrace(QN_TRACE_LEVEL_WARNING,
                     "qnRendererOpenGL::%s(): [%s] the image could not be resized to %ux%u - texture not uploaded.",
                     method, t->m_name, t->m_gpuWidth, t->m_gpuHeight);
  return false;
}

}  // namespace

// --- full uploads ---------------------------------------------------------------

void qnRendererOpenGL::loadTexture2D(qnTextureData* texture) {
  if (!_mayUpload(texture, GL_TEXTURE_2D, false)) return;

  bool resize = false;
  if (m_hardwareCaps.getGPUVendor() == QN_GPU_VENDOR_NVIDIA) {
    texture->m_gpuWidth = texture->m_width;
    texture->m_gpuHeight = texture->m_height;
  } else {
    // Each axis goes down to a power of two whatever the driver says about NPOT textures.
    unsigned int* gpuSizes[2] = {&texture->m_gpuWidth, &texture->m_gpuHeight};
    const unsigned int sizes[2] = {texture->m_width, texture->m_height};
    for (int axis = 0; axis < 2; ++axis) {
      const int size = static_cast<int>(sizes[axis]);
      if (qnUtils::IsPowerOf2(size) == 1) {
        *gpuSizes[axis] = sizes[axis];
      } else {
        *gpuSizes[axis] = static_cast<unsigned int>(qnUtils::GetNearestSmallerPowerOf2(size));
        resize = true;
      }
    }
  }

  resize |= _clampToMaxSize(texture, m_hardwareCaps.getMaxTextureSize(), "loadTexture2D", "POTD texture");
  if (resize && !_resizeForGpu(texture, "loadTexture2D")) return;

  const UploadFormat f = _format2D(texture);
  const void* pixels = nullptr;
  if (_hasPixels(texture)) {
    pixels = f.pixels;
    _setByteAlignment();
  }

  if (texture->getState(QN_TEX_DATA_STATE_GENERATE_MIPMAPS) == QN_TRUE) {
    _setMipmapParameters(GL_TEXTURE_2D, true);
    texture->m_numMipmaps = texture->getMaxNumMipmaps();
  } else {
    _setMipmapParameters(GL_TEXTURE_2D, false);
    texture->m_numMipmaps = 0;
  }

  _setRowAlignment(texture->m_gpuWidth);
  glTexImage2D(GL_TEXTURE_2D, 0, f.internalFormat, static_cast<GLsizei>(texture->m_gpuWidth),
               static_cast<GLsizei>(texture->m_gpuHeight), 0, f.format, f.type, pixels);
  _finishUpload(texture);
}

void qnRendererOpenGL::loadTextureRect2D(qnTextureData* texture) {
  if (!_mayUpload(texture, GL_TEXTURE_RECTANGLE_ARB, false)) return;
  // The size limit below exists only where rectangle textures do.
  if (m_hardwareCaps.getGPUCap(QN_GPU_CAP_TEXTURE_RECTANGLE) != QN_TRUE) {
    _trace()->logTrace(QN_TRACE_LEVEL_WARNING,
                       "qnRendererOpenGL::loadTextureRect2D(): [%s] rectangle textures are not supported by your "
                       "OpenGL adapter - texture not uploaded.",
                       texture->m_name);
    return;
  }

  texture->m_gpuWidth = texture->m_width;
  texture->m_gpuHeight = texture->m_height;
  bool resize = false;
  resize |= _clampToMaxSize(texture, m_hardwareCaps.getMaxRectangleTextureSize(), "loadTextureRect2D", "texture");
  if (resize && !_resizeForGpu(texture, "loadTextureRect2D")) return;

  const UploadFormat f = _format1DRect(texture);
  const void* pixels = nullptr;
  if (_hasPixels(texture)) {
    pixels = f.pixels;
    _setByteAlignment();
  }
  glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_BASE_LEVEL, 0);
  glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MAX_LEVEL, 0);
  glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_GENERATE_MIPMAP, 0);
  _setRowAlignment(texture->m_gpuWidth);
  glTexImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, f.internalFormat, static_cast<GLsizei>(texture->m_gpuWidth),
               static_cast<GLsizei>(texture->m_gpuHeight), 0, f.format, f.type, pixels);
  _finishUpload(texture);
}

// The 1D upload never marks the texture uploaded, so it can be repeated.
void qnRendererOpenGL::loadTexture1D(qnTextureData* texture) {
  if (!_mayUpload(texture, GL_TEXTURE_1D, false)) return;
  texture->m_gpuWidth = texture->m_width;
  texture->m_gpuHeight = texture->m_height;

  const UploadFormat f = _format1DRect(texture);
  const void* pixels = nullptr;
  if (_hasPixels(texture)) {
    pixels = f.pixels;
    _setByteAlignment();
  }

  if (texture->m_numMipmaps > 0) {
    glTexParameteri(GL_TEXTURE_1D, GL_GENERATE_MIPMAP, 1);
    texture->m_numMipmaps = std::min(texture->m_numMipmaps, texture->getMaxNumMipmaps());
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(texture->m_numMipmaps) - 1);
  } else {
    _setMipmapParameters(GL_TEXTURE_1D, false);
  }

  _setRowAlignment(texture->m_gpuWidth);
  glTexImage1D(GL_TEXTURE_1D, 0, f.internalFormat, static_cast<GLsizei>(texture->m_gpuWidth), 0, f.format, f.type,
               pixels);
  if (texture->getState(QN_TEX_DATA_STATE_FREE_DATA_AFTER_UPLOAD) == QN_TRUE) texture->freeData();
  // Nothing is compressed here; the record only learns that it asked.
  if (texture->getState(QN_TEX_DATA_STATE_COMPRESS_ON_UPLOAD) == QN_TRUE)
    texture->setState(QN_TEX_DATA_STATE_COMPRESSED, QN_TRUE);
}

void qnRendererOpenGL::loadTextureCubeMap(qnTextureData* texture) {
  if (!_mayUpload(texture, GL_TEXTURE_CUBE_MAP, false)) return;

  // Oversized cube maps shrink silently; there is no power-of-two step.
  texture->m_gpuWidth = texture->m_width;
  texture->m_gpuHeight = texture->m_height;
  const unsigned int maxSize = static_cast<unsigned int>(std::max(0, m_hardwareCaps.getMaxTextureSize()));
  bool resize = false;
  if (texture->m_gpuWidth > maxSize) {
    texture->m_gpuWidth = maxSize;
    resize = true;
  }
  if (texture->m_gpuHeight > maxSize) {
    texture->m_gpuHeight = maxSize;
    resize = true;
  }
  if (resize && !_resizeForGpu(texture, "loadTextureCubeMap")) return;

  const CubeFormat f = _formatCube(texture);
  GLint internalFormat = f.internalFormat;
  if (f.compressible && texture->getState(QN_TEX_DATA_STATE_COMPRESS_ON_UPLOAD) == QN_TRUE) {
    internalFormat = GL_COMPRESSED_RGBA_S3TC_DXT1_EXT;
    _compressOnUpload(texture, QN_PIXEL_FORMAT_DXT1);
  }

  const bool hasPixels = _hasPixels(texture);
  for (int face = 0; face < QN_CUBE_MAP_FACE_COUNT; ++face) {
    const void* pixels = nullptr;
    if (hasPixels) {
      pixels = _facePixels(texture, f.arrays, face);
      _setByteAlignment();
    }
    glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, internalFormat, static_cast<GLsizei>(texture->m_gpuWidth),
                 static_cast<GLsizei>(texture->m_gpuHeight), 0, f.format, f.type, pixels);
    texture->setState(static_cast<QN_TEX_DATA_STATE>(QN_TEX_DATA_STATE_FACE_0_UPLOADED + face), QN_TRUE);
  }
  texture->m_numMipmaps = 0;
  _finishUpload(texture);
}

// --- compressed uploads -------------------------------------------------------

void qnRendererOpenGL::loadCompressedTexture2D(qnTextureData* texture) {
  if (!_mayUpload(texture, GL_TEXTURE_2D, true) || !texture->m_pCompressedData) return;
  if (!_canCall(this, QN_GPU_CAP_TEXTURE_COMPRESSION, m_gl.glCompressedTexImage2D)) {
    _trace()->logTrace(QN_TRACE_LEVEL_WARNING,
                       "qnRendererOpenGL::loadCompressedTexture2D(): [%s] compressed textures are not supported by "
                       "your OpenGL adapter.",
                       texture->m_name);
    return;
  }
  const long long maxSize = m_hardwareCaps.getMaxTextureSize();
  if (texture->m_width > maxSize || texture->m_height > maxSize) {
    _trace()->logTrace(QN_TRACE_LEVEL_WARNING,
                       "qnRendererOpenGL::loadCompressedTexture2D(): [%s] compressed texture loading failed. Texture "
                       "dimensions are too big for your OpenGL adapter.",
                       texture->m_name);
    return;
  }

  const GLint internalFormat = _compressedInternalFormat(texture->m_pixelFormat);
  const long long block = texture->getBlockSize();
  texture->m_gpuWidth = texture->m_width;
  texture->m_gpuHeight = texture->m_height;

  if (texture->getState(QN_TEX_DATA_STATE_HAS_MIPMAPS) == QN_TRUE) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 1000);
    // The chain is read level after level from one block of data whose size
    // the record gives; whatever the mipmap count says, no level is read past it.
    const long long available = texture->m_compressedSize;
    unsigned int w = texture->m_width, h = texture->m_height;
    long long position = 0;
    int lastSent = -1;
    for (int level = 0;; ++level) {
      const long long bytes = ((w + 3) / 4) * static_cast<long long>((h + 3) / 4) * block;
      if (position + bytes > available) {
        _trace()->logTrace(QN_TRACE_LEVEL_WARNING,
                           "qnRendererOpenGL::loadCompressedTexture2D(): [%s] mipmap level %d (%lld bytes) lies "
                           "beyond the compressed data (%lld bytes) - the chain stops there.",
                           texture->m_name, level, bytes, available);
        break;
      }
      m_gl.glCompressedTexImage2D(GL_TEXTURE_2D, level, internalFormat, static_cast<GLsizei>(w),
                                  static_cast<GLsizei>(h), 0, static_cast<GLsizei>(bytes),
                                  texture->m_pCompressedData + position);
      position += bytes;
      lastSent = level;
      w /= 2;
      h /= 2;
      if (w == 0 && h == 0) break;  // the 1x1 level has been sent
      if (static_cast<unsigned int>(level) == texture->m_numMipmaps) break;
      w = std::max(1u, w);
      h = std::max(1u, h);
    }
    if (lastSent < 0) return;  // not even level 0 fits: nothing was uploaded
    // A chain that stops above 1x1 must also end the sampled levels there,
    // or the texture would be incomplete.
    if (w != 0 || h != 0) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, lastSent);
  } else {
    const bool generate = texture->getState(QN_TEX_DATA_STATE_GENERATE_MIPMAPS) == QN_TRUE;
    _setMipmapParameters(GL_TEXTURE_2D, generate);
    m_gl.glCompressedTexImage2D(GL_TEXTURE_2D, 0, internalFormat, static_cast<GLsizei>(texture->m_gpuWidth),
                                static_cast<GLsizei>(texture->m_gpuHeight), 0, texture->m_compressedSize,
                                texture->m_pCompressedData);
  }

  if (texture->getState(QN_TEX_DATA_STATE_FREE_DATA_AFTER_UPLOAD) == QN_TRUE) texture->freeMemory();
  texture->setState(QN_TEX_DATA_STATE_UPLOADED, QN_TRUE);
}

// Only DXT1 cube maps are taken; there is no size check.
void qnRendererOpenGL::loadCompressedTextureCubeMap(qnTextureData* texture) {
  if (!_mayUpload(texture, GL_TEXTURE_CUBE_MAP, true)) return;
  if (texture->m_pixelFormat != QN_PIXEL_FORMAT_DXT1) return;
  if (!_canCall(this, QN_GPU_CAP_TEXTURE_COMPRESSION, m_gl.glCompressedTexImage2D)) {
    _trace()->logTrace(QN_TRACE_LEVEL_WARNING,
                       "qnRendererOpenGL::loadCompressedTextureCubeMap(): [%s] compressed textures are not supported "
                       "by your OpenGL adapter.",
                       texture->m_name);
    return;
  }
  texture->m_gpuWidth = texture->m_width;
  texture->m_gpuHeight = texture->m_height;
  for (int face = 0; face < QN_CUBE_MAP_FACE_COUNT; ++face) {
    m_gl.glCompressedTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_COMPRESSED_RGB_S3TC_DXT1_EXT,
                                static_cast<GLsizei>(texture->m_width), static_cast<GLsizei>(texture->m_height), 0,
                                texture->m_cubeCompressedSizes[face], texture->m_pCubeCompressedData[face]);
    texture->setState(static_cast<QN_TEX_DATA_STATE>(QN_TEX_DATA_STATE_FACE_0_UPLOADED + face), QN_TRUE);
  }
  texture->m_numMipmaps = 0;
  _finishUpload(texture);
}

// --- sub-image updates ----------------------------------------------------------
// The sub-image offsets are the record's x (columns) and y (rows) fields, in
// that order for every update. An update without pixels to send sends
// nothing: GL would read its image from address 0.

void qnRendererOpenGL::updateTexture1D(qnTextureData* texture) {
  if (!texture) return;
  const UploadFormat f = _formatUpdate(texture, -1);
  if (_isUpdateFormat(texture->m_pixelFormat)) _setByteAlignment();
  if (texture->m_numMipmaps > 0) {
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(texture->m_numMipmaps));
    glTexParameteri(GL_TEXTURE_1D, GL_GENERATE_MIPMAP, 1);
  } else {
    _setMipmapParameters(GL_TEXTURE_1D, false);
  }
  if (f.pixels)
    glTexSubImage1D(GL_TEXTURE_1D, 0, 0, static_cast<GLsizei>(texture->m_width), f.format, f.type, f.pixels);
}

void qnRendererOpenGL::updateTexture2D(qnTextureData* texture) {
  if (!texture || texture->getState(QN_TEX_DATA_STATE_COMPRESSED) == QN_TRUE) return;
  const UploadFormat f = _formatUpdate(texture, -1);
  if (_isUpdateFormat(texture->m_pixelFormat)) {
    if (!f.pixels) return;
    _setByteAlignment();
  }
  _setMipmapParameters(GL_TEXTURE_2D, texture->getState(QN_TEX_DATA_STATE_GENERATE_MIPMAPS) == QN_TRUE);
  if (f.pixels)
    glTexSubImage2D(GL_TEXTURE_2D, 0, texture->m_subImageOffsetX, texture->m_subImageOffsetY,
                    static_cast<GLsizei>(texture->m_width), static_cast<GLsizei>(texture->m_height), f.format, f.type,
                    f.pixels);
}

void qnRendererOpenGL::updateTextureCubeMapFace(qnTextureData* texture) {
  if (!texture || texture->getState(QN_TEX_DATA_STATE_COMPRESSED) == QN_TRUE) return;
  const int face = texture->m_currentCubeFace;
  if (face < 0 || face >= QN_CUBE_MAP_FACE_COUNT) return;
  const UploadFormat f = _formatUpdate(texture, face);
  if (f.pixels)
    glTexSubImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, texture->m_subImageOffsetX, texture->m_subImageOffsetY,
                    static_cast<GLsizei>(texture->m_width), static_cast<GLsizei>(texture->m_height), f.format, f.type,
                    f.pixels);
}

// Float images of a rectangle texture bound by the caller (render-target
// read-back and GPU computation paths).
void qnRendererOpenGL::updateTextureRectFloatRGBA(int width, int height, const float* rgba) {
  if (!rgba || m_hardwareCaps.getGPUCap(QN_GPU_CAP_TEXTURE_RECTANGLE) != QN_TRUE) return;
  glTexSubImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, 0, 0, width, height, GL_RGBA, GL_FLOAT, rgba);
}

void qnRendererOpenGL::updateTextureRectFloatRGB(int width, int height, const float* rgb) {
  if (!rgb || m_hardwareCaps.getGPUCap(QN_GPU_CAP_TEXTURE_RECTANGLE) != QN_TRUE) return;
  glTexSubImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, 0, 0, width, height, GL_RGB, GL_FLOAT, rgb);
}
