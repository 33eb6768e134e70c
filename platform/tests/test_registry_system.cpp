// System version, display devices and the registry:
// first as this machine answers, then as scripted Windows systems do.
#include <gtest/gtest.h>

#include <sys/utsname.h>

#include <cstring>
#include <string>
#include <thread>

#include "platform/scripted_driver.h"
#include "platform/win32_api.h"

namespace {

// Any failure, including a value longer than the buffer, comes back as "<missing>", and type is
// then left untouched. On success the string stops at the first zero byte, so the terminator that
// the registry counts in the size is not part of the result.
std::string readText(HKEY key, const char* name, DWORD* type = nullptr) {
  char buffer[512] = {0};
  DWORD size = sizeof(buffer);
  DWORD t = 0;
  if (RegQueryValueExA(key, name, nullptr, &t, reinterpret_cast<LPBYTE>(buffer), &size) != ERROR_SUCCESS) {
    return "<missing>";
  }
  if (type) *type = t;
  return std::string(buffer);
}

// What the renderer does with a raw UTF-16 value: keep the non-zero bytes.
std::string plainFromUtf16(HKEY key, const char* name) {
  BYTE buffer[256] = {0};
  DWORD size = sizeof(buffer);
  DWORD type = 0;
  if (RegQueryValueExA(key, name, nullptr, &type, buffer, &size) != ERROR_SUCCESS) return "<missing>";
  EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
  std::string out;
  // In UTF-16 little-endian "GTX" is 47 00 54 00 58 00, and dropping the zeros leaves the three
  // letters. This holds only for characters below 256, whose high byte is zero. An odd byte count
  // or a missing terminator does no harm, as size limits the loop.
  for (DWORD i = 0; i < size && i < 255; ++i) {
    if (buffer[i]) out += static_cast<char>(buffer[i]);
  }
  return out;
}

// Walks the device list until the primary one turns up and leaves its data in dd. The loop needs
// no condition of its own: enumeration fails past the last device, and that ends it with false.
bool primaryDevice(DISPLAY_DEVICEA* dd) {
  for (DWORD n = 0;; ++n) {
    // The structure is cleared and cb set again in each round, because the call needs the size and
    // nothing of the previous device may remain.
    std::memset(dd, 0, sizeof(*dd));
    dd->cb = sizeof(*dd);
    if (!EnumDisplayDevicesA(nullptr, n, dd, 0)) return false;
    if (dd->StateFlags & DISPLAY_DEVICE_PRIMARY_DEVICE) return true;
  }
}

TEST(SystemVersion, ReportsAnNt61SystemCarryingTheRealKernel) {
  OSVERSIONINFOA v{};
  v.dwOSVersionInfoSize = sizeof(v);
  ASSERT_TRUE(GetVersionExA(&v));
  EXPECT_EQ(v.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
  EXPECT_EQ(v.dwMajorVersion, 6u);
  EXPECT_EQ(v.dwMinorVersion, 1u);
  struct utsname u;
  ASSERT_EQ(uname(&u), 0);
  // The service pack text carries the release string of the running kernel, so the expected value
  // is taken from uname and not fixed here.
  EXPECT_NE(std::string(v.szCSDVersion).find(u.release), std::string::npos);

  OSVERSIONINFOEXA ex{};
  // The extended structure begins with the same fields as the plain one. The size is what tells
  // the call which of them it was given, so it must be set before the cast. The 12 used below fits
  // neither.
  ex.dwOSVersionInfoSize = sizeof(ex);
  EXPECT_TRUE(GetVersionExA(reinterpret_cast<LPOSVERSIONINFOA>(&ex)));
  EXPECT_EQ(ex.wProductType, VER_NT_WORKSTATION);
  OSVERSIONINFOA bad{};
  bad.dwOSVersionInfoSize = 12;
  EXPECT_FALSE(GetVersionExA(&bad));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_FALSE(GetVersionExA(nullptr));
}

TEST(MachineRegistry, PrimaryAdapterKeyDescribesTheAdapterAndNamesALoadableDriver) {
  DISPLAY_DEVICEA dd;
  ASSERT_TRUE(primaryDevice(&dd)) << "no display adapter: run under scripts/with-display.sh";
  EXPECT_TRUE(dd.StateFlags & DISPLAY_DEVICE_ATTACHED_TO_DESKTOP);
  // DeviceKey is a full path such as \Registry\Machine\System\..., while RegOpenKeyExA wants one
  // relative to HKEY_LOCAL_MACHINE. The pointer to "System" skips that prefix. The search respects
  // case.
  const char* system = std::strstr(dd.DeviceKey, "System");
  ASSERT_NE(system, nullptr) << dd.DeviceKey;
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, system, 0, KEY_READ, &key), ERROR_SUCCESS);
  DWORD type = 0;
  EXPECT_EQ(readText(key, "Device Description", &type), dd.DeviceString);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(plainFromUtf16(key, "HardwareInformation.AdapterString"), dd.DeviceString);
  EXPECT_NE(plainFromUtf16(key, "HardwareInformation.ChipType"), "<missing>");
  EXPECT_NE(readText(key, "DriverDesc"), "<missing>");
  std::string driver = readText(key, "OpenGLDriverName");
  ASSERT_NE(driver, "<missing>");
  // The driver name must be more than text: the library is loaded to prove that it resolves, then
  // released to keep the reference count even.
  HMODULE module = LoadLibraryA(driver.c_str());
  EXPECT_NE(module, nullptr) << driver;
  if (module) {
    EXPECT_TRUE(FreeLibrary(module));
  }
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);

  // The older route through the video device map reaches the same key.
  HKEY map = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\VIDEO", 0, KEY_READ, &map), ERROR_SUCCESS);
  std::string video = readText(map, "\\Device\\Video0");
  RegCloseKey(map);
  // The value is a path with an id in braces. For one ending in \Video\{1234}\0000 the substring
  // is {1234}: the + 1 keeps the closing brace. Both positions are asserted before they are used
  // in the subtraction.
  size_t open = video.find('{'), close = video.find('}');
  ASSERT_NE(open, std::string::npos);
  ASSERT_NE(close, std::string::npos);
  std::string byId = "SYSTEM\\ControlSet001\\Control\\Video\\" + video.substr(open, close - open + 1) + "\\0000";
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, byId.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
  EXPECT_EQ(readText(key, "Device Description"), dd.DeviceString);
  RegCloseKey(key);
}

