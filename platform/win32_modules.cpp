// Dynamic libraries, module names, file attributes and system messages: what
// the engine's plug-in loader and the programs ask Windows about modules and
// files, answered by the dynamic linker (dlopen, dladdr, dlinfo, dlerror) and
// by stat. A module handle is the dlopen handle; the program's own is
// dlopen(NULL)'s.
#include "platform/platform_internal.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

using namespace qnPlatformInternal;

namespace {

// What the calling thread's last LoadLibraryA said when it failed (cleared
// when it succeeds), so that FormatMessageA can tell the cause.
struct LoadFailure {
  DWORD code = ERROR_SUCCESS;
  std::string text;
};
thread_local LoadFailure t_loadFailure;

std::atomic<UINT> g_errorMode{0};

void* _programHandle() {
  // Stays open for the life of the process.
  static void* const self = dlopen(nullptr, RTLD_LAZY);
  return self;
}

// The ELF header of the layer's own object, as it is mapped: the machine and
// word size every library this process loads must share.
const ElfW(Ehdr) * _ownElfHeader() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&_programHandle), &info) || !info.dli_fbase) return nullptr;
  return static_cast<const ElfW(Ehdr)*>(info.dli_fbase);
}

// Whether the file at `path` can never load here because it is no ELF object
// of this machine and word size (Windows calls that a bad format). A name
// without a folder is found through the library path: nothing to read then.
bool _isForeignFile(const char* path) {
  struct stat st;
  if (!std::strchr(path, '/') || stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const ElfW(Ehdr)* own = _ownElfHeader();
  std::ifstream file(path, std::ios::binary);
  if (!own || !file) return false;
  ElfW(Ehdr) header{};
  file.read(reinterpret_cast<char*>(&header), sizeof(header));
  if (file.gcount() != static_cast<std::streamsize>(sizeof(header))) return true;
  return std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != own->e_ident[EI_CLASS] ||
         header.e_ident[EI_DATA] != own->e_ident[EI_DATA] || header.e_machine != own->e_machine;
}

std::string _programPath() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
  return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
}

// The file of the loaded module `module`. Each loaded object's handle is
// asked of the dynamic linker and compared, so a value that is no handle is
// never dereferenced.
bool _modulePath(HMODULE module, std::string& path) {
  if (!module || module == _programHandle()) {
    path = _programPath();
    return !path.empty();
  }
  struct link_map* map = nullptr;
  if (dlinfo(_programHandle(), RTLD_DI_LINKMAP, &map) != 0) return false;
  for (; map; map = map->l_next) {
    if (!map->l_name || !map->l_name[0]) continue;
    void* handle = dlopen(map->l_name, RTLD_LAZY | RTLD_NOLOAD);
    if (!handle) {
      dlerror();
      continue;
    }
    dlclose(handle);  // only asked, no reference kept
    if (handle != static_cast<void*>(module)) continue;
    path = map->l_name;
    if (path[0] != '/') {
      // Opened by a relative path: Windows names every module in full.
      char full[PATH_MAX];
      if (realpath(map->l_name, full)) path = full;
    }
    return true;
  }
  return false;
}

