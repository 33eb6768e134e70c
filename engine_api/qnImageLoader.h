// qnImageLoader: the engine's image-loader interface. Decodes encoded images
// into qnImageMemoryDescriptor records and writes such records to files.
#pragma once

#include "qnPlugin.h"

namespace Quarnel_nsp {

struct qnImageMemoryDescriptor;

class QN_API qnImageLoader : public qnPlugin {
 public:
  ~qnImageLoader() override;

  // From a memory buffer holding an encoded image of `size` bytes.
  virtual QN_RETURN_CODE load(qnImageMemoryDescriptor* image, const unsigned char* buffer, int size) = 0;
  // From a file; the format follows the file name's extension.
  virtual QN_RETURN_CODE load(qnImageMemoryDescriptor* image, const char* fileName) = 0;
  // To a file; `option` selects compression or quality for TIFF and JPEG.
  virtual QN_RETURN_CODE save(qnImageMemoryDescriptor* image, const char* fileName, int option) = 0;

 protected:
  qnImageLoader();
};

}  // namespace Quarnel_nsp
