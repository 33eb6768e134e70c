// System version, display devices and the registry's adapter data.
//
// The adapter is what sysfs shows under /sys/class/drm (PCI ids, kernel
// driver, VRAM size and video BIOS where the driver publishes them), named
// by the GL driver itself when GLX_MESA_query_renderer can ask it. Without a
// DRM device (a virtual machine, Xvfb) the adapter is the X screen and its
// GL renderer, usually a software rasterizer. Nothing is made up: a fact
// Linux does not know stays out of the registry, so the renderer's report
// leaves it out too.
#include "platform/platform_internal.h"

#include <dirent.h>
#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>

namespace qnPlatformInternal {

namespace {

// Probes the display adapter and offers the result as registry values and as a Win32 display
// device; the Windows version query is answered here too, from uname. probeAdapter reads the DRM
// device first and the X screen second, so the GL driver's answers refine or replace what the
// kernel gave. adapter() keeps the record for the life of the process. The GUID made from it names
// the video key in the registry and also appears in the device's DeviceKey, which lets a program
// go from one to the other. Scripted version and device data take the place of the machine's.
struct AdapterInfo {
  bool present = false;
  bool attached = false;  // an X screen shows it
  std::string name;
  std::string chip;
  std::string bios;
  std::string deviceId;  // Windows-style hardware id
  std::string kernelDriver;
  std::string provider;
  std::string driverVersion;
  std::string driverDesc;
  std::string driverDate;
  std::string glLibrary;
  unsigned long long memory = 0;  // bytes; 0 when unknown
  // Kept without braces; the code that builds key paths adds them.
  std::string guid;
};

// A missing or unreadable file gives an empty string, which probeAdapter takes as unknown.
std::string readLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  if (in) std::getline(in, line);
  while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
  return line;
}

// The last part of the link's target: a driver link to "../../bus/pci/drivers/i915" gives "i915".
// readlink adds no NUL, hence the byte held back for it.
std::string linkName(const std::string& path) {
  char buffer[512];
  ssize_t n = readlink(path.c_str(), buffer, sizeof(buffer) - 1);
  if (n <= 0) return "";
  buffer[n] = '\0';
  const char* slash = std::strrchr(buffer, '/');
  return slash ? slash + 1 : buffer;
}

// Base 16 also accepts the "0x" that sysfs writes in front of ids: "0x00ff" gives 255. Empty text
// gives 0.
unsigned long parseHex(const std::string& text) {
  return text.empty() ? 0 : std::strtoul(text.c_str(), nullptr, 16);
}

// The library that really implements GL for this process: the GLVND vendor
// library or the DRI driver, whichever is loaded.
int findGLLibrary(struct dl_phdr_info* info, size_t, void* data) {
  auto* out = static_cast<std::string*>(data);
  const char* name = info->dlpi_name;
  // The walk reports the main program with an empty name; it is not a candidate.
  if (!name || !*name) return 0;
  const char* base = std::strrchr(name, '/');
  base = base ? base + 1 : name;
  bool vendorLib = std::strncmp(base, "libGLX_", 7) == 0;
  bool driLib = std::strstr(base, "_dri.so") != nullptr;
  // A vendor library replaces a DRI driver found earlier, and the non-zero return then ends the
  // walk. Among DRI drivers the first one stays.
  if (vendorLib || (driLib && out->empty())) *out = name;
  return vendorLib ? 1 : 0;
}

// Month, day and year in UTC without leading zeros. For 5 March 2021 tm_mon is 2 and tm_year is
// 121, which gives "3-5-2021". A path that cannot be read gives an empty string, and the registry
// then has no DriverDate.
std::string fileDate(const std::string& path) {
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0) return "";
  struct tm tmv;
  gmtime_r(&st.st_mtime, &tmv);
  char text[32];
  std::snprintf(text, sizeof(text), "%d-%d-%d", tmv.tm_mon + 1, tmv.tm_mday, tmv.tm_year + 1900);
  return text;
}

