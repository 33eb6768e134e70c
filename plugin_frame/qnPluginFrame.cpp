/*
 * Fills a plugin's identity fields from a shared description and formats log messages for the
 * trace manager, cutting text to fit fixed-size buffers.
 */
#include "qnPluginFrame.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "qnTraceMgr.h"

namespace qnPluginFrame {
namespace {

// The field size must be at least 1, since 0 - 1 would wrap. An 8-byte field keeps 7 characters
// plus the terminator.
void _copyText(char* field, size_t fieldSize, const char* text) {
  const size_t length = std::min(std::strlen(text), fieldSize - 1);
  std::memcpy(field, text, length);
  field[length] = '\0';
}

}  // namespace

const char* const kAuthor = "Quarnel Team <team@quarnel.dev>";

void fillIdentity(Quarnel_nsp::qnPlugin* plugin, const Identity& identity, const char* buildDate,
                  const char* buildTime) {
  plugin->m_type = identity.type;
  _copyText(plugin->m_name, sizeof(plugin->m_name), identity.name);
  _copyText(plugin->m_description, sizeof(plugin->m_description), identity.description);

  // Sizing by sizeof relies on the plugin's text members being arrays, not pointers.
  char buildInfo[sizeof(plugin->m_buildInfo)];
  std::snprintf(buildInfo, sizeof(buildInfo), identity.buildInfoFormat, buildDate, buildTime);
  _copyText(plugin->m_buildInfo, sizeof(plugin->m_buildInfo), buildInfo);

  plugin->m_info1 = identity.info1;
  plugin->m_info2 = identity.info2;
  plugin->m_info3 = identity.info3;
  _copyText(plugin->m_author, sizeof(plugin->m_author), kAuthor);
}

void logV(int level, const char* outerFormat, const char* format, va_list args) {
  char buffer[LOG_BUFFER_SIZE];
  std::memset(buffer, 0, sizeof(buffer));
  // With a null format the zeroed buffer is logged as an empty string.
  if (format) std::vsnprintf(buffer, sizeof(buffer), format, args);
  Quarnel_nsp::qnTraceMgr::getInstance()->logTrace(level, outerFormat, buffer);
}

}  // namespace qnPluginFrame