TEST(MachineRegistry, QueriesBehaveAsOnWindows) {
  DISPLAY_DEVICEA dd;
  ASSERT_TRUE(primaryDevice(&dd));
  HKEY key = nullptr;
  // Key and value names compare without case; CurrentControlSet is ControlSet001.
  std::string path = std::strstr(dd.DeviceKey, "System");
  // Upper-casing the whole path changes the control set's name as well as the key names, so one
  // open call covers the comparison without case.
  for (char& c : path) c = static_cast<char>(toupper(c));
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
  DWORD size = 0, type = 0;
  // Without a data buffer the query reports just type and size. The size counts the terminating
  // zero, hence the + 1 below.
  ASSERT_EQ(RegQueryValueExA(key, "device description", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  const DWORD needed = size;
  EXPECT_EQ(needed, std::strlen(dd.DeviceString) + 1);
  char small[2];
  // On entry size is the room in the buffer, on return the bytes needed. Two bytes are too few, so
  // the call must fail and still raise size to the full length, which lets a caller allocate and
  // retry.
  size = sizeof(small);
  EXPECT_EQ(RegQueryValueExA(key, "Device Description", nullptr, nullptr, reinterpret_cast<LPBYTE>(small), &size),
            ERROR_MORE_DATA);
  EXPECT_EQ(size, needed);
  EXPECT_EQ(RegQueryValueExA(key, "No Such Value", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  // A buffer without a size is refused, since the call could not know how much it may write.
  EXPECT_EQ(RegQueryValueExA(key, "Device Description", nullptr, nullptr, reinterpret_cast<LPBYTE>(small), nullptr),
            ERROR_INVALID_PARAMETER);
  // Sub-keys open relative to an open key.
  HKEY control = nullptr, child = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\ControlSet001\\Control", 0, KEY_READ, &control), ERROR_SUCCESS);
  EXPECT_EQ(RegOpenKeyExA(control, "Class\\{4D36E968-E325-11CE-BFC1-08002BE10318}\\0000", 0, KEY_READ, &child),
            ERROR_SUCCESS);
  RegCloseKey(child);
  RegCloseKey(control);
  RegCloseKey(key);
  // Closing twice must be detected, so a closed handle may not stay valid or be accepted silently.
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Nothing", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE", 0, KEY_ALL_ACCESS, &key), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegOpenKeyExA(reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x44)), "x", 0, KEY_READ, &key),
            ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE", 0, KEY_READ, nullptr), ERROR_INVALID_PARAMETER);
}

// ---- scripted Windows systems -------------------------------------------------

class ScriptedSystem : public ::testing::Test {
 protected:
  // Version, devices and registry are scripted for the whole process, so they are dropped after
  // each test, also after one that stopped at an ASSERT.
  void TearDown() override { qnScriptedDriver::reset(); }
};

TEST_F(ScriptedSystem, DisplayDeviceVariantOfAnNt6System) {
  using qnScriptedDriver::RegistryValue;
  qnScriptedDriver::setSystemVersion(6, 0, 6002);
  DISPLAY_DEVICEA secondary{}, primary{};
  std::strcpy(secondary.DeviceName, "\\\\.\\DISPLAYV1");
  std::strcpy(primary.DeviceName, "\\\\.\\DISPLAY1");
  std::strcpy(primary.DeviceString, "NVIDIA GeForce 8800 GTX");
  primary.StateFlags = DISPLAY_DEVICE_PRIMARY_DEVICE | DISPLAY_DEVICE_ATTACHED_TO_DESKTOP;
  std::strcpy(primary.DeviceKey,
              "\\Registry\\Machine\\System\\CurrentControlSet\\Control\\Video\\{1234}\\0000");
  // The secondary device comes first, so primaryDevice() has to look past entry 0 and judge by the
  // flags, not by position.
  qnScriptedDriver::setDisplayDevices({secondary, primary});
  // The key is stored under ControlSet001 while the primary device's DeviceKey says
  // CurrentControlSet. The open call below succeeds only if both names lead to the same key in a
  // scripted registry too.
  qnScriptedDriver::setRegistryKey(
      "HKEY_LOCAL_MACHINE\\SYSTEM\\ControlSet001\\Control\\Video\\{1234}\\0000",
      {RegistryValue::text("Device Description", "NVIDIA GeForce 8800 GTX"),
       RegistryValue::utf16("HardwareInformation.AdapterString", "GeForce 8800 GTX"),
       RegistryValue::binary("HardwareInformation.MemorySize", {0, 0, 0, 0x10}),
       RegistryValue::text("OpenGLDriverName", "libc.so.6"),
       RegistryValue::text("DriverVersion", "7.15.11.6921")});

  OSVERSIONINFOA v{};
  v.dwOSVersionInfoSize = sizeof(v);
  ASSERT_TRUE(GetVersionExA(&v));
  EXPECT_EQ(v.dwMajorVersion, 6u);
  EXPECT_EQ(v.dwMinorVersion, 0u);
  EXPECT_EQ(v.dwBuildNumber, 6002u);

  DISPLAY_DEVICEA dd;
  ASSERT_TRUE(primaryDevice(&dd));
  EXPECT_STREQ(dd.DeviceName, "\\\\.\\DISPLAY1");
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, std::strstr(dd.DeviceKey, "System"), 0, KEY_READ, &key),
            ERROR_SUCCESS);
  EXPECT_EQ(plainFromUtf16(key, "HardwareInformation.AdapterString"), "GeForce 8800 GTX");
  DWORD memory = 0, size = sizeof(memory);
  ASSERT_EQ(RegQueryValueExA(key, "HardwareInformation.MemorySize", nullptr, nullptr,
                             reinterpret_cast<LPBYTE>(&memory), &size),
            ERROR_SUCCESS);
  // The bytes 0, 0, 0, 0x10 read as a little-endian DWORD are 0x10000000, or 268435456. Shifted
  // right by 20 bits that is 256, the size in megabytes.
  EXPECT_EQ(memory >> 20, 256u);
  EXPECT_EQ(readText(key, "DriverVersion"), "7.15.11.6921");
  RegCloseKey(key);
  // The machine's own keys are gone while the script holds the registry.
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\VIDEO", 0, KEY_READ, &key),
            ERROR_FILE_NOT_FOUND);
}