std::string makeGuid(const std::string& seed) {
  // FNV-1a spread over 128 bits: stable for one adapter, distinct between adapters.
  unsigned long long h1 = 1469598103934665603ULL, h2 = 1099511628211ULL ^ 0x9E3779B97F4A7C15ULL;
  for (unsigned char c : seed) {
    h1 = (h1 ^ c) * 1099511628211ULL;
    h2 = (h2 ^ c) * 0x100000001B3ULL + 0x9E37ULL;
  }
  char text[40];
  // The first three groups hold all 64 bits of h1 (32, 16 and 16), the last two all 64 of h2 (16
  // and 48). With the hyphens that is 36 characters, so the buffer has room for the NUL.
  std::snprintf(text, sizeof(text), "%08llX-%04llX-%04llX-%04llX-%012llX", (h1 >> 32) & 0xFFFFFFFFULL,
                (h1 >> 16) & 0xFFFFULL, h1 & 0xFFFFULL, (h2 >> 48) & 0xFFFFULL, h2 & 0xFFFFFFFFFFFFULL);
  return text;
}

typedef Bool (*PFNQUERYRENDERERINTEGER)(Display*, int, int, int, unsigned int*);
typedef const char* (*PFNQUERYRENDERERSTRING)(Display*, int, int, int);

