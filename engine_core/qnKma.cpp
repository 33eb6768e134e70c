#include "qnKma.h"

#include <atomic>
#include <cinttypes>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "qnTraceMgr.h"

namespace Quarnel_nsp {
namespace {


// Sits in front of every block; the caller's pointer is just past it. Its
// size keeps the caller's data aligned for any fundamental type.
struct alignas(std::max_align_t) BlockHeader {
  const char* tag;
  size_t size;
  int line;
};

std::mutex g_mutex;
// The live set lets heap_free check a pointer before it reads anything
// in front of it.
std::unordered_set<BlockHeader*>* g_live = new std::unordered_set<BlockHeader*>();  // never destroyed: outlives static teardown
long g_liveBlocks = 0;
size_t g_liveBytes = 0;
std::atomic<long> g_failAfter{-1};

thread_local const char* t_nextFreeTag = nullptr;
thread_local int t_nextFreeLine = 0;

BlockHeader* _headerOf(void* block) {
  return reinterpret_cast<BlockHeader*>(static_cast<unsigned char*>(block) - sizeof(BlockHeader));
}

}  // namespace

void* qnKma::heap_alloc(size_t size, const char* tag, int line) {
  long budget = g_failAfter.load(std::memory_order_relaxed);
  while (budget >= 0) {
    if (budget == 0) return nullptr;
    if (g_failAfter.compare_exchange_weak(budget, budget - 1)) break;
  }
  if (size > SIZE_MAX - sizeof(BlockHeader)) return nullptr;

  auto* header = static_cast<BlockHeader*>(std::calloc(1, sizeof(BlockHeader) + size));
  if (!header) return nullptr;
  header->tag = tag ? tag : "?";
  header->line = line;
  header->size = size;

  std::lock_guard<std::mutex> lock(g_mutex);
  g_live->insert(header);
  ++g_liveBlocks;
  g_liveBytes += size;
  return header + 1;
}

void qnKma::_set_next_free(const char* tag, int line) {
  t_nextFreeTag = tag;
  t_nextFreeLine = line;
}

void qnKma::heap_free(void* block) {
  const char* tag = t_nextFreeTag ? t_nextFreeTag : "?";
  const int line = t_nextFreeLine;
  t_nextFreeTag = nullptr;
  t_nextFreeLine = 0;
  if (!block) return;

  BlockHeader* header = _headerOf(block);
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Only blocks on the live list are released; anything else (a double
    // free, a foreign pointer) is reported instead of corrupting the heap.
    if (g_live->erase(header) == 1) {
      --g_liveBlocks;
      g_liveBytes -= header->size;
    } else {
      header = nullptr;
    }
  }
  if (!header) {
    // %p already writes 0x on some C libraries and not on others.
    qnTraceMgr::getInstance()->logTrace(QN_TRACE_LEVEL_ERROR,
        "qnKma::heap_free(): block 0x%" PRIxPTR " freed at [%s:%d] is not a live block.",
        reinterpret_cast<uintptr_t>(block), tag, line);
    return;
  }
  std::free(header);
}

long qnKma::getLiveBlockCount() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_liveBlocks;
}

size_t qnKma::getLiveByteCount() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_liveBytes;
}

long qnKma::traceLiveBlocks(int traceLevel) {
  std::lock_guard<std::mutex> lock(g_mutex);
  long count = 0;
  for (const BlockHeader* node : *g_live) {
    ++count;
    qnTraceMgr::getInstance()->logTrace(traceLevel, "qnKma: live block of %zu bytes from [%s:%d]",
                                        node->size, node->tag, node->line);
  }
  return count;
}

void qnKma::setFailAfter(long count) { g_failAfter.store(count < 0 ? -1 : count); }

}  // namespace Quarnel_nsp
