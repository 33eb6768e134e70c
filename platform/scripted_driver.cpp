// The script of the scripted driver (see scripted_driver.h). The product
// never sets it, so every look-up here answers "not scripted".
#include "platform/platform_internal.h"

#include <cmath>
#include <cstring>

namespace qnPlatformInternal {

// Keeps one process-wide record of scripted answers, which the setters fill and the look-ups read.
// The record is built on first use and handed out by reference, so a caller holds tableLock() for
// as long as it works with it. That lock is recursive, so a setter may call on into the layer's
// format and registry functions while holding it. For GL values a map entry itself means
// "scripted"; several other parts carry a separate flag. reset() swaps in a fresh record and then
// brings formats and registry back in line.
Script& script() {
  static Script s;
  return s;
}

}  // namespace qnPlatformInternal

using namespace qnPlatformInternal;

namespace qnScriptedDriver {

void setPixelFormats(const std::vector<PixelFormat>& formats, bool attribEntryPoints) {
  TableGuard guard(tableLock());
  // The flag is separate from the list, so an empty list still counts as scripted.
  script().formatsScripted = true;
  script().formats = formats;
  script().attribEntryPoints = attribEntryPoints;
  invalidateScriptedFormats();
}

void setExtensionsStringAvailable(bool available) {
  TableGuard guard(tableLock());
  script().extensionsString = available;
}

void setSwapControl(bool offered) {
  TableGuard guard(tableLock());
  // Two flags tell "scripted as absent" from "not scripted": setSwapControl(false) leaves the
  // first true and the second false.
  script().swapControlScripted = true;
  script().swapControl = offered;
}

void setRefusals(unsigned int refusals) {
  TableGuard guard(tableLock());
  // Replaces the whole set of flags: 1 followed by 2 leaves only 2, and refusing both takes 3 in
  // one call.
  script().refusals = refusals;
}

void setSystemVersion(DWORD major, DWORD minor, DWORD build, DWORD platformId,
                      const char* csdVersion) {
  TableGuard guard(tableLock());
  OSVERSIONINFOEXA& v = script().version;
  std::memset(&v, 0, sizeof(v));
  v.dwMajorVersion = major;
  v.dwMinorVersion = minor;
  v.dwBuildNumber = build;
  v.dwPlatformId = platformId;
  // Copies at most size - 1 characters; the memset above has already zeroed the last byte, so a
  // long text is cut but still terminated. Null becomes an empty text.
  std::strncpy(v.szCSDVersion, csdVersion ? csdVersion : "", sizeof(v.szCSDVersion) - 1);
  v.wProductType = VER_NT_WORKSTATION;
  script().versionScripted = true;
}

RegistryValue RegistryValue::text(const std::string& name, const std::string& value) {
  RegistryValue v;
  v.name = name;
  v.type = REG_SZ;
  v.data.assign(value.begin(), value.end());
  // The terminating NUL counts as data: "abc" gives 4 bytes.
  v.data.push_back(0);
  return v;
}

RegistryValue RegistryValue::binary(const std::string& name,
                                    const std::vector<unsigned char>& value) {
  RegistryValue v;
  v.name = name;
  v.type = REG_BINARY;
  v.data = value;
  return v;
}

RegistryValue RegistryValue::dword(const std::string& name, DWORD value) {
  RegistryValue v;
  v.name = name;
  v.type = REG_DWORD;
  // Low byte first on any host: 0x12345678 is stored as 78 56 34 12.
  for (int i = 0; i < 4; ++i) v.data.push_back(static_cast<unsigned char>((value >> (8 * i)) & 0xFF));
  return v;
}

RegistryValue RegistryValue::utf16(const std::string& name, const std::string& value) {
  RegistryValue v;
  v.name = name;
  v.type = REG_BINARY;
  // Plain characters only need the zero high byte; other UTF-8 sequences
  // are decoded so that the test can script any product name.
  for (size_t i = 0; i < value.size();) {
    unsigned char c = static_cast<unsigned char>(value[i]);
    unsigned int code = c;
    size_t len = 1;
    // The bytes C3 A9 give (3 << 6) | 0x29 = 0xE9, stored as E9 00. A lead byte too close to the
    // end fails the length test and goes out as its own value, so nothing past the string is read.
    if (c >= 0xC0 && c < 0xE0 && i + 1 < value.size()) {
      code = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(value[i + 1]) & 0x3Fu);
      len = 2;
    } else if (c >= 0xE0 && i + 2 < value.size()) {
      code = ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(value[i + 1]) & 0x3Fu) << 6) |
             (static_cast<unsigned char>(value[i + 2]) & 0x3Fu);
      len = 3;
    }
    v.data.push_back(static_cast<unsigned char>(code & 0xFF));
    v.data.push_back(static_cast<unsigned char>((code >> 8) & 0xFF));
    i += len;
  }
  v.data.push_back(0);
  v.data.push_back(0);
  return v;
}

