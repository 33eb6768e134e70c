#include <cstddef>

#include "qnKma.h"
#include "qnRecords.h"
#include "qnUtils.h"

namespace Quarnel_nsp {
namespace {
const char* const kUnitTag = "qnImageMemoryDescriptor";

bool _isBlockCompressed(QN_PIXEL_FORMAT format) {
  return format == QN_PIXEL_FORMAT_DXT1 || format == QN_PIXEL_FORMAT_DXT3 || format == QN_PIXEL_FORMAT_DXT5 ||
         format == QN_PIXEL_FORMAT_ATI_3DC;
}
}  // namespace

void qnImageMemoryDescriptor::allocData() {
  freeData();
  if (m_width <= 0 || m_height <= 0) return;
  // Sizes are taken in 64 bits: two int sides times 16 bytes cannot wrap.
  size_t columns = static_cast<size_t>(m_width);
  size_t rows = static_cast<size_t>(m_height);
  if (_isBlockCompressed(m_pixelFormat)) {
    columns = (columns + 3) / 4;
    rows = (rows + 3) / 4;
  }
  const size_t bytes = columns * rows * static_cast<size_t>(qnUtils::GetTextureBlockSize(m_pixelFormat));
  if (bytes == 0) return;
  m_pData = static_cast<unsigned char*>(qnKma::heap_alloc(bytes, kUnitTag, __LINE__));
}

void qnImageMemoryDescriptor::freeData() {
  if (!m_pData) return;
  qnKma::_set_next_free(kUnitTag, __LINE__);
  qnKma::heap_free(m_pData);
  m_pData = nullptr;
}

}  // namespace Quarnel_nsp
