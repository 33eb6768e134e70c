// What the system registry knows about the primary graphics adapter and its
// driver: names, BIOS and DAC texts, video memory, driver version, and the
// Catalyst versions on ATI hardware. It only feeds the capability report;
// nothing the renderer decides depends on it, so every missing key or value
// is simply skipped. The registry is only read, never written.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "qnRendererOpenGL.h"
#include "qnTraceMgr.h"

namespace {

constexpr int kValueBufferSize = 256;
constexpr int kDeviceMapBufferSize = 512;

const char* const kVideoDeviceMapKey = "HARDWARE\\DEVICEMAP\\VIDEO";
const char* const kVideoDeviceMapValue = "\\Device\\Video0";
const char* const kAdapterKeyFormat = "SYSTEM\\ControlSet001\\Control\\Video\\{%s}\\0000";
const char* const kDisplayClassKeyFormat =
    "SYSTEM\\ControlSet001\\Control\\Class\\{4D36E968-E325-11CE-BFC1-08002BE10318}\\000%d";
constexpr int kDisplayClassKeyCount = 4;

qnTraceMgr* _trace() { return qnTraceMgr::getInstance(); }

HKEY _openKey(const char* path) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return nullptr;
  return key;
}

void _closeKey(HKEY& key) {
  if (key) RegCloseKey(key);
  key = nullptr;
}

// A text value of at most 255 characters; a longer one does not fit the
// read buffer and counts as missing.
bool _readText(HKEY key, const char* name, char (&out)[kValueBufferSize + 1]) {
  std::memset(out, 0, sizeof(out));
  DWORD size = kValueBufferSize;
  if (RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<LPBYTE>(out), &size) != ERROR_SUCCESS)
    return false;
  out[kValueBufferSize - 1] = '\0';
  return true;
}

// The HardwareInformation values are UTF-16 text stored as raw bytes; their
// characters are plain ASCII in practice, so dropping the zero bytes gives
// the readable name.
bool _readUtf16AsText(HKEY key, const char* name, char (&out)[kValueBufferSize + 1]) {
  unsigned char raw[kValueBufferSize];
  std::memset(raw, 0, sizeof(raw));
  DWORD size = sizeof(raw);
  std::memset(out, 0, sizeof(out));
  if (RegQueryValueExA(key, name, nullptr, nullptr, raw, &size) != ERROR_SUCCESS) return false;
  const DWORD limit = size < kValueBufferSize - 1 ? size : kValueBufferSize - 1;
  int length = 0;
  for (DWORD i = 0; i < limit; ++i)
    if (raw[i] != 0) out[length++] = static_cast<char>(raw[i]);
  out[length] = '\0';
  return true;
}

bool _readDword(HKEY key, const char* name, DWORD* out) {
  DWORD value = 0;
  DWORD size = sizeof(value);
  if (RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<LPBYTE>(&value), &size) != ERROR_SUCCESS)
    return false;
  *out = value;
  return true;
}

// Walks the display devices up to the primary one. Returns whether the
// primary one was found; `device` holds the last device enumerated either
// way (all zero when there was none).
bool _findPrimaryDisplayDevice(DISPLAY_DEVICEA* device) {
  std::memset(device, 0, sizeof(*device));
  DISPLAY_DEVICEA candidate;
  for (DWORD n = 0;; ++n) {
    std::memset(&candidate, 0, sizeof(candidate));
    candidate.cb = sizeof(candidate);
    if (!EnumDisplayDevicesA(nullptr, n, &candidate, 0)) return false;
    *device = candidate;
    if (candidate.StateFlags & DISPLAY_DEVICE_PRIMARY_DEVICE) return true;
  }
}

// The registry path of a display device's key, from "System" on; false when
// its DeviceKey names none.
bool _adapterKeyPathOf(const DISPLAY_DEVICEA& device, char (&path)[kDeviceMapBufferSize]) {
  char deviceKey[kDeviceMapBufferSize];
  std::memset(deviceKey, 0, sizeof(deviceKey));
  std::strncpy(deviceKey, device.DeviceKey, std::min<size_t>(sizeof(device.DeviceKey), sizeof(deviceKey) - 1));
  const char* system = std::strstr(deviceKey, "System");
  if (!system) return false;
  std::memset(path, 0, sizeof(path));
  std::strncpy(path, system, sizeof(path) - 1);
  return true;
}

