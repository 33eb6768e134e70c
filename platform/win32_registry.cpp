// A read-only registry: a small in-memory store of keys and values. It is
// filled on first use from what Linux knows of the display adapter, or by a
// test script. Names of keys and values compare without case, and
// CurrentControlSet is the same key as ControlSet001, as on Windows.
#include "platform/platform_internal.h"

#include <cstring>

namespace qnPlatformInternal {

namespace {

// Answers registry open, query and close calls from two maps: one holds values under a normalised
// path, the other turns an open handle back into such a path. Stored and requested paths go
// through the same normalisation, so a lookup is a plain map search. The open and query calls take
// the table lock and then trigger the fill, which stores its keys through registrySetKey. A handle
// stands for a path and not for a record, so it outlives a change of the store and then sees
// whatever is there now.
struct Key {
  std::string path;  // as it was given, for diagnostics
  std::vector<RegistryValueData> values;
};

std::map<std::string, Key> g_keys;  // key: normalised path
bool g_filled = false;
std::map<HKEY, std::string> g_open;  // open handles -> normalised path

// Null means the handle is no root, and callers then look in g_open. The names are spelled as
// normalise leaves them, because RegQueryValueExA searches with them directly.
const char* rootName(HKEY key) {
  if (key == HKEY_CLASSES_ROOT) return "hkey_classes_root";
  if (key == HKEY_CURRENT_USER) return "hkey_current_user";
  if (key == HKEY_LOCAL_MACHINE) return "hkey_local_machine";
  if (key == HKEY_USERS) return "hkey_users";
  if (key == HKEY_CURRENT_CONFIG) return "hkey_current_config";
  return nullptr;
}

// Empty parts are dropped, so doubled, leading and trailing separators do not matter:
// "HKLM\\SYSTEM\CurrentControlSet\" becomes "hkey_local_machine\system\controlset001".
std::string normalise(const std::string& path) {
  std::string lower = lowerCase(path);
  std::vector<std::string> parts;
  std::string part;
  for (char c : lower) {
    if (c == '\\' || c == '/') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(part);
  if (!parts.empty() && parts[0] == "hklm") parts[0] = "hkey_local_machine";
  if (!parts.empty() && parts[0] == "hkcu") parts[0] = "hkey_current_user";
  if (parts.size() > 2 && parts[0] == "hkey_local_machine" && parts[1] == "system" &&
      parts[2] == "currentcontrolset") {
    parts[2] = "controlset001";
  }
  std::string result;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) result += '\\';
    result += parts[i];
  }
  return result;
}

void ensureFilled() {
  if (g_filled || script().registryScripted) return;
  // Set even if the machine yields no adapter, so an empty result is not probed for again.
  g_filled = true;
  fillRegistryFromMachine();
}

bool keyExists(const std::string& norm) {
  if (g_keys.count(norm)) return true;
  // Parents of stored keys exist too.
  const std::string prefix = norm + "\\";
  // The map is sorted, so the first key at or after the prefix shows whether there is a child.
  // With only "a\bc\d" stored, "a\bc" is found as a parent; "a\b" is not, since its prefix ends in
  // a backslash.
  auto it = g_keys.lower_bound(prefix);
  return it != g_keys.end() && it->first.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

void registryReplaceWithEmpty() {
  g_keys.clear();
  // Counts as filled, so the emptied store is not refilled from the machine.
  g_filled = true;
}

void registryResetToMachine() {
  g_keys.clear();
  g_filled = false;
}

// Merges into a key that already exists: values of the same name are replaced and the others stay.
// An empty list still creates the key.
void registrySetKey(const std::string& path, const std::vector<RegistryValueData>& values) {
  Key& key = g_keys[normalise(path)];
  key.path = path;
  for (const RegistryValueData& v : values) {
    bool replaced = false;
    for (RegistryValueData& existing : key.values) {
      if (lowerCase(existing.name) == lowerCase(v.name)) {
        existing = v;
        replaced = true;
      }
    }
    if (!replaced) key.values.push_back(v);
  }
}

}  // namespace qnPlatformInternal

using namespace qnPlatformInternal;

LSTATUS WINAPI RegOpenKeyExA(HKEY hKey, LPCSTR subKey, DWORD, REGSAM samDesired, PHKEY result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  // KEY_READ (0x20019) has none of these bits and passes; KEY_ALL_ACCESS (0xF003F) has all three
  // and is refused.
  if (samDesired & (KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK)) {
    return ERROR_ACCESS_DENIED;  // nothing here can be written
  }
  TableGuard guard(tableLock());
  ensureFilled();
  std::string base;
  if (const char* root = rootName(hKey)) {
    base = root;
  } else {
    auto it = g_open.find(hKey);
    if (it == g_open.end()) return ERROR_INVALID_HANDLE;
    base = it->second;
  }
  // A null or empty subkey normalises back to the base, so the same key is opened again under a
  // new handle.
  std::string full = normalise(base + "\\" + (subKey ? subKey : ""));
  if (!keyExists(full)) return ERROR_FILE_NOT_FOUND;
  HKEY handle = reinterpret_cast<HKEY>(newHandleValue());
  g_open[handle] = full;
  *result = handle;
  return ERROR_SUCCESS;
}

LSTATUS WINAPI RegQueryValueExA(HKEY hKey, LPCSTR valueName, LPDWORD reserved, LPDWORD type,
                                LPBYTE data, LPDWORD cbData) {
  if (reserved || (data && !cbData)) return ERROR_INVALID_PARAMETER;
  TableGuard guard(tableLock());
  ensureFilled();
  std::string path;
  if (const char* root = rootName(hKey)) {
    path = root;
  } else {
    auto it = g_open.find(hKey);
    if (it == g_open.end()) return ERROR_INVALID_HANDLE;
    path = it->second;
  }
  // A key that exists only as the parent of stored keys can be opened but has no record here, so a
  // query on it ends as not found.
  auto key = g_keys.find(path);
  if (key == g_keys.end()) return ERROR_FILE_NOT_FOUND;
  const std::string wanted = lowerCase(valueName ? valueName : "");
  for (const RegistryValueData& v : key->second.values) {
    if (lowerCase(v.name) != wanted) continue;
    const DWORD size = static_cast<DWORD>(v.data.size());
    if (type) *type = v.type;
    if (!data) {
      if (cbData) *cbData = size;
      return ERROR_SUCCESS;
    }
    // The type is already written at this point, so a caller with too small a buffer learns both
    // type and size; its data stays untouched.
    if (*cbData < size) {
      *cbData = size;
      return ERROR_MORE_DATA;
    }
    if (size) std::memcpy(data, v.data.data(), size);
    *cbData = size;
    return ERROR_SUCCESS;
  }
  return ERROR_FILE_NOT_FOUND;
}

LSTATUS WINAPI RegCloseKey(HKEY hKey) {
  if (rootName(hKey)) return ERROR_SUCCESS;
  TableGuard guard(tableLock());
  if (!g_open.erase(hKey)) return ERROR_INVALID_HANDLE;
  return ERROR_SUCCESS;
}
