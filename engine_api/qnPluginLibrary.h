// qnPluginLibrary: one loaded plug-in library and the object its createPlugin
// made. The owner calls startup and shutdown on the object; unload deletes
// the object and closes the library.
#pragma once

#include <string>

#include "qnConfig.h"
#include "qnEnums.h"
#include "qnPlugin.h"

namespace Quarnel_nsp {

class QN_API qnPluginLibrary {
 public:
  // The factory every plug-in library exports with C linkage.
  typedef qnPlugin* (*CreatePluginFn)();

  qnPluginLibrary();
  ~qnPluginLibrary();  // unloads

  // Finds the library, opens it and creates its plug-in object. A plug-in
  // name without a slash is looked for in the added folders, the folders of
  // QN_PLUGIN_PATH, beside the program, in its plugins/ folder and beside
  // the engine library, in that order. Failures trace a warning, set the last
  // error and leave nothing loaded.
  QN_RETURN_CODE load(const char* fileName);

  // Deletes the plug-in object (without calling shutdown) and closes the library.
  void unload();

  qnPlugin* getPlugin() const { return m_pPlugin; }
  const char* getPath() const { return m_path.c_str(); }
  bool isLoaded() const { return m_pPlugin != nullptr; }

  // Searched before the built-in places, in the order added.
  static void addSearchDirectory(const char* directory);
  static void clearSearchDirectories();

  // The full path that load would open, or an empty text when none exists.
  static std::string findPlugin(const char* fileName);

 private:
  qnPluginLibrary(const qnPluginLibrary&) = delete;
  qnPluginLibrary& operator=(const qnPluginLibrary&) = delete;

  void* m_hLibrary;
  qnPlugin* m_pPlugin;
  std::string m_path;
};

}  // namespace Quarnel_nsp
