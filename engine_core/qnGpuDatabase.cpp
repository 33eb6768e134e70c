// The engine's GPU database and the adapter identity it is searched with.
// The levels tell what a controller generation can do; the demo, for one,
// offers hardware instancing only from level 400 on.
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/win32_api.h"
#include "qnHardwareCaps.h"

namespace Quarnel_nsp {
namespace {

// One known controller. A row with deviceId 0 stands for a family and can be reached only through
// the renderer-string search.
struct GpuEntry {
  uint32_t vendorId;  // PCI vendor: 0x10DE NVIDIA, 0x1002 ATI
  uint32_t deviceId;  // 0: known by name only
  const char* name;   // as it appears in GL_RENDERER
  int level;
};

const GpuEntry kGpuDatabase[] = {
    {0x10DE, 0x0301, "GeForce FX 5800", 200},    {0x10DE, 0x0331, "GeForce FX 5900", 200},
    {0x10DE, 0x0040, "GeForce 6800 Ultra", 300}, {0x10DE, 0x0045, "GeForce 6800 GT", 300},
    {0x10DE, 0x0041, "GeForce 6800", 300},       {0x10DE, 0x0140, "GeForce 6600 GT", 300},
    {0x10DE, 0x0141, "GeForce 6600", 300},       {0x10DE, 0x0091, "GeForce 7800 GTX", 300},
    {0x10DE, 0x0290, "GeForce 7900 GTX", 300},   {0x10DE, 0x0191, "GeForce 8800 GTX", 400},
    {0x10DE, 0x0193, "GeForce 8800 GTS", 400},   {0x10DE, 0x0400, "GeForce 8600 GTS", 400},
    {0x10DE, 0x0402, "GeForce 8600 GT", 400},    {0x10DE, 0x0421, "GeForce 8500 GT", 400},
    {0x10DE, 0x0612, "GeForce 9800 GTX", 400},   {0x10DE, 0x05E1, "GeForce GTX 280", 400},
    {0x10DE, 0x05E2, "GeForce GTX 260", 400},    {0x10DE, 0x019D, "Quadro FX 5600", 400},
    {0x10DE, 0x06C0, "GeForce GTX 480", 500},    {0x10DE, 0, "GeForce GTX", 400},
    {0x1002, 0x7249, "Radeon X1900", 300},       {0x1002, 0x7100, "Radeon X1800", 300},
    {0x1002, 0x9400, "Radeon HD 2900", 400},     {0x1002, 0x9501, "Radeon HD 3870", 400},
    {0x1002, 0x9440, "Radeon HD 4870", 400},
};
constexpr int kNumEntries = static_cast<int>(sizeof(kGpuDatabase) / sizeof(kGpuDatabase[0]));

// Tries the part at each position of the text, folding case byte by byte. An empty text contains
// nothing, not even an empty part.
bool _containsIgnoringCase(const char* text, const char* part) {
  const size_t n = std::strlen(part);
  for (; *text; ++text) {
    size_t i = 0;
    while (i < n && text[i] &&
           std::tolower(static_cast<unsigned char>(text[i])) == std::tolower(static_cast<unsigned char>(part[i])))
      ++i;
    if (i == n) return true;
  }
  return false;
}

// "PCI\VEN_10DE&DEV_0191&..." -> the hex number after `key`, 0 when absent.
uint32_t _hexAfter(const char* id, const char* key) {
  const char* at = std::strstr(id, key);
  // strtoul stops at the first character that is not a hex digit, so "DEV_0191&SUBSYS" yields
  // 0x0191.
  return at ? static_cast<uint32_t>(std::strtoul(at + std::strlen(key), nullptr, 16)) : 0;
}

}  // namespace

// Walks the display adapters until it meets the primary one with a PCI device path and takes both
// ids from that path. If the list ends first, both ids stay 0.
void qnHardwareCaps::NVIDIA_ControlPanelData_Read() {
  m_pciVendorId = 0;
  m_pciDeviceId = 0;
  // Set before the search, so a search that finds nothing is remembered too and is not repeated on
  // each lookup; init() clears it.
  m_pciIdsRead = true;
  DISPLAY_DEVICEA device;
  for (DWORD index = 0;; ++index) {
    std::memset(&device, 0, sizeof(device));
    // Windows requires the structure size to be filled in before the call.
    device.cb = sizeof(device);
    if (!EnumDisplayDevicesA(nullptr, index, &device, 0)) return;
    if (!(device.StateFlags & DISPLAY_DEVICE_PRIMARY_DEVICE) || std::strncmp(device.DeviceID, "PCI\\", 4) != 0)
      continue;
    m_pciVendorId = _hexAfter(device.DeviceID, "VEN_");
    m_pciDeviceId = _hexAfter(device.DeviceID, "DEV_");
    return;
  }
}

// Reads the ids on first use and then needs both vendor and device to match. Returns -1 when there
// is no exact row.
int qnHardwareCaps::GPU_DB_GetIndexFromDeviceID() {
  if (!m_pciIdsRead) NVIDIA_ControlPanelData_Read();
  // Without this test, an NVIDIA adapter whose device id could not be read would match the
  // name-only row, which also carries device 0.
  if (m_pciDeviceId == 0) return -1;
  for (int i = 0; i < kNumEntries; ++i)
    if (kGpuDatabase[i].deviceId == m_pciDeviceId && kGpuDatabase[i].vendorId == m_pciVendorId) return i;
  return -1;
}

// The longest matching name wins, whatever the table order. "GeForce 6800 Ultra/PCI" contains both
// "GeForce 6800" (12 characters) and "GeForce 6800 Ultra" (18), and the second is chosen. "GeForce
// GTX 285" matches only the family row "GeForce GTX" and so gets level 400.
int qnHardwareCaps::GPU_DB_GetIndexFromRendererString(const char* rendererStr) {
  if (!rendererStr || !rendererStr[0]) return -1;
  int best = -1;
  size_t bestLength = 0;
  for (int i = 0; i < kNumEntries; ++i) {
    const size_t length = std::strlen(kGpuDatabase[i].name);
    if (length > bestLength && _containsIgnoringCase(rendererStr, kGpuDatabase[i].name)) {
      best = i;
      bestLength = length;
    }
  }
  return best;
}

// Accepts the -1 of a failed search and passes it on as level -1, so callers can chain the two
// calls without a test between them.
int qnHardwareCaps::GPU_DB_Getlevel(int index) {
  return index >= 0 && index < kNumEntries ? kGpuDatabase[index].level : -1;
}

const char* qnHardwareCaps::GPU_DB_GetName(int index) {
  return index >= 0 && index < kNumEntries ? kGpuDatabase[index].name : nullptr;
}

int qnHardwareCaps::GPU_DB_GetNumEntries() { return kNumEntries; }

}  // namespace Quarnel_nsp
