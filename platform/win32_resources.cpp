// The program's resource table. Programs register their blocks from static
// constructors, which may run before any other part of the layer, so the
// table is a function-local static with its own lock.
#include "platform/win32_resources.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace {

struct ResourceRecord {
  const void* data = nullptr;
  DWORD size = 0;
};

// Integer names and types are kept as "#<number>", as Windows spells them in
// text, so that "#1000" and MAKEINTRESOURCEA(1000) are the same resource.
std::string keyOf(LPCSTR name) {
  if (IS_INTRESOURCE(name)) return "#" + std::to_string(static_cast<unsigned>(LOWORD(name)));
  std::string s(name);
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

struct ResourceTable {
  std::mutex lock;
  // Records are never removed, so a handle stays valid for the process.
  std::map<std::pair<std::string, std::string>, std::unique_ptr<ResourceRecord>> entries;
};

ResourceTable& table() {
  static ResourceTable* t = new ResourceTable;  // outlives every static destructor
  return *t;
}

}  // namespace

void qnPlatformRegisterResource(int id, const char* type, const void* data, unsigned long size) {
  if (!type || (!data && size)) return;
  ResourceTable& t = table();
  std::lock_guard<std::mutex> guard(t.lock);
  auto& slot = t.entries[{keyOf(type), keyOf(MAKEINTRESOURCEA(id))}];
  if (!slot) slot = std::make_unique<ResourceRecord>();
  slot->data = data;
  slot->size = static_cast<DWORD>(size);
}

HRSRC WINAPI FindResourceA(HMODULE, LPCSTR name, LPCSTR type) {
  if (!name || !type) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  ResourceTable& t = table();
  std::lock_guard<std::mutex> guard(t.lock);
  auto it = t.entries.find({keyOf(type), keyOf(name)});
  if (it == t.entries.end()) {
    SetLastError(1814L);  // ERROR_RESOURCE_NAME_NOT_FOUND
    return nullptr;
  }
  return reinterpret_cast<HRSRC>(it->second.get());
}

// The registered blocks are already in memory: loading is a lookup.
HGLOBAL WINAPI LoadResource(HMODULE, HRSRC resInfo) {
  if (!resInfo) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return const_cast<void*>(reinterpret_cast<const ResourceRecord*>(resInfo)->data);
}

LPVOID WINAPI LockResource(HGLOBAL resData) { return resData; }

DWORD WINAPI SizeofResource(HMODULE, HRSRC resInfo) {
  if (!resInfo) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return reinterpret_cast<const ResourceRecord*>(resInfo)->size;
}
