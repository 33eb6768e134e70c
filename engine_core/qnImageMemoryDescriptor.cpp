#include <cstddef>
#include <cstdint>

// The page hints below exist only where the C library offers madvise.
#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif

#include "qnKma.h"
#include "qnRecords.h"
#include "qnUtils.h"

namespace Quarnel_nsp {
namespace {
const char* const kUnitTag = "qnImageMemoryDescriptor";

// Pictures are written once, front to back, right after allocation. On
// small pages that first write takes one page fault per 4 KiB, which for a
// 4096 x 4096 picture costs as much as decoding it on some virtual machines;
// huge pages over the block cut the faults 512-fold, and populating it in one
// call keeps the kernel from stalling now and then on the faults that remain.
// Both are hints: where the kernel says no, nothing changes.
const size_t kHugePage = size_t(2) << 20;
const size_t kPage = 4096;
const size_t kAdviceFrom = 2 * kHugePage;

void _prepareLargeBlock(void* block, size_t bytes) {
  if (bytes < kAdviceFrom) return;
  const uintptr_t first = reinterpret_cast<uintptr_t>(block);
  const uintptr_t last = first + bytes;
#ifdef MADV_HUGEPAGE
  const uintptr_t hugeStart = (first + kHugePage - 1) & ~(kHugePage - 1);
  const uintptr_t hugeEnd = last & ~(kHugePage - 1);
  if (hugeEnd > hugeStart) madvise(reinterpret_cast<void*>(hugeStart), hugeEnd - hugeStart, MADV_HUGEPAGE);
#endif
#ifdef MADV_POPULATE_WRITE
  const uintptr_t pageStart = first & ~(kPage - 1);
  const uintptr_t pageEnd = (last + kPage - 1) & ~(kPage - 1);
  madvise(reinterpret_cast<void*>(pageStart), pageEnd - pageStart, MADV_POPULATE_WRITE);
#endif
  (void)first;
  (void)last;
}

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
  if (m_pData) _prepareLargeBlock(m_pData, bytes);
}

void qnImageMemoryDescriptor::freeData() {
  if (!m_pData) return;
  qnKma::_set_next_free(kUnitTag, __LINE__);
  qnKma::heap_free(m_pData);
  m_pData = nullptr;
}

}  // namespace Quarnel_nsp
