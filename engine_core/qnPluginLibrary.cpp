/*
 * Finds a plug-in file, opens it as a library and has its exported createPlugin function make the
 * plug-in object. Search folders are shared by the whole program and guarded by a mutex, while
 * each qnPluginLibrary holds one library, its object and its path. load() empties the holder first
 * and fills it only after every step has succeeded. unload() runs in the reverse order, object
 * before library, and the destructor calls it too.
 */
#include "qnPluginLibrary.h"

// Plug-ins are opened through the Win32 loader calls on both platforms: the
// system's own on Windows, the platform library's (over dlopen) on Linux.
#include "platform/win32_api.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "qnError.h"
#include "qnTraceMgr.h"

namespace Quarnel_nsp {
namespace {

std::mutex g_searchMutex;
std::vector<std::string>& _searchDirectories() {
  // Made on first use and not deleted here, so the list does not depend on the order in which
  // static objects are built and destroyed.
  static auto* directories = new std::vector<std::string>();
  return *directories;
}

bool _hasFolder(const char* fileName) { return std::strpbrk(fileName, QN_PATH_FOLDER_MARKS) != nullptr; }

std::string _directoryOf(const std::string& path) {
  const size_t slash = path.find_last_of(QN_PATH_FOLDER_MARKS);
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// Gives the folder of a loaded module, or an empty string on failure; a null module means the
// running program.
std::string _moduleDirectory(HMODULE module) {
  char path[4096];
  const DWORD length = GetModuleFileNameA(module, path, sizeof(path));
  // On a path that is too long the call fills the buffer and returns its size, so a length equal
  // to the size means a cut path and counts as failure.
  if (length == 0 || length >= sizeof(path)) return std::string();
  return _directoryOf(std::string(path, length));
}

std::string _programDirectory() { return _moduleDirectory(nullptr); }

std::string _engineDirectory() {
  HMODULE engine = nullptr;
  // The address of this very function identifies the module it was linked into, which may be a
  // library in another folder than the program. The reference count stays unchanged, so there is
  // nothing to release.
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCSTR>(&_engineDirectory), &engine)) {
    return std::string();
  }
  return _moduleDirectory(engine);
}

bool _isFile(const std::string& path) {
  if (path.empty()) return false;
  const DWORD attributes = GetFileAttributesA(path.c_str());
  // A folder that happens to have the plug-in's name does not count as a file.
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string _systemMessage(DWORD code) {
  char text[512] = {};
  // Inserts are ignored because no arguments are passed for them.
  const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                      text, sizeof(text), nullptr);
  std::string message(text, length);
  // System messages end in a full stop and a line break, which would split the caller's one-line
  // report. If nothing remains, the number is given, as in "system error 126".
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
    message.pop_back();
  if (message.empty()) message = "system error " + std::to_string(code);
  return message;
}

HMODULE _openLibrary(const std::string& path, std::string& error) {
  // No "cannot find module" box from the system: the loader reports it.
  const UINT previousMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  HMODULE library = LoadLibraryA(path.c_str());
  // Read before SetErrorMode, as any further system call may overwrite the last error.
  const DWORD code = GetLastError();
  SetErrorMode(previousMode);
  if (!library) error = _systemMessage(code);
  return library;
}

// Reports one failure to both the trace and qnError. With a detail the sentence ends in a colon
// and that text, without one in a full stop.
void _fail(int code, const char* what, const char* fileName, const char* detail) {
  qnTraceMgr::getInstance()->logTrace(QN_TRACE_LEVEL_WARNING, "qnPluginLibrary::load(): plug-in [%s] %s%s%s", fileName,
                                      what, detail ? ": " : ".", detail ? detail : "");
  qnError::getInstance()->setCode(code);
  qnError::getInstance()->setDescription("qnPluginLibrary: plug-in [%s] %s%s%s", fileName, what,
                                         detail ? ": " : ".", detail ? detail : "");
}

}  // namespace

qnPluginLibrary::qnPluginLibrary() : m_hLibrary(nullptr), m_pPlugin(nullptr) {}

qnPluginLibrary::~qnPluginLibrary() { unload(); }

void qnPluginLibrary::addSearchDirectory(const char* directory) {
  if (!directory || !*directory) return;
  std::lock_guard<std::mutex> lock(g_searchMutex);
  _searchDirectories().push_back(directory);
}

void qnPluginLibrary::clearSearchDirectories() {
  std::lock_guard<std::mutex> lock(g_searchMutex);
  _searchDirectories().clear();
}

