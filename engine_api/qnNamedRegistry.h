// qnNamedRegistry: how each engine manager (GPU effects, materials, scenes,
// textures, cameras) keeps its objects by name, so that all of them refuse,
// report and destroy alike:
// - a create needs a name that is not in use; otherwise a WARNING trace
//   "<manager>::<method>(): <kind> [<name>] needs a name." (or "already
//   exists.") and the last error QN_RETURN_CODE_BAD_PARAMETER with
//   "<manager>: <kind> [<name>] needs a name." (or "already exists.");
//   a null name reads "(null)";
// - creation and destruction trace at DEBUG: "... <kind> [<name>] created."
//   and "destroyed.";
// - destroying an object the manager does not hold (null, foreign, already
//   destroyed) is refused the same way with "<address> is not one of this
//   manager's <kinds>.", and nothing of the object is read;
// - a look-up of a null or unknown name gives null and says nothing.
// The registry owns what it keeps: destroyAll deletes what is left.
#pragma once

#include <algorithm>
#include <cstring>
#include <vector>

#include "qnConfig.h"
#include "qnEnums.h"

namespace Quarnel_nsp {

// The reports, written once for every kind of object.
class QN_API qnNamedRegistryReports {
 public:
  // `manager` and `kind` name the owner and its objects in every report, as
  // in ("qnTextureMgr", "texture", "textures").
  qnNamedRegistryReports(const char* manager, const char* kind, const char* kinds)
      : m_manager(manager), m_kind(kind), m_kinds(kinds) {}

  // A WARNING trace "<manager>::<method>(): <kind> [<name>] <why>" and the
  // last error `code` with "<manager>: <kind> [<name>] <why>".
  void refuse(const char* method, const char* name, const char* why,
              QN_RETURN_CODE code = QN_RETURN_CODE_BAD_PARAMETER) const;

 protected:
  void _notHeld(const char* method, const void* object) const;
  void _traceDone(const char* method, const char* name, const char* what) const;

 private:
  const char* m_manager;
  const char* m_kind;
  const char* m_kinds;
};

template <class T>
class qnNamedRegistry : public qnNamedRegistryReports {
 public:
  using qnNamedRegistryReports::qnNamedRegistryReports;
  ~qnNamedRegistry() { destroyAll(); }
  qnNamedRegistry(const qnNamedRegistry&) = delete;
  qnNamedRegistry& operator=(const qnNamedRegistry&) = delete;

  // Whether `name` may name a new object; refuses (as above) when not.
  bool admits(const char* method, const char* name) const {
    if (!name || !name[0]) {
      refuse(method, name, "needs a name.");
      return false;
    }
    if (get(name)) {
      refuse(method, name, "already exists.");
      return false;
    }
    return true;
  }

  // Keeps a new object that `admits` let through; a null one (no memory) is
  // refused with "could not be allocated.".
  T* keep(const char* method, const char* name, T* object) {
    if (!object) {
      refuse(method, name, "could not be allocated.");
      return nullptr;
    }
    m_items.push_back(object);
    _traceDone(method, object->getName(), "created.");
    return object;
  }

  T* get(const char* name) const {
    if (!name) return nullptr;
    for (T* item : m_items)
      if (std::strcmp(item->getName(), name) == 0) return item;
    return nullptr;
  }

  QN_RETURN_CODE destroy(const char* method, T* object) {
    const auto found = std::find(m_items.begin(), m_items.end(), object);
    if (!object || found == m_items.end()) {
      _notHeld(method, object);
      return QN_RETURN_CODE_BAD_PARAMETER;
    }
    m_items.erase(found);
    _traceDone(method, object->getName(), "destroyed.");
    delete object;
    return QN_RETURN_CODE_OK;
  }

  void destroyAll() {
    // Taken out first: a destructor that asks its manager finds itself gone.
    std::vector<T*> items;
    items.swap(m_items);
    for (T* item : items) delete item;
  }

  int size() const { return static_cast<int>(m_items.size()); }
  T* at(int index) const { return index >= 0 && index < size() ? m_items[index] : nullptr; }
  // In creation order, unless the manager reorders them.
  std::vector<T*>& items() { return m_items; }
  const std::vector<T*>& items() const { return m_items; }

 private:
  std::vector<T*> m_items;
};

}  // namespace Quarnel_nsp