bool _providerMatchesVendor(const char* provider, QN_GPU_VENDOR vendor) {
  if (std::strstr(provider, "NVIDIA")) return vendor == QN_GPU_VENDOR_NVIDIA;
  return std::strstr(provider, "ATI") && vendor == QN_GPU_VENDOR_ATI;
}

// A key whose "OpenGLDriverName" names a library that really loads.
bool _namesLoadableOpenGLDriver(HKEY key) {
  char driver[kValueBufferSize + 1];
  if (!_readText(key, "OpenGLDriverName", driver)) return false;
  HMODULE module = LoadLibraryA(driver);
  if (!module) return false;
  FreeLibrary(module);
  return true;
}

void _displayClassKeyPath(int index, char (&path)[kDeviceMapBufferSize]) {
  std::snprintf(path, sizeof(path), kDisplayClassKeyFormat, index);
}

}  // namespace

// The values both variants read from the adapter's key, stored and reported
// in this order.
static void _readAdapterValues(qnHardwareCaps& caps, HKEY key) {
  char text[kValueBufferSize + 1];
  if (_readText(key, "Device Description", text)) {
    caps.setDeviceDescriptionStr(text);
    _logInfo("Video Device Description: [%s]", caps.getDeviceDescriptionStr());
  }
  if (caps.getGPUVendor() == QN_GPU_VENDOR_ATI) {
    if (_readText(key, "Catalyst_Version", text)) {
      caps.setCatalystVersionStr(text);
      _logInfo("Catalyst Drivers Version: [%s]", caps.getCatalystVersionStr());
    }
    if (_readText(key, "ReleaseVersion", text)) {
      caps.setCatalystReleaseVersionStr(text);
      _logInfo("Catalyst Release Version: [%s]", caps.getCatalystReleaseVersionStr());
    }
  }
  if (_readUtf16AsText(key, "HardwareInformation.AdapterString", text)) {
    caps.setAdapterStr(text);
    _logInfo("Video Adapter: [%s]", caps.getAdapterStr());
  }
  if (_readUtf16AsText(key, "HardwareInformation.BiosString", text)) {
    caps.setBiosStr(text);
    _logInfo("Video Adapter Bios: [%s]", caps.getBiosStr());
  }
  if (_readUtf16AsText(key, "HardwareInformation.ChipType", text)) {
    caps.setChipTypeStr(text);
    _logInfo("Video Adapter Chip Type: [%s]", caps.getChipTypeStr());
  }
  if (_readUtf16AsText(key, "HardwareInformation.DacType", text)) {
    caps.setDacTypeStr(text);
    _logInfo("Video Adapter DAC Type: [%s]", caps.getDacTypeStr());
  }
  DWORD memorySize = 0;
  if (_readDword(key, "HardwareInformation.MemorySize", &memorySize)) {
    caps.m_videoMemorySize = memorySize;
    _logInfo("Video Memory Size Detected: %d Mb.", static_cast<int>(memorySize >> 20));
  }
}

// Driver version, description and date; the display-device variant reports
// them, the older one only stores them.
static void _readDriverValues(qnHardwareCaps& caps, HKEY key, bool report) {
  char text[kValueBufferSize + 1];
  if (_readText(key, "DriverVersion", text)) {
    caps.setDriverVersionStr(text);
    if (report) _logInfo("Video Driver Version: [%s]", caps.getDriverVersionStr());
  }
  if (_readText(key, "DriverDesc", text)) {
    caps.setDriverDescStr(text);
    if (report) _logInfo("Video Driver Description: [%s]", caps.getDriverDescStr());
  }
  if (_readText(key, "DriverDate", text)) {
    caps.setDriverDateStr(text);
    if (report) _logInfo("Video Driver Date: [%s]", caps.getDriverDateStr());
  }
}