TEST_F(ScriptedSystem, VideoDeviceMapVariantOfAnNt5System) {
  using qnScriptedDriver::RegistryValue;
  qnScriptedDriver::setSystemVersion(5, 1, 2600, VER_PLATFORM_WIN32_NT, "Service Pack 2");
  // With an empty device list enumeration fails at index 0, leaving the video device map as the
  // way to the adapter's key.
  qnScriptedDriver::setDisplayDevices({});
  qnScriptedDriver::setRegistryKey(
      "HKLM\\HARDWARE\\DEVICEMAP\\VIDEO",
      {RegistryValue::text("\\Device\\Video0",
                           "\\Registry\\Machine\\System\\ControlSet001\\Control\\Video\\{ABCD-1}\\0000")});
  qnScriptedDriver::setRegistryKey("HKLM\\SYSTEM\\ControlSet001\\Control\\Video\\{ABCD-1}\\0000",
                                   {RegistryValue::dword("OGL_DefaultSwapInterval", 1)});
  OSVERSIONINFOA v{};
  v.dwOSVersionInfoSize = sizeof(v);
  ASSERT_TRUE(GetVersionExA(&v));
  EXPECT_EQ(v.dwMajorVersion, 5u);
  EXPECT_STREQ(v.szCSDVersion, "Service Pack 2");
  DISPLAY_DEVICEA dd{};
  dd.cb = sizeof(dd);
  EXPECT_FALSE(EnumDisplayDevicesA(nullptr, 0, &dd, 0));

  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\ControlSet001\\Control\\Video\\{ABCD-1}\\0000", 0,
                          KEY_READ, &key),
            ERROR_SUCCESS);
  DWORD interval = 0, size = sizeof(interval), type = 0;
  ASSERT_EQ(RegQueryValueExA(key, "OGL_DefaultSwapInterval", nullptr, &type, reinterpret_cast<LPBYTE>(&interval),
                             &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(interval, 1u);
  RegCloseKey(key);

  // Reset is called inside the test as well, to show that the machine's own version and keys
  // return at once. The structure v is used again with the size set earlier.
  qnScriptedDriver::reset();
  ASSERT_TRUE(GetVersionExA(&v));
  EXPECT_EQ(v.dwMajorVersion, 6u);
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\VIDEO", 0, KEY_READ, &key), ERROR_SUCCESS);
  RegCloseKey(key);
}

TEST(LastError, IsKeptPerThread) {
  SetLastError(1234);
  // The start value 99 differs from what is expected, so a 0 afterwards must have been read in the
  // new thread. That thread then sets 77, which must not show up in this one. The join makes
  // reading seen here well defined.
  DWORD seen = 99;
  std::thread other([&] {
    seen = GetLastError();
    SetLastError(77);
  });
  other.join();
  EXPECT_EQ(seen, 0u);
  EXPECT_EQ(GetLastError(), 1234u);
}

}  // namespace
