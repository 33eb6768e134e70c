/*
 * Supplies the constructors and destructors of the plug-in base classes and keeps a renderer's
 * event states and options in two fixed arrays that start as QN_FALSE. A number outside its array
 * is ignored when written and reads as QN_FALSE.
 */
#include "qnImageLoader.h"
#include "qnPlugin.h"
#include "qnRenderer.h"

namespace Quarnel_nsp {

// The identity block is left as the block came from qnKma: the plug-in's
// constructor fills it.
qnPlugin::qnPlugin() {}
qnPlugin::~qnPlugin() {}

qnImageLoader::qnImageLoader() {}
qnImageLoader::~qnImageLoader() {}

qnRenderer* qnRenderer::m_pInstance = nullptr;

qnRenderer::qnRenderer() {
  for (QN_BOOLEAN& state : m_eventStates) state = QN_FALSE;
  for (QN_BOOLEAN& option : m_options) option = QN_FALSE;
}

qnRenderer::~qnRenderer() {
  // Cleared only if it still points at this object, so deleting one renderer does not drop another
  // that has taken its place.
  if (m_pInstance == this) m_pInstance = nullptr;
}

void qnRenderer::notifyEvent(QN_EVENT event, QN_BOOLEAN state) {
  if (event >= 0 && event < MAX_EVENTS) m_eventStates[event] = state;
}

QN_BOOLEAN qnRenderer::getEventState(QN_EVENT event) {
  return (event >= 0 && event < MAX_EVENTS) ? m_eventStates[event] : QN_FALSE;
}

QN_BOOLEAN qnRenderer::getOption(QN_RENDERER_OPTION option) const {
  return (option >= 0 && option < MAX_OPTIONS) ? m_options[option] : QN_FALSE;
}

void qnRenderer::setOption(QN_RENDERER_OPTION option, QN_BOOLEAN value) {
  if (option >= 0 && option < MAX_OPTIONS) m_options[option] = value;
}

}  // namespace Quarnel_nsp
