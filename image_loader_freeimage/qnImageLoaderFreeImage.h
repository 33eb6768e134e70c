// qnImageLoaderFreeImage: the engine's image loader on FreeImage. Decodes
// files and memory buffers into 8-bit RGB image records and writes such
// records to files. It keeps no state between calls.
//
// Both loaders read a picture's size from its header before decoding and
// refuse one above the pixel limit, 178,956,970 pixels unless the
// environment variable QN_IMAGE_MAX_PIXELS (a positive integer, read at each
// load) says otherwise, or with a side longer than 1 << 24; the file loader
// then sets error code 6 (qnImageLoaderFreeImage_limit.h). A picture whose
// data is cut or that a codec reports corrupt is not loaded.
#pragma once

#include "qnImageLoader.h"

using namespace Quarnel_nsp;

class qnImageLoaderFreeImage final : public qnImageLoader {
 public:
  qnImageLoaderFreeImage();
  ~qnImageLoaderFreeImage() override;

  QN_RETURN_CODE startup() override;
  QN_RETURN_CODE shutdown() override;

  QN_RETURN_CODE load(qnImageMemoryDescriptor* image, const unsigned char* buffer, int size) override;
  QN_RETURN_CODE load(qnImageMemoryDescriptor* image, const char* fileName) override;
  QN_RETURN_CODE save(qnImageMemoryDescriptor* image, const char* fileName, int option) override;
};

// "qnImageLoaderFreeImage INFO: %s" around a printf-style message.
void _logInfo(const char* format, ...) __attribute__((format(printf, 1, 2)));