// Copies as GetModuleFileNameA does: cut with its NUL when it does not fit.
DWORD _copyCut(const std::string& text, LPSTR out, DWORD size) {
  if (size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (text.size() >= size) {
    std::memcpy(out, text.data(), size - 1);
    out[size - 1] = '\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::memcpy(out, text.c_str(), text.size() + 1);
  return static_cast<DWORD>(text.size());
}

// The text of each error code the layer sets.
struct SystemMessage {
  DWORD code;
  const char* text;
};
const SystemMessage kSystemMessages[] = {
    {ERROR_SUCCESS, "The operation succeeded."},
    {ERROR_INVALID_FUNCTION, "The function is not valid here."},
    {ERROR_FILE_NOT_FOUND, "The file was not found."},
    {ERROR_PATH_NOT_FOUND, "The path was not found."},
    {ERROR_ACCESS_DENIED, "Access was denied."},
    {ERROR_INVALID_HANDLE, "The handle is not valid."},
    {ERROR_NOT_ENOUGH_MEMORY, "There is not enough memory for this operation."},
    {ERROR_INVALID_DATA, "The data is not valid."},
    {ERROR_NOT_SUPPORTED, "The request is not supported."},
    {ERROR_INVALID_PARAMETER, "A parameter is not valid."},
    {ERROR_INSUFFICIENT_BUFFER, "The buffer is too small for the data."},
    {ERROR_MOD_NOT_FOUND, "The module was not found."},
    {ERROR_PROC_NOT_FOUND, "The procedure was not found."},
    {ERROR_BUSY, "The resource is in use."},
    {ERROR_ALREADY_EXISTS, "The object already exists."},
    {ERROR_BAD_EXE_FORMAT, "The file is not a library or program for this system."},
    {ERROR_FILENAME_EXCED_RANGE, "The file name is too long."},
    {ERROR_MORE_DATA, "More data is available."},
    {ERROR_NO_MORE_ITEMS, "There are no more items."},
    {ERROR_MR_MID_NOT_FOUND, "There is no message for this code."},
    {ERROR_DEVICE_NOT_CONNECTED, "The device is not connected."},
    {ERROR_INVALID_WINDOW_HANDLE, "The window handle is not valid."},
    {ERROR_TLW_WITH_WSCHILD, "A top-level window cannot be a child window."},
    {ERROR_CANNOT_FIND_WND_CLASS, "The window class was not found."},
    {ERROR_CLASS_ALREADY_EXISTS, "The window class already exists."},
    {ERROR_CLASS_DOES_NOT_EXIST, "The window class does not exist."},
    {ERROR_CLASS_HAS_WINDOWS, "The window class still has windows."},
    {ERROR_DC_NOT_FOUND, "The device context is not valid."},
    {ERROR_INVALID_THREAD_ID, "The thread identifier is not valid."},
    {ERROR_NO_SYSTEM_RESOURCES, "There are not enough system resources for this operation."},
    {ERROR_INVALID_PIXEL_FORMAT, "The pixel format is not valid."},
    {ERROR_INVALID_OPERATION, "The operation is not valid."},
};

}  // namespace

HMODULE WINAPI LoadLibraryA(LPCSTR fileName) {
  if (!fileName || !*fileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  void* handle = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
  if (handle) {
    t_loadFailure = LoadFailure();
    return static_cast<HMODULE>(handle);
  }
  const char* why = dlerror();
  t_loadFailure.code = _isForeignFile(fileName) ? ERROR_BAD_EXE_FORMAT : ERROR_MOD_NOT_FOUND;
  t_loadFailure.text = why ? why : "";
  trace(QN_PLATFORM_TRACE_DEBUG, "qnPlatform: LoadLibraryA(\"%s\"): %s", fileName, why ? why : "not found");
  SetLastError(t_loadFailure.code);
  return nullptr;
}

BOOL WINAPI FreeLibrary(HMODULE module) {
  if (!module || dlclose(module) != 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR procName) {
  if (!module || !procName || IS_INTRESOURCE(procName)) {
    SetLastError(module ? ERROR_PROC_NOT_FOUND : ERROR_INVALID_HANDLE);
    return nullptr;
  }
  void* sym = dlsym(module, procName);
  if (!sym) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(sym);
}

HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName) {
  if (!moduleName) return static_cast<HMODULE>(_programHandle());
  void* handle = dlopen(moduleName, RTLD_LAZY | RTLD_NOLOAD);
  if (!handle) {
    dlerror();
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  dlclose(handle);  // GetModuleHandleA takes no reference
  return static_cast<HMODULE>(handle);
}

BOOL WINAPI GetModuleHandleExA(DWORD flags, LPCSTR moduleName, HMODULE* module) {
  const DWORD known =
      GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT | GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS;
  if (module) *module = nullptr;
  if (!module || (flags & ~known) ||
      ((flags & GET_MODULE_HANDLE_EX_FLAG_PIN) && (flags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string name;
  if (flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) {
    Dl_info info{};
    struct link_map* map = nullptr;
    if (!moduleName || !dladdr1(moduleName, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) || !map) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return FALSE;
    }
    if (map->l_name) name = map->l_name;  // empty for the program itself
  } else if (moduleName) {
    name = moduleName;
    if (name.empty()) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return FALSE;
    }
  }
  if (name.empty()) {
    *module = static_cast<HMODULE>(_programHandle());
    return TRUE;
  }
  const int pin = (flags & GET_MODULE_HANDLE_EX_FLAG_PIN) ? RTLD_NODELETE : 0;
  void* handle = dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD | pin);
  if (!handle) {
    dlerror();
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  if (flags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT) dlclose(handle);
  *module = static_cast<HMODULE>(handle);
  return TRUE;
}

DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size) {
  if (!fileName && size > 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string path;
  if (!_modulePath(module, path)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  return _copyCut(path, fileName, size);
}

DWORD WINAPI GetFileAttributesA(LPCSTR fileName) {
  if (!fileName || !*fileName) {
    SetLastError(fileName ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_PARAMETER);
    return INVALID_FILE_ATTRIBUTES;
  }
  struct stat st;
  if (stat(fileName, &st) != 0) {
    DWORD code = ERROR_PATH_NOT_FOUND;
    if (errno == EACCES) {
      code = ERROR_ACCESS_DENIED;
    } else if (errno == ENAMETOOLONG) {
      code = ERROR_FILENAME_EXCED_RANGE;
    } else if (errno == ENOENT) {
      // Windows tells a missing file in an existing folder from a missing folder.
      const std::string path(fileName);
      const size_t slash = path.find_last_of('/');
      struct stat folder;
      const std::string folderPath = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
      if (stat(folderPath.c_str(), &folder) == 0 && S_ISDIR(folder.st_mode)) code = ERROR_FILE_NOT_FOUND;
    }
    SetLastError(code);
    return INVALID_FILE_ATTRIBUTES;
  }
  DWORD attributes = 0;
  if (S_ISDIR(st.st_mode))
    attributes |= FILE_ATTRIBUTE_DIRECTORY;
  else if (!(st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)))
    attributes |= FILE_ATTRIBUTE_READONLY;
  const char* slash = std::strrchr(fileName, '/');
  const char* base = slash ? slash + 1 : fileName;
  if (base[0] == '.' && std::strcmp(base, ".") != 0 && std::strcmp(base, "..") != 0)
    attributes |= FILE_ATTRIBUTE_HIDDEN;
  return attributes ? attributes : static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL);
}

DWORD WINAPI FormatMessageA(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPSTR buffer,
                            DWORD size, va_list* arguments) {
  (void)source;
  (void)languageId;
  (void)arguments;  // no text here has inserts
  const DWORD unsupported = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_FROM_HMODULE;
  if (!(flags & FORMAT_MESSAGE_FROM_SYSTEM) || (flags & unsupported) || !buffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string text;
  if (messageId == t_loadFailure.code && !t_loadFailure.text.empty()) {
    text = t_loadFailure.text;
  } else {
    for (const SystemMessage& message : kSystemMessages)
      if (message.code == messageId) text = message.text;
    if (text.empty()) {
      SetLastError(ERROR_MR_MID_NOT_FOUND);
      return 0;
    }
  }
  text += "\r\n";
  if (text.size() >= size) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return static_cast<DWORD>(text.size());
}

UINT WINAPI SetErrorMode(UINT mode) { return g_errorMode.exchange(mode); }

UINT WINAPI GetErrorMode(void) { return g_errorMode.load(); }