void clearRegistry() {
  TableGuard guard(tableLock());
  script().registryScripted = true;
  registryReplaceWithEmpty();
}

void setRegistryKey(const std::string& path, const std::vector<RegistryValue>& values) {
  TableGuard guard(tableLock());
  // Only the first key empties the store; later calls add to it, since the flag is then set.
  if (!script().registryScripted) {
    script().registryScripted = true;
    registryReplaceWithEmpty();
  }
  std::vector<RegistryValueData> data;
  for (const RegistryValue& v : values) data.push_back({v.name, v.type, v.data});
  registrySetKey(path, data);
}

void setDisplayDevices(const std::vector<DISPLAY_DEVICEA>& devices) {
  TableGuard guard(tableLock());
  script().devicesScripted = true;
  script().devices = devices;
}

void setGLString(unsigned int name, const std::string& value) {
  TableGuard guard(tableLock());
  script().glStrings[name] = value;
}

void setGLIntegers(unsigned int pname, const std::vector<int>& values) {
  TableGuard guard(tableLock());
  script().glIntegers[pname] = values;
  // A name lives in one map only. Each look-up tries its own type first, so a leftover entry would
  // keep answering with the old value.
  script().glFloats.erase(pname);
}

void setGLFloats(unsigned int pname, const std::vector<float>& values) {
  TableGuard guard(tableLock());
  script().glFloats[pname] = values;
  script().glIntegers.erase(pname);
}

void hideProc(const std::string& name) {
  TableGuard guard(tableLock());
  script().hiddenProcs.push_back(name);
}

void reset() {
  TableGuard guard(tableLock());
  // Read before the next line clears it; the registry is rebuilt only if a script had replaced it.
  const bool hadRegistry = script().registryScripted;
  script() = Script();
  invalidateScriptedFormats();
  if (hadRegistry) registryResetToMachine();
}

bool lookupGLString(unsigned int name, const unsigned char** value) {
  TableGuard guard(tableLock());
  auto it = script().glStrings.find(name);
  if (it == script().glStrings.end()) return false;
  // The string stays in the script until the script changes, as a driver's
  // strings stay valid while its context lives.
  *value = reinterpret_cast<const unsigned char*>(it->second.c_str());
  return true;
}

bool lookupGLIntegers(unsigned int pname, int* values) {
  TableGuard guard(tableLock());
  auto it = script().glIntegers.find(pname);
  if (it != script().glIntegers.end()) {
    // No count is passed, so values must have room for everything scripted under this name. On a
    // miss it is left untouched.
    for (size_t i = 0; i < it->second.size(); ++i) values[i] = it->second[i];
    return true;
  }
  auto f = script().glFloats.find(pname);
  if (f != script().glFloats.end()) {
    // Rounds to nearest, halves away from zero: 2.5 gives 3.
    for (size_t i = 0; i < f->second.size(); ++i) values[i] = static_cast<int>(std::lround(f->second[i]));
    return true;
  }
  return false;
}

bool lookupGLFloats(unsigned int pname, float* values) {
  TableGuard guard(tableLock());
  auto it = script().glFloats.find(pname);
  if (it != script().glFloats.end()) {
    for (size_t i = 0; i < it->second.size(); ++i) values[i] = it->second[i];
    return true;
  }
  auto n = script().glIntegers.find(pname);
  if (n != script().glIntegers.end()) {
    // Integers beyond 2^24 may lose their low bits: 16777217 becomes 16777216.
    for (size_t i = 0; i < n->second.size(); ++i) values[i] = static_cast<float>(n->second[i]);
    return true;
  }
  return false;
}

}  // namespace qnScriptedDriver
