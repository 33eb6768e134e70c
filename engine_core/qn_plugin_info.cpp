// qn_plugin_info: loads each plug-in by name through the engine core, starts
// it, prints its identity block and what it reported, and stops it again.
// Exits non-zero when a plug-in cannot be loaded or leaves memory behind.
#include <cstdio>

#include "qnError.h"
#include "qnKma.h"
#include "qnPluginLibrary.h"
#include "qnTraceMgr.h"

using namespace Quarnel_nsp;

int main() {
  qnTraceMgr::getInstance()->setTraceLevel(QN_TRACE_LEVEL_INFO);
  const char* const plugins[] = {"qnImageLoaderFreeImage.qnp", "qnRendererOpenGL.qnp"};
  int failures = 0;
  for (const char* file : plugins) {
    qnPluginLibrary library;
    if (library.load(file) != QN_RETURN_CODE_OK) {
      char description[qnError::DESCRIPTION_SIZE];
      std::printf("%s: %s\n", file, qnError::getInstance()->getDescription(description, sizeof(description)));
      ++failures;
      continue;
    }
    const qnPlugin* plugin = library.getPlugin();
    std::printf("%s\n  path:        %s\n  type:        %d\n  name:        %s\n  description: %s\n  build:       %s\n"
                "  info:        %d %d %d\n  author:      %s\n",
                file, library.getPath(), plugin->m_type, plugin->m_name, plugin->m_description, plugin->m_buildInfo,
                plugin->m_info1, plugin->m_info2, plugin->m_info3, plugin->m_author);
    // The renderer needs a render window before startup; that is the demo's
    // job, so only plug-ins that start on their own are started here.
    if (plugin->m_type == QN_PLUGIN_TYPE_IMAGE_LOADER) {
      qnPlugin* loader = library.getPlugin();
      std::printf("  startup:     %d\n", loader->startup());
      std::printf("  shutdown:    %d\n", loader->shutdown());
    }
  }
  const long live = qnKma::getLiveBlockCount();
  std::printf("live qnKma blocks at exit: %ld\n", live);
  return (failures || live) ? 1 : 0;
}