AdapterInfo probeAdapter() {
  AdapterInfo a;
  // 1. The DRM device: the boot VGA device if there are several.
  std::string card;
  if (DIR* dir = opendir("/sys/class/drm")) {
    while (dirent* e = readdir(dir)) {
      std::string n = e->d_name;
      // Connectors such as "card0-HDMI-A-1" sit in the same directory; the hyphen tells them from
      // the cards.
      if (n.compare(0, 4, "card") != 0 || n.find('-') != std::string::npos) continue;
      std::string dev = "/sys/class/drm/" + n + "/device";
      if (readLine(dev + "/vendor").empty()) continue;
      // The first card with a vendor id stands until one marked as the boot VGA device turns up.
      // readdir promises no order, so the mark is what makes the choice firm.
      if (card.empty() || readLine(dev + "/boot_vga") == "1") card = dev;
    }
    closedir(dir);
  }
  unsigned long vendor = 0, device = 0;
  if (!card.empty()) {
    a.present = true;
    vendor = parseHex(readLine(card + "/vendor"));
    device = parseHex(readLine(card + "/device"));
    unsigned long subVendor = parseHex(readLine(card + "/subsystem_vendor"));
    unsigned long subDevice = parseHex(readLine(card + "/subsystem_device"));
    a.kernelDriver = linkName(card + "/driver");
    char id[128];
    // The subsystem part puts the device before the vendor, as Windows hardware ids do. Vendor
    // 0x12, device 0xAB, subsystem vendor 0x34 and subsystem device 0xCD give
    // "PCI\VEN_0012&DEV_00AB&SUBSYS_00CD0034".
    std::snprintf(id, sizeof(id), "PCI\\VEN_%04lX&DEV_%04lX&SUBSYS_%04lX%04lX", vendor, device,
                  subDevice, subVendor);
    a.deviceId = id;
    char chip[128];
    std::snprintf(chip, sizeof(chip), "PCI %04lx:%04lx (%s)", vendor, device,
                  a.kernelDriver.empty() ? "no kernel driver" : a.kernelDriver.c_str());
    a.chip = chip;
    // The PCI text serves as the name unless the GL driver supplies a better one below.
    a.name = chip;
    std::string vram = readLine(card + "/mem_info_vram_total");
    // This sysfs file holds a decimal byte count, unlike the hexadecimal id files.
    if (!vram.empty()) a.memory = std::strtoull(vram.c_str(), nullptr, 10);
    a.bios = readLine(card + "/vbios_version");
  }

  // 2. The GL driver behind the X screen.
  Display* dpy = display();
  if (dpy) {
    a.present = true;
    a.attached = true;
    auto queryInt = reinterpret_cast<PFNQUERYRENDERERINTEGER>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXQueryRendererIntegerMESA")));
    auto queryString = reinterpret_cast<PFNQUERYRENDERERSTRING>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXQueryRendererStringMESA")));
    const char* ext = glXQueryExtensionsString(dpy, defaultScreen());
    // glXGetProcAddressARB may return a pointer for a function the driver does not support, so the
    // extension string has to name it as well.
    bool mesaQuery = ext && std::strstr(ext, "GLX_MESA_query_renderer") && queryInt && queryString;
    if (mesaQuery) {
      const char* vendorName = queryString(dpy, defaultScreen(), 0, 0x8183 /* VENDOR_ID */);
      const char* deviceName = queryString(dpy, defaultScreen(), 0, 0x8184 /* DEVICE_ID */);
      if (deviceName && *deviceName) a.name = deviceName;
      if (vendorName && *vendorName) a.provider = vendorName;
      unsigned int version[3] = {0, 0, 0};
      if (queryInt(dpy, defaultScreen(), 0, 0x8185 /* VERSION */, version)) {
        char text[64];
        std::snprintf(text, sizeof(text), "%u.%u.%u", version[0], version[1], version[2]);
        a.driverVersion = text;
      }
      // Both start at 0, so a query that fails adds no memory size. The driver answers in
      // megabytes, and the shift by 20 makes bytes: 512 becomes 536870912. A size already read
      // from sysfs is kept.
      unsigned int unified = 0, megabytes = 0;
      queryInt(dpy, defaultScreen(), 0, 0x8188 /* UNIFIED_MEMORY */, &unified);
      queryInt(dpy, defaultScreen(), 0, 0x8187 /* VIDEO_MEMORY */, &megabytes);
      // Memory shared with the system is not video memory.
      if (!a.memory && !unified && megabytes) a.memory = static_cast<unsigned long long>(megabytes) << 20;
      // Starts at 1 so that a failed query does not label the adapter a software rasterizer.
      unsigned int accelerated = 1;
      queryInt(dpy, defaultScreen(), 0, 0x8186 /* ACCELERATED */, &accelerated);
      if (card.empty()) a.chip = accelerated ? a.name : "software rasterizer";
    } else {
      // Without the extension, the vendor and version of the GLX client library stand in for the
      // driver's. With a DRM card the name stays the PCI text.
      const char* client = glXGetClientString(dpy, GLX_VENDOR);
      if (client) a.provider = client;
      const char* clientVersion = glXGetClientString(dpy, GLX_VERSION);
      if (clientVersion) a.driverVersion = clientVersion;
      if (card.empty()) {
        a.name = std::string("X screen of ") + ServerVendor(dpy);
        a.chip = a.name;
      }
    }
    if (card.empty()) a.deviceId = "ROOT\\DISPLAY\\0000";
  }
  // Neither a DRM card nor an X screen: the record stays empty, and users of it must test
  // `present` first.
  if (!a.present) return a;

  dl_iterate_phdr(findGLLibrary, &a.glLibrary);
  if (a.glLibrary.empty()) {
    // Nothing loaded yet: name the GLVND vendor library if it can be found.
    for (const char* lib : {"libGLX_mesa.so.0", "libGLX_nvidia.so.0", "libGL.so.1"}) {
      if (void* h = dlopen(lib, RTLD_LAZY | RTLD_LOCAL)) {
        Dl_info info{};
        // dladdr needs an address inside the library to tell its path, so any symbol it exports
        // will do; vendor libraries for GLVND export __glx_Main.
        void* sym = dlsym(h, "__glx_Main");
        if (!sym) sym = dlsym(h, "glXGetProcAddressARB");
        // Copied into the string before dlclose, because dli_fname may point into memory that goes
        // away with the library.
        if (sym && dladdr(sym, &info) && info.dli_fname) a.glLibrary = info.dli_fname;
        dlclose(h);
        if (!a.glLibrary.empty()) break;
      }
    }
  }
  a.driverDate = fileDate(a.glLibrary);
  const char* base = std::strrchr(a.glLibrary.c_str(), '/');
  std::string libName = base ? base + 1 : a.glLibrary;
  // Provider "Mesa", library "libGLX_mesa.so.0" and kernel driver "i915" give "Mesa OpenGL driver
  // (libGLX_mesa.so.0), kernel driver i915".
  a.driverDesc = (a.provider.empty() ? std::string("OpenGL") : a.provider) + " OpenGL driver";
  if (!libName.empty()) a.driverDesc += " (" + libName + ")";
  if (!a.kernelDriver.empty()) a.driverDesc += ", kernel driver " + a.kernelDriver;
  // The driver's version and date are left out of the seed, so an update that changes only these
  // keeps the same registry path.
  a.guid = makeGuid(a.deviceId + "|" + a.name + "|" + a.kernelDriver);
  return a;
}