// Returns the path of the first match, or an empty string. A name with a folder in it is taken as
// it stands and not searched for. Otherwise the order is the added directories, QN_PLUGIN_PATH,
// the program's folder, its plugins folder and the engine's folder. A match is an existing file;
// whether it can be loaded shows in load().
std::string qnPluginLibrary::findPlugin(const char* fileName) {
  if (!fileName || !*fileName) return std::string();
  if (_hasFolder(fileName)) return _isFile(fileName) ? std::string(fileName) : std::string();

  std::vector<std::string> folders;
  {
    std::lock_guard<std::mutex> lock(g_searchMutex);
    // Works on a copy, so the lock is not held during the file checks.
    folders = _searchDirectories();
  }
  if (const char* envPath = std::getenv("QN_PLUGIN_PATH")) {
    std::string list(envPath);
    size_t start = 0;
    // The <= admits a start at the very end, reached after a trailing separator; substr then gives
    // an empty folder, which is skipped like any other empty entry.
    while (start <= list.size()) {
      const size_t separator = list.find(QN_PATH_LIST_SEPARATOR, start);
      const std::string folder = list.substr(start, separator == std::string::npos ? std::string::npos : separator - start);
      if (!folder.empty()) folders.push_back(folder);
      if (separator == std::string::npos) break;
      start = separator + 1;
    }
  }
  const std::string programDirectory = _programDirectory();
  if (!programDirectory.empty()) {
    folders.push_back(programDirectory);
    folders.push_back(programDirectory + QN_PATH_SEPARATOR "plugins");
  }
  const std::string engineDirectory = _engineDirectory();
  if (!engineDirectory.empty()) folders.push_back(engineDirectory);

  for (const std::string& folder : folders) {
    const std::string candidate = folder + QN_PATH_SEPARATOR + fileName;
    if (_isFile(candidate)) return candidate;
  }
  return std::string();
}

// Replaces whatever was loaded. Since the old plug-in goes first, a failed load leaves the holder
// empty, and pointers to the old object are no longer valid even then.
QN_RETURN_CODE qnPluginLibrary::load(const char* fileName) {
  unload();
  if (!fileName || !*fileName) {
    _fail(QN_RETURN_CODE_BAD_PARAMETER, "has no name", "", nullptr);
    return QN_RETURN_CODE_BAD_PARAMETER;
  }

  const std::string path = findPlugin(fileName);
  if (path.empty()) {
    _fail(QN_RETURN_CODE_ERROR, "not found", fileName, nullptr);
    return QN_RETURN_CODE_ERROR;
  }

  std::string error;
  HMODULE library = _openLibrary(path, error);
  if (!library) {
    _fail(QN_RETURN_CODE_ERROR, "could not be loaded", path.c_str(), error.c_str());
    return QN_RETURN_CODE_ERROR;
  }

  // Through void*: Windows declares FARPROC with a return type of its own.
  auto createPlugin =
      reinterpret_cast<CreatePluginFn>(reinterpret_cast<void*>(GetProcAddress(library, "createPlugin")));
  if (!createPlugin) {
    // Nothing is stored in the members yet, so unload() could not close this library later; it has
    // to be closed here.
    FreeLibrary(library);
    _fail(QN_RETURN_CODE_ERROR, "has no createPlugin export", path.c_str(), nullptr);
    return QN_RETURN_CODE_ERROR;
  }

  qnPlugin* plugin = createPlugin();
  if (!plugin) {
    FreeLibrary(library);
    _fail(QN_RETURN_CODE_ERROR, "could not create its plug-in object", path.c_str(), nullptr);
    return QN_RETURN_CODE_ERROR;
  }

  // From here on this holder owns both the library and the object, and unload() gives them back.
  m_hLibrary = static_cast<void*>(library);
  m_pPlugin = plugin;
  m_path = path;
  qnTraceMgr::getInstance()->logTrace(QN_TRACE_LEVEL_DEBUG, "qnPluginLibrary::load(): plug-in [%s] loaded from [%s].",
                                      plugin->m_name, path.c_str());
  return QN_RETURN_CODE_OK;
}

// May be called with nothing loaded: deleting null does nothing and the library call is skipped.
// load() and the destructor rely on that.
void qnPluginLibrary::unload() {
  // The object's code lives in the library: delete it before closing.
  delete m_pPlugin;
  m_pPlugin = nullptr;
  if (m_hLibrary) FreeLibrary(static_cast<HMODULE>(m_hLibrary));
  m_hLibrary = nullptr;
  m_path.clear();
}

}  // namespace Quarnel_nsp
