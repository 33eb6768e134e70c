// Engine textures: decoding through the image-loader plug-in, pixel-format
// changes of the CPU-side image, and uploads through the renderer.
#include "qnTexture.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Quarnel.h"
#include "qnError.h"
#include "qnImageLoader.h"
#include "qnKma.h"
#include "qnRenderer.h"
#include "qnTraceMgr.h"

namespace Quarnel_nsp {
namespace {

const char* const kUnitTag = "qnTexture";

qnTraceMgr* _trace() { return qnTraceMgr::getInstance(); }

}  // namespace

// ---------------------------------------------------------------------------
// qnTexture

qnTexture::qnTexture(const char* name) : m_name(name ? name : "") {
  std::strncpy(m_data.m_name, m_name.c_str(), sizeof(m_data.m_name) - 1);
  m_data.m_type = QN_TEXTURE_TYPE_2D;
  m_data.m_wrapModes[0] = QN_TEX_WRAP_MODE_REPEAT;
  m_data.m_wrapModes[1] = QN_TEX_WRAP_MODE_REPEAT;
}

qnTexture::~qnTexture() { release(); }

// Replaces the CPU-side image and leaves the GPU alone; upload() has to follow. The file is
// decoded into a temporary descriptor first, so a missing or unreadable file leaves the old image
// as it was. Once the old image has been freed, a failure leaves the texture without pixels and
// with size 0.
QN_RETURN_CODE qnTexture::loadImage(const char* path) {
  qnImageLoader* loader = Quarnel::getInstance()->getImageLoader();
  if (!loader) {
    _trace()->logTrace(QN_TRACE_LEVEL_WARNING, "qnTexture::loadImage(): [%s] no image loader - image not loaded.",
                       m_name.c_str());
    return QN_RETURN_CODE_ERROR;
  }
  if (!path || !path[0]) {
    _trace()->logTrace(QN_TRACE_LEVEL_WARNING, "qnTexture::loadImage(): [%s] no file name given.", m_name.c_str());
    return QN_RETURN_CODE_BAD_PARAMETER;
  }
  const std::string file = Quarnel::getInstance()->resolvePath(path);
  qnImageMemoryDescriptor image;
  const QN_RETURN_CODE loaded = loader->load(&image, file.c_str());
  // Success alone is not enough: an image without pixels or with a side of zero or less is refused
  // too, before the sizes are cast to unsigned. The descriptor is freed here as well, since a
  // failed load may have left data in it.
  if (loaded != QN_RETURN_CODE_OK || !image.m_pData || image.m_width <= 0 || image.m_height <= 0) {
    image.freeData();
    _trace()->logTrace(QN_TRACE_LEVEL_WARNING, "qnTexture::loadImage(): [%s] could not load image file [%s].",
                       m_name.c_str(), file.c_str());
    return QN_RETURN_CODE_ERROR;
  }
  m_data.freeData();
  // Format and size have to be in place before allocData(), which gets no arguments and works from
  // these fields.
  m_data.m_pixelFormat = image.m_pixelFormat;
  m_data.m_width = static_cast<unsigned int>(image.m_width);
  m_data.m_height = static_cast<unsigned int>(image.m_height);
  QN_RETURN_CODE result = m_data.allocData();
  if (result == QN_RETURN_CODE_OK) {
    // The cast comes first so that the whole product is computed in size_t and not in int. Rows
    // are taken as tightly packed: 256 by 256 RGBA pixels make 262144 bytes.
    const size_t bytes = static_cast<size_t>(image.m_width) * image.m_height *
                         (image.m_pixelFormat == QN_PIXEL_FORMAT_BYTE_RGBA ? 4 : 3);
    if (image.m_pixelFormat == QN_PIXEL_FORMAT_BYTE_RGB)
      std::memcpy(m_data.m_pDataRGB, image.m_pData, bytes);
    else if (image.m_pixelFormat == QN_PIXEL_FORMAT_BYTE_RGBA)
      std::memcpy(m_data.m_pDataRGBA, image.m_pData, bytes);
    else
      result = QN_RETURN_CODE_BAD_PARAMETER;  // the loader only hands out byte images
  }
  image.freeData();
  if (result != QN_RETURN_CODE_OK) {
    m_data.freeData();
    m_data.m_width = m_data.m_height = 0;
    _trace()->logTrace(QN_TRACE_LEVEL_WARNING, "qnTexture::loadImage(): [%s] no memory for the image of [%s].",
                       m_name.c_str(), file.c_str());
    return result;
  }
  // Whatever the GPU holds no longer matches the new pixels, so the texture counts as not uploaded
  // until upload() succeeds again.
  m_data.setState(QN_TEX_DATA_STATE_UPLOADED, QN_FALSE);
  return QN_RETURN_CODE_OK;
}

// Converts between byte RGB and byte RGBA in either direction and refuses other formats. Going to
// RGB drops the alpha values for good; converting back fills in 255. Just the CPU image changes,
// so a copy already on the GPU keeps its old format until the next upload().
QN_RETURN_CODE qnTexture::changePixelFormat(QN_PIXEL_FORMAT format) {
  const QN_PIXEL_FORMAT from = m_data.m_pixelFormat;
  const bool byteFormats = (format == QN_PIXEL_FORMAT_BYTE_RGB || format == QN_PIXEL_FORMAT_BYTE_RGBA) &&
                           (from == QN_PIXEL_FORMAT_BYTE_RGB || from == QN_PIXEL_FORMAT_BYTE_RGBA);
  if (!byteFormats) {
    _trace()->logTrace(QN_TRACE_LEVEL_WARNING,
                       "qnTexture::changePixelFormat(): [%s] cannot change pixel format %d into %d.", m_name.c_str(),
                       static_cast<int>(from), static_cast<int>(format));
    return QN_RETURN_CODE_BAD_PARAMETER;
  }
  if (format == from) return QN_RETURN_CODE_OK;
  unsigned char* source = from == QN_PIXEL_FORMAT_BYTE_RGB ? m_data.m_pDataRGB : m_data.m_pDataRGBA;
  // With no pixels there is nothing to convert, and changing the recorded format is enough.
  if (!source) {
    m_data.m_pixelFormat = format;
    return QN_RETURN_CODE_OK;
  }
  // allocData replaces only the array of the new format, so the source
  // array survives it and is given back here after the copy.
  m_data.m_pixelFormat = format;
  if (m_data.allocData() != QN_RETURN_CODE_OK) {
    // The source array is still there in the old format, so the format must be put back to match
    // it; otherwise later code would look for pixels in the wrong array.
    m_data.m_pixelFormat = from;
    _trace()->logTrace(QN_TRACE_LEVEL_WARNING, "qnTexture::changePixelFormat(): [%s] out of memory.", m_name.c_str());
    return QN_RETURN_CODE_ERROR;
  }
  const size_t pixels = static_cast<size_t>(m_data.m_width) * m_data.m_height;
  if (format == QN_PIXEL_FORMAT_BYTE_RGBA) {
    unsigned char* dst = m_data.m_pDataRGBA;
    // The two indices move at different strides: pixel 2 reads source bytes 6 to 8 and writes
    // bytes 8 to 10, and byte 11 becomes 255, fully opaque.
    for (size_t i = 0; i < pixels; ++i) {
      dst[4 * i + 0] = source[3 * i + 0];
      dst[4 * i + 1] = source[3 * i + 1];
      dst[4 * i + 2] = source[3 * i + 2];
      dst[4 * i + 3] = 255;
    }
    // The member still points at the same array as source, which is freed below; clearing it keeps
    // m_data from holding a dangling pointer and freeing it a second time.
    m_data.m_pDataRGB = nullptr;
  } else {
    unsigned char* dst = m_data.m_pDataRGB;
    for (size_t i = 0; i < pixels; ++i) {
      dst[3 * i + 0] = source[4 * i + 0];
      dst[3 * i + 1] = source[4 * i + 1];
      dst[3 * i + 2] = source[4 * i + 2];
    }
    m_data.m_pDataRGBA = nullptr;
  }
  qnKma::_set_next_free(kUnitTag, __LINE__);
  qnKma::heap_free(source);
  return QN_RETURN_CODE_OK;
}

// Like the anisotropy and wrap setters, this just records the value. It reaches the renderer with
// the next upload().
void qnTexture::setFilteringMode(QN_TFM mode) { m_data.m_filteringMode = mode; }

// 1 means no anisotropic filtering and is the lowest value kept: 0.5 becomes 1, and so does NaN,
// because its comparison fails.
void qnTexture::setAnisotropy(float anisotropy) { m_data.m_anisotropy = anisotropy >= 1.0f ? anisotropy : 1.0f; }

void qnTexture::setWrapMode(QN_TEX_WRAP_MODE s, QN_TEX_WRAP_MODE t) {
  m_data.m_wrapModes[0] = s;
  m_data.m_wrapModes[1] = t;
}

// Sends the CPU image and the sampling settings to the renderer and needs a current window. A
// non-zero freePixels asks for the CPU pixels to be given up afterwards; once they are gone, a
// further upload() is refused until loadImage() supplies new ones.
QN_RETURN_CODE qnTexture::upload(int freePixels) {
  Quarnel* engine = Quarnel::getInstance();
  if (!engine->canRender()) {
    _trace()->logTrace(QN_TRACE_LEVEL_WARNING,
                       "qnTexture::upload(): [%s] no renderer or no current render window - texture not uploaded.",
                       m_name.c_str());
    return QN_RETURN_CODE_ERROR;
  }
  if (m_data.getState(QN_TEX_DATA_STATE_HAS_PIXEL_DATA) != QN_TRUE) {
    _trace()->logTrace(QN_TRACE_LEVEL_WARNING, "qnTexture::upload(): [%s] no image to upload.", m_name.c_str());
    return QN_RETURN_CODE_ERROR;
  }
  qnRenderer* renderer = engine->getRenderer();
  // Set before uploadTexture(), which receives m_data alone and has no other way to learn of the
  // request. It is written on each call, so an earlier choice does not linger.
  m_data.setState(QN_TEX_DATA_STATE_FREE_DATA_AFTER_UPLOAD, freePixels != 0 ? QN_TRUE : QN_FALSE);
  renderer->uploadTexture(&m_data);
  // The result is read from m_data: without a texture name or a GPU width the image did not
  // arrive. Returning here also keeps the settings below from being applied to some other bound
  // texture.
  if (m_data.m_glName == 0 || m_data.m_gpuWidth == 0) {
    _trace()->logTrace(QN_TRACE_LEVEL_WARNING, "qnTexture::upload(): [%s] the renderer did not take the image.",
                       m_name.c_str());
    return QN_RETURN_CODE_ERROR;
  }
  // The texture is still bound after the upload, which is where the
  // sampling settings apply.
  renderer->updateTextureFiltering(&m_data);
  renderer->updateTextureAnisotropy(&m_data);
  renderer->updateTextureWrapping(&m_data);
  // Set last, so the state is not claimed for an upload that failed on the way.
  m_data.setState(QN_TEX_DATA_STATE_UPLOADED, QN_TRUE);
  return QN_RETURN_CODE_OK;
}

// Also called by the destructor. It can be repeated: the name is 0 after the first call, so the
// renderer is not asked to delete the texture twice.
void qnTexture::release() {
  if (m_data.m_glName != 0) {
    if (Quarnel::getInstance()->canRender()) Quarnel::getInstance()->getRenderer()->deleteTexture(&m_data);
    m_data.m_glName = 0;  // without a context the texture went with it
  }
  m_data.freeMemory();
  m_data.setState(QN_TEX_DATA_STATE_UPLOADED, QN_FALSE);
}

// ---------------------------------------------------------------------------
// qnTextureMgr

qnTextureMgr::qnTextureMgr() {}

qnTextureMgr::~qnTextureMgr() { destroyAllTextures(); }

qnTextureMgr* qnTextureMgr::getInstance() {
  // As with the scene manager, the instance is not deleted at exit, so the destructor above does
  // not run for it and textures have to be released by destroyAllTextures() while a window is
  // still current.
  static qnTextureMgr* const instance = new qnTextureMgr();
  return instance;
}

qnTexture* qnTextureMgr::createTexture2D(const char* path) {
  // Named by its path: the same file again gives the texture already made.
  if (qnTexture* existing = m_textures.get(path)) return existing;
  if (!m_textures.admits("createTexture2D", path)) return nullptr;
  auto* texture = new (std::nothrow) qnTexture(path);
  // The image is loaded before the texture is registered, so a failed one can simply be deleted
  // and the same path tried again later. If the allocation itself failed, the null pointer goes on
  // to keep().
  if (texture && texture->loadImage(path) != QN_RETURN_CODE_OK) {
    delete texture;
    _trace()->logTrace(QN_TRACE_LEVEL_WARNING, "qnTextureMgr::createTexture2D(): [%s] no texture created.", path);
    qnError::getInstance()->setCode(QN_RETURN_CODE_ERROR);
    qnError::getInstance()->setDescription("qnTextureMgr: texture [%s] could not be loaded.", path);
    return nullptr;
  }
  return m_textures.keep("createTexture2D", path, texture);
}

// Makes a texture without pixels; upload() refuses it until loadImage() has run. Names share one
// registry with the paths of createTexture2D(), so a name equal to a path makes that method return
// this texture without loading the file.
qnTexture* qnTextureMgr::createTexture(const char* name) {
  if (!m_textures.admits("createTexture", name)) return nullptr;
  return m_textures.keep("createTexture", name, new (std::nothrow) qnTexture(name));
}

qnTexture* qnTextureMgr::getTexture(const char* name) const { return m_textures.get(name); }

// A qnSkybox holds on to the pointers it got from createTexture2D(), so a texture still in use as
// a face must not be destroyed before the skybox is done with it.
QN_RETURN_CODE qnTextureMgr::destroyTexture(qnTexture* texture) { return m_textures.destroy("destroyTexture", texture); }

void qnTextureMgr::destroyAllTextures() { m_textures.destroyAll(); }

}  // namespace Quarnel_nsp
