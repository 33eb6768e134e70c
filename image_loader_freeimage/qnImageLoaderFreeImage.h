// qnImageLoaderFreeImage: the engine's image loader on FreeImage. Decodes
// files and memory buffers into 8-bit RGB image records and writes such
// records to files. It keeps no state between calls.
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
