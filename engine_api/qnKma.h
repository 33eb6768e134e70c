// qnKma: the engine's block allocator. Every block the plug-ins allocate comes
// from here, tagged with the allocating source unit and line, so that a leak
// names its origin and tests can prove that everything was given back.
#pragma once

#include <cstddef>

#include "qnConfig.h"

namespace Quarnel_nsp {

class QN_API qnKma {
 public:
  // A zero-filled block of at least `size` bytes, or null.
  static void* heap_alloc(size_t size, const char* tag, int line);

  // Names the call site of the heap_free that immediately follows.
  static void _set_next_free(const char* tag, int line);

  // Gives a block back. Null is ignored; a pointer that is not a live block
  // is reported through the trace manager and otherwise ignored.
  static void heap_free(void* block);

  // Live accounting.
  static long getLiveBlockCount();
  static size_t getLiveByteCount();

  // Writes one trace line per live block (tag, line, size); returns the count.
  static long traceLiveBlocks(int traceLevel);

  // Lets a test reach the out-of-memory paths: after `count` more successful
  // allocations every allocation fails, until reset with a negative count.
  static void setFailAfter(long count);
};

}  // namespace Quarnel_nsp
