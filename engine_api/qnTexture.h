// qnTexture: one engine texture, its CPU-side image (qnTextureData) and the
// GPU object the renderer made of it; qnTextureMgr makes and keeps them by
// name. Images are decoded by the image-loader plug-in the engine loaded at
// start-up; pixels are uploaded by the renderer plug-in.
#pragma once

#include <string>
#include <vector>

#include "qnConfig.h"
#include "qnNamedRegistry.h"
#include "qnEnums.h"
#include "qnRecords.h"

namespace Quarnel_nsp {

class QN_API qnTexture {
 public:
  explicit qnTexture(const char* name);
  virtual ~qnTexture();

  virtual const char* getName() const { return m_name.c_str(); }
  virtual qnTextureData* getTextureData() { return &m_data; }

  // Loads an image file into the CPU-side image (byte RGB, bottom row
  // first). The path is taken relative to the engine's base path unless it
  // is absolute. QN_RETURN_CODE_ERROR with a warning trace when the file
  // cannot be decoded or no image loader is loaded.
  virtual QN_RETURN_CODE loadImage(const char* path);

  // Converts the CPU-side image between QN_PIXEL_FORMAT_BYTE_RGB and
  // QN_PIXEL_FORMAT_BYTE_RGBA (alpha 255 when added). A texture without
  // pixels only records the format. Other formats: BAD_PARAMETER.
  virtual QN_RETURN_CODE changePixelFormat(QN_PIXEL_FORMAT format);

  virtual void setFilteringMode(QN_TFM mode);
  // Values below 1 are taken as 1; the renderer clamps to what the GPU offers.
  virtual void setAnisotropy(float anisotropy);
  virtual void setWrapMode(QN_TEX_WRAP_MODE s, QN_TEX_WRAP_MODE t);

  // Sends the image and the sampling settings to the GPU through the
  // renderer. `freePixels` nonzero releases the CPU-side image afterwards;
  // 0 keeps it (so the image can be uploaded again). Needs a renderer and a
  // current render window: QN_RETURN_CODE_ERROR with a trace otherwise.
  virtual QN_RETURN_CODE upload(int freePixels);

  // Deletes the GPU object (when a render window is current, else only
  // forgets its name) and releases the CPU-side image.
  virtual void release();

 private:
  qnTexture(const qnTexture&) = delete;
  qnTexture& operator=(const qnTexture&) = delete;

  std::string m_name;
  qnTextureData m_data;
};

class QN_API qnTextureMgr {
 public:
  static qnTextureMgr* getInstance();

  // A texture from an image file, named by its path; the same path again
  // gives the texture already made. Null, with a warning trace and the last
  // error set, when the file cannot be loaded (no texture is kept then).
  virtual qnTexture* createTexture2D(const char* path);
  // An empty texture of that name (for callers that fill the image
  // themselves); null, with the last error set, for a missing name or one
  // already in use (qnNamedRegistry.h).
  virtual qnTexture* createTexture(const char* name);

  virtual qnTexture* getTexture(const char* name) const;
  virtual int getNumTextures() const { return m_textures.size(); }
  // QN_RETURN_CODE_BAD_PARAMETER, with the last error set, for a texture
  // this manager did not make.
  // Materials and skyboxes keep plain pointers: take the texture out of
  // them first (the engine's shutdown releases them in that order).
  virtual QN_RETURN_CODE destroyTexture(qnTexture* texture);
  virtual void destroyAllTextures();

 protected:
  qnTextureMgr();
  virtual ~qnTextureMgr();

 private:
  qnNamedRegistry<qnTexture> m_textures{"qnTextureMgr", "texture", "textures"};
};

}  // namespace Quarnel_nsp
