// Decoding and encoding. Not available in this build yet: every call fails.
#include "qnImageLoaderFreeImage.h"

QN_RETURN_CODE qnImageLoaderFreeImage::load(qnImageMemoryDescriptor*, const unsigned char*, int) {
  return QN_RETURN_CODE_ERROR;
}

QN_RETURN_CODE qnImageLoaderFreeImage::load(qnImageMemoryDescriptor*, const char*) { return QN_RETURN_CODE_ERROR; }

QN_RETURN_CODE qnImageLoaderFreeImage::save(qnImageMemoryDescriptor*, const char*, int) {
  return QN_RETURN_CODE_ERROR;
}