// Systems before major version 6: the adapter key comes from the primary
// display device or, failing that, from the video device map; the driver's
// values come from the display class key whose provider is the GPU vendor.
void qnRendererOpenGL::_initGraphicsControllerData() {
  char adapterKeyPath[kDeviceMapBufferSize];
  std::memset(adapterKeyPath, 0, sizeof(adapterKeyPath));
  bool haveAdapterKeyPath = false;

  DISPLAY_DEVICEA device;
  if (_findPrimaryDisplayDevice(&device)) haveAdapterKeyPath = _adapterKeyPathOf(device, adapterKeyPath);

  if (!haveAdapterKeyPath) {
    HKEY map = _openKey(kVideoDeviceMapKey);
    char value[kDeviceMapBufferSize + 1];
    std::memset(value, 0, sizeof(value));
    DWORD size = kDeviceMapBufferSize;
    if (map && RegQueryValueExA(map, kVideoDeviceMapValue, nullptr, nullptr, reinterpret_cast<LPBYTE>(value), &size) ==
                   ERROR_SUCCESS) {
      // The value names the adapter by the identifier between its braces.
      const DWORD length = size < kDeviceMapBufferSize ? size : kDeviceMapBufferSize;
      const char* open = std::strchr(value, '{');
      if (!open || !std::strchr(value, '}') || open >= value + length) {
        _trace()->logTrace(QN_TRACE_LEVEL_ERROR,
                           "qnRendererOpenGL::_initGraphicsControllerData(): a serious error has been encountered. "
                           "Abort detection #1.");
        _closeKey(map);
        return;
      }
      char identifier[kValueBufferSize + 1];
      int collected = 0;
      const char* p = open + 1;
      for (;; ++p) {
        if (p >= value + length || *p == '\0' || collected >= kValueBufferSize) {
          _trace()->logTrace(QN_TRACE_LEVEL_ERROR,
                             "qnRendererOpenGL::_initGraphicsControllerData(): a serious error has been encountered. "
                             "Abort detection #2.");
          _closeKey(map);
          return;
        }
        if (*p == '}') break;
        identifier[collected++] = *p;
      }
      identifier[collected] = '\0';
      std::snprintf(adapterKeyPath, sizeof(adapterKeyPath), kAdapterKeyFormat, identifier);
      haveAdapterKeyPath = true;
    }
    _closeKey(map);
  }

  if (haveAdapterKeyPath) {
    HKEY adapter = _openKey(adapterKeyPath);
    if (adapter) {
      _readAdapterValues(m_hardwareCaps, adapter);
      DWORD swapInterval = 0;
      if (_readDword(adapter, "OGL_DefaultSwapInterval", &swapInterval))
        _logInfo("OGL_DefaultSwapInterval: %d.", static_cast<int>(swapInterval));
      _closeKey(adapter);
    }
  }

  // Every class key whose provider is the GPU vendor is read; the last one
  // that could be opened stays open as the fall-back for the version.
  HKEY lastOpened = nullptr;
  bool driverKeyFound = false;
  for (int index = 0; index < kDisplayClassKeyCount; ++index) {
    char path[kDeviceMapBufferSize];
    _displayClassKeyPath(index, path);
    HKEY key = _openKey(path);
    if (!key) continue;
    _closeKey(lastOpened);
    lastOpened = key;
    char provider[kValueBufferSize + 1];
    if (_readText(key, "ProviderName", provider) && _providerMatchesVendor(provider, m_hardwareCaps.getGPUVendor())) {
      _readDriverValues(m_hardwareCaps, key, false);
      driverKeyFound = true;
    }
  }
  if (!driverKeyFound && lastOpened) {
    char text[kValueBufferSize + 1];
    if (_readText(lastOpened, "DriverVersion", text)) m_hardwareCaps.setDriverVersionStr(text);
  }
  _closeKey(lastOpened);
}

// Systems of major version 6 and up: the driver key is the first of the
// adapter key and the display class keys that names a loadable OpenGL driver.
void qnRendererOpenGL::_initGraphicsControllerData_v6() {
  DISPLAY_DEVICEA device;
  _findPrimaryDisplayDevice(&device);
  char adapterKeyPath[kDeviceMapBufferSize];
  if (!_adapterKeyPathOf(device, adapterKeyPath)) return;

  HKEY driverKey = _openKey(adapterKeyPath);
  if (driverKey && !_namesLoadableOpenGLDriver(driverKey)) _closeKey(driverKey);

  for (int index = 0; !driverKey && index < kDisplayClassKeyCount; ++index) {
    char path[kDeviceMapBufferSize];
    _displayClassKeyPath(index, path);
    driverKey = _openKey(path);
    if (driverKey && !_namesLoadableOpenGLDriver(driverKey)) _closeKey(driverKey);
  }
  if (!driverKey) return;

  _readAdapterValues(m_hardwareCaps, driverKey);
  _readDriverValues(m_hardwareCaps, driverKey, true);
  _closeKey(driverKey);
}