// The reference can be used after the lock is released, since the record is not written again once
// probed. A registry call already holds the table lock when its fill gets here, so the lock must
// allow the same thread to take it twice.
const AdapterInfo& adapter() {
  static AdapterInfo info;
  static bool probed = false;
  TableGuard guard(tableLock());
  if (!probed) {
    info = probeAdapter();
    probed = true;
  }
  return info;
}

RegistryValueData textValue(const std::string& name, const std::string& value) {
  RegistryValueData v;
  v.name = name;
  v.type = REG_SZ;
  v.data.assign(value.begin(), value.end());
  // The NUL is part of the stored size, as is usual for REG_SZ: "abc" takes 4 bytes.
  v.data.push_back(0);
  return v;
}

// Widens each byte to a little-endian 16-bit unit and ends with a zero unit: "AB" becomes 41 00 42
// 00 00 00.
RegistryValueData utf16Value(const std::string& name, const std::string& value) {
  RegistryValueData v;
  v.name = name;
  v.type = REG_BINARY;
  for (unsigned char c : value) {
    v.data.push_back(c);
    v.data.push_back(0);
  }
  v.data.push_back(0);
  v.data.push_back(0);
  return v;
}

const char* const kDisplayClass = "{4D36E968-E325-11CE-BFC1-08002BE10318}";

}  // namespace

void fillRegistryFromMachine() {
  const AdapterInfo& a = adapter();
  if (!a.present) return;
  std::vector<RegistryValueData> values;
  values.push_back(textValue("Device Description", a.name));
  values.push_back(utf16Value("HardwareInformation.AdapterString", a.name));
  values.push_back(utf16Value("HardwareInformation.ChipType", a.chip));
  if (!a.bios.empty()) values.push_back(utf16Value("HardwareInformation.BiosString", a.bios));
  if (a.memory) {
    // Stored as 32 bits, as Windows does; larger sizes are cut to what fits.
    DWORD size = a.memory > 0xFFFFFFFFULL ? 0xFFFFFFFFu : static_cast<DWORD>(a.memory);
    RegistryValueData v;
    v.name = "HardwareInformation.MemorySize";
    v.type = REG_BINARY;
    // Lowest byte first: 0x10000000 (256 MB) is stored as 00 00 00 10.
    for (int i = 0; i < 4; ++i) v.data.push_back(static_cast<unsigned char>((size >> (8 * i)) & 0xFF));
    values.push_back(v);
  }
  if (!a.glLibrary.empty()) values.push_back(textValue("OpenGLDriverName", a.glLibrary));
  if (!a.driverVersion.empty()) values.push_back(textValue("DriverVersion", a.driverVersion));
  values.push_back(textValue("DriverDesc", a.driverDesc));
  if (!a.driverDate.empty()) values.push_back(textValue("DriverDate", a.driverDate));
  if (!a.provider.empty()) values.push_back(textValue("ProviderName", a.provider));

  const std::string videoKey = "SYSTEM\\ControlSet001\\Control\\Video\\{" + a.guid + "}\\0000";
  registrySetKey("HKEY_LOCAL_MACHINE\\" + videoKey, values);
  registrySetKey(std::string("HKEY_LOCAL_MACHINE\\SYSTEM\\ControlSet001\\Control\\Class\\") +
                     kDisplayClass + "\\0000",
                 values);
  // This value leads a program to the video key. It is built from the same videoKey string as the
  // key itself, so the two must change together.
  registrySetKey("HKEY_LOCAL_MACHINE\\HARDWARE\\DEVICEMAP\\VIDEO",
                 {textValue("\\Device\\Video0", "\\Registry\\Machine\\" + videoKey)});
}

}  // namespace qnPlatformInternal

using namespace qnPlatformInternal;

