// libFuzzer entry point: one memory load per input. A load must end whole
// (success with a block of the reported size) or fail without a block; the
// sanitizers report everything else.
#include <climits>
#include <cstddef>
#include <cstdint>

#include "qnImageLoaderFreeImage.h"
#include "qnPluginExport.h"
#include "qnRecords.h"
#include "qnTraceMgr.h"

extern "C" QN_PLUGIN_EXPORT qnPlugin* createPlugin();

namespace {
qnImageLoader* _loader() {
  static qnImageLoader* loader = static_cast<qnImageLoader*>(createPlugin());
  return loader;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Every refused input would print a warning.
  qnTraceMgr::getInstance()->setEchoToStderr(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > static_cast<size_t>(INT_MAX)) return 0;
  qnImageMemoryDescriptor record;
  const QN_RETURN_CODE result = _loader()->load(&record, data, static_cast<int>(size));
  if (result == QN_RETURN_CODE_OK) {
    if (!record.m_pData || record.m_width < 1 || record.m_height < 1) __builtin_trap();
    // Touches the last byte the record claims, so a short block shows.
    const size_t last = static_cast<size_t>(record.m_width) * static_cast<size_t>(record.m_height) * 3 - 1;
    volatile unsigned char sink = record.m_pData[last];
    (void)sink;
  } else if (record.m_pData) {
    __builtin_trap();
  }
  record.freeData();
  return 0;
}
