// The reports every by-name manager gives (qnNamedRegistry.h).
#include "qnNamedRegistry.h"

#include "qnError.h"
#include "qnTraceMgr.h"

namespace Quarnel_nsp {

// Sends one refusal to both the trace and qnError, with the code chosen by the caller. A null name
// is replaced first, because it must not reach a %s.
void qnNamedRegistryReports::refuse(const char* method, const char* name, const char* why,
                                    QN_RETURN_CODE code) const {
  const char* shown = name ? name : "(null)";
  qnTraceMgr::getInstance()->logTrace(QN_TRACE_LEVEL_WARNING, "%s::%s(): %s [%s] %s", m_manager, method, m_kind, shown,
                                      why);
  qnError::getInstance()->setCode(code);
  qnError::getInstance()->setDescription("%s: %s [%s] %s", m_manager, m_kind, shown, why);
}

// The parameter is a const void*, so the object's name cannot be asked for and the address is
// printed in its place. The code set is QN_RETURN_CODE_BAD_PARAMETER.
void qnNamedRegistryReports::_notHeld(const char* method, const void* object) const {
  // Not ours, perhaps already deleted: the address is all that may be read.
  qnTraceMgr::getInstance()->logTrace(QN_TRACE_LEVEL_WARNING, "%s::%s(): %p is not one of this manager's %s.",
                                      m_manager, method, object, m_kinds);
  qnError::getInstance()->setCode(QN_RETURN_CODE_BAD_PARAMETER);
  qnError::getInstance()->setDescription("%s: %p is not one of this manager's %s.", m_manager, object, m_kinds);
}

// Reports success at debug level and leaves qnError as it was. The name goes straight to %s, so
// callers must not pass null.
void qnNamedRegistryReports::_traceDone(const char* method, const char* name, const char* what) const {
  qnTraceMgr::getInstance()->logTrace(QN_TRACE_LEVEL_DEBUG, "%s::%s(): %s [%s] %s", m_manager, method, m_kind, name,
                                      what);
}

}  // namespace Quarnel_nsp