// The size field, set by the caller, says which of the two structures it passed; any other size is
// refused.
BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA versionInfo) {
  if (!versionInfo || (versionInfo->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA) &&
                       versionInfo->dwOSVersionInfoSize != sizeof(OSVERSIONINFOEXA))) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  // The larger structure is filled in both cases. The smaller one has the same leading fields, so
  // copying only the caller's size at the end serves both.
  OSVERSIONINFOEXA v{};
  {
    TableGuard guard(tableLock());
    if (script().versionScripted) v = script().version;
  }
  // Also reached when a script leaves the major version at 0.
  if (!v.dwMajorVersion) {
    // The engine's code paths are those of an NT 6.1 system; the build and
    // service-pack text carry the real kernel.
    v.dwMajorVersion = 6;
    v.dwMinorVersion = 1;
    v.dwPlatformId = VER_PLATFORM_WIN32_NT;
    v.wProductType = VER_NT_WORKSTATION;
    struct utsname u;
    if (uname(&u) == 0) {
      unsigned major = 0, minor = 0, patch = 0;
      std::sscanf(u.release, "%u.%u.%u", &major, &minor, &patch);
      // Release "5.15.120-generic" gives 5 * 10000 + 15 * 100 + 99 = 51599. The patch level stops
      // at 99 so that it cannot spill into the minor version's digits.
      v.dwBuildNumber = major * 10000 + minor * 100 + (patch > 99 ? 99 : patch);
      std::string text = std::string(u.sysname) + " " + u.release;
      std::strncpy(v.szCSDVersion, text.c_str(), sizeof(v.szCSDVersion) - 1);
    }
  }
  const DWORD size = versionInfo->dwOSVersionInfoSize;
  v.dwOSVersionInfoSize = size;
  std::memcpy(versionInfo, &v, size);
  return TRUE;
}

BOOL WINAPI EnumDisplayDevicesA(LPCSTR device, DWORD devNum, PDISPLAY_DEVICEA displayDevice,
                                DWORD) {
  // A structure that ends before DeviceID is accepted: 4 + 32 + 128 + 4 = 168 bytes.
  const DWORD minimum = offsetof(DISPLAY_DEVICEA, DeviceID);
  if (!displayDevice || displayDevice->cb < minimum) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (device) return FALSE;  // monitors of an adapter are not enumerated
  std::vector<DISPLAY_DEVICEA> devices;
  bool scripted;
  {
    TableGuard guard(tableLock());
    scripted = script().devicesScripted;
    // Copied under the lock, so the rest can work without holding it.
    if (scripted) devices = script().devices;
  }
  if (!scripted) {
    const AdapterInfo& a = adapter();
    if (a.present) {
      DISPLAY_DEVICEA d{};
      std::snprintf(d.DeviceName, sizeof(d.DeviceName), "\\\\.\\DISPLAY1");
      std::snprintf(d.DeviceString, sizeof(d.DeviceString), "%s", a.name.c_str());
      d.StateFlags = DISPLAY_DEVICE_PRIMARY_DEVICE | (a.attached ? DISPLAY_DEVICE_ATTACHED_TO_DESKTOP : 0);
      std::snprintf(d.DeviceID, sizeof(d.DeviceID), "%s", a.deviceId.c_str());
      // Names CurrentControlSet while the values are stored under ControlSet001; normalise in the
      // registry code makes them one key.
      std::string key = "\\Registry\\Machine\\System\\CurrentControlSet\\Control\\Video\\{" + a.guid + "}\\0000";
      std::strncpy(d.DeviceKey, key.c_str(), sizeof(d.DeviceKey) - 1);
      devices.push_back(d);
    }
  }
  // An index past the end returns FALSE, which is how a caller counting up from 0 knows to stop.
  if (devNum >= devices.size()) return FALSE;
  // Copies no more than the caller's cb and no more than the structure holds, and leaves cb itself
  // alone. With cb at 168, the 164 bytes after it are written: name, description and flags.
  DWORD cb = displayDevice->cb > sizeof(DISPLAY_DEVICEA) ? static_cast<DWORD>(sizeof(DISPLAY_DEVICEA))
                                                           : displayDevice->cb;
  std::memcpy(reinterpret_cast<char*>(displayDevice) + sizeof(DWORD),
              reinterpret_cast<const char*>(&devices[devNum]) + sizeof(DWORD), cb - sizeof(DWORD));
  return TRUE;
}
