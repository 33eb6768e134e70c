// Scripted driver: lets a test program stand in for graphics drivers and
// Windows systems this machine does not have. Tests only; the product never
// calls anything declared here.
//
// How it works
// - Pixel formats, WGL extensions, the registry, display devices and the
//   system version live inside the platform layer, so the layer answers from
//   the script directly: ChoosePixelFormat, DescribePixelFormat,
//   wglGetPixelFormatAttribivARB, wglGetExtensionsStringARB,
//   wglGetProcAddress, RegOpenKeyExA/RegQueryValueExA, EnumDisplayDevicesA
//   and GetVersionExA all consult it first.
//   A scripted pixel format is backed by the closest real FBConfig, so
//   SetPixelFormat, wglCreateContext and drawing still run on the real
//   driver; only what the format says about itself comes from the script.
// - GL strings and limits (glGetString, glGetIntegerv, glGetFloatv) are
//   called by the renderer straight from the GL library, not through the
//   layer. A test executable that wants to script them links the object
//   library qnPlatformScriptedGL (CMake: qn_platform_use_scripted_gl(target)).
//   That object defines glGetString, glGetIntegerv and glGetFloatv in the
//   executable and exports them, so every GL call of the process, including
//   those of a plug-in built and linked normally and loaded with dlopen,
//   reaches them first (the executable precedes every library in symbol
//   lookup). They answer scripted names from the script and forward all
//   others to the real driver found with dlsym(RTLD_NEXT).
//   wglGetProcAddress answers null for names the script hides, so a
//   scripted driver can lack entry points as well as strings.
// - Every setter replaces one part of the script; reset() returns the whole
//   layer to the real machine. The script is process-wide and guarded by a
//   lock; change it while no other thread draws.
#pragma once

#include <string>
#include <vector>

#include "platform/win32_api.h"

namespace qnScriptedDriver {

// One pixel format of a scripted driver, as WGL_ARB_pixel_format reports it.
struct PixelFormat {
  int colorBits = 32;  // WGL_COLOR_BITS_ARB (alpha included, as drivers report it)
  int alphaBits = 8;
  int depthBits = 24;
  int stencilBits = 8;
  int samples = 0;  // 0: no sample buffers; n > 0: one sample buffer with n samples
  bool doubleBuffer = true;
  bool drawToWindow = true;
  bool supportOpenGL = true;
  int acceleration = WGL_FULL_ACCELERATION_ARB;
};

// Replaces the pixel-format list. attribEntryPoints false: the driver lacks
// WGL_ARB_pixel_format (wglGetPixelFormatAttribivARB, wglChoosePixelFormatARB
// resolve to null and the name leaves the extension string).
// WGL_ARB_multisample is listed exactly when an entry has samples.
QN_PLATFORM_CPP_API void setPixelFormats(const std::vector<PixelFormat>& formats, bool attribEntryPoints = true);
// The driver offers no WGL_ARB_extensions_string at all.
QN_PLATFORM_CPP_API void setExtensionsStringAvailable(bool available);
// Offers WGL_EXT_swap_control whatever GLX says; the interval is then kept
// by the layer (and passed on to GLX where GLX can take it).
QN_PLATFORM_CPP_API void setSwapControl(bool offered);

// Failures of a driver that lists a format but cannot serve it: SetPixelFormat
// or wglCreateContext then fails with ERROR_INVALID_PIXEL_FORMAT. Flags may
// be combined; reset() clears them.
enum Refusal : unsigned int {
  REFUSE_NOTHING = 0,
  REFUSE_SET_PIXEL_FORMAT = 1,
  REFUSE_CREATE_CONTEXT = 2,
};
QN_PLATFORM_CPP_API void setRefusals(unsigned int refusals);

// GetVersionExA answers this system.
QN_PLATFORM_CPP_API void setSystemVersion(DWORD major, DWORD minor, DWORD build,
                      DWORD platformId = VER_PLATFORM_WIN32_NT, const char* csdVersion = "");

// A registry value of the scripted store.
struct RegistryValue {
  std::string name;
  DWORD type = REG_NONE;
  std::vector<unsigned char> data;

  QN_PLATFORM_CPP_API static RegistryValue text(const std::string& name, const std::string& value);
  QN_PLATFORM_CPP_API static RegistryValue binary(const std::string& name, const std::vector<unsigned char>& value);
  QN_PLATFORM_CPP_API static RegistryValue dword(const std::string& name, DWORD value);
  // UTF-16LE bytes of value with the terminating NUL, as a REG_BINARY.
  QN_PLATFORM_CPP_API static RegistryValue utf16(const std::string& name, const std::string& value);
};

// Replaces the registry with an empty store (all keys gone).
QN_PLATFORM_CPP_API void clearRegistry();
// Adds or replaces a key of the scripted store. path starts with the root
// ("HKEY_LOCAL_MACHINE\\SYSTEM\\...", or the short "HKLM\\...").
QN_PLATFORM_CPP_API void setRegistryKey(const std::string& path, const std::vector<RegistryValue>& values);

// EnumDisplayDevicesA answers these devices in this order.
QN_PLATFORM_CPP_API void setDisplayDevices(const std::vector<DISPLAY_DEVICEA>& devices);

// GL strings and limits of another driver.
QN_PLATFORM_CPP_API void setGLString(unsigned int name, const std::string& value);  // GL_VENDOR, GL_VERSION...
QN_PLATFORM_CPP_API void setGLIntegers(unsigned int pname, const std::vector<int>& values);
QN_PLATFORM_CPP_API void setGLFloats(unsigned int pname, const std::vector<float>& values);
// wglGetProcAddress answers null for this name.
QN_PLATFORM_CPP_API void hideProc(const std::string& name);

// Back to the real machine for every part of the script.
QN_PLATFORM_CPP_API void reset();

// Look-ups used by the GL interposer (and by tests). Each answers true and
// fills the result when the script has a value for the name.
QN_PLATFORM_CPP_API bool lookupGLString(unsigned int name, const unsigned char** value);
QN_PLATFORM_CPP_API bool lookupGLIntegers(unsigned int pname, int* values);
QN_PLATFORM_CPP_API bool lookupGLFloats(unsigned int pname, float* values);

}  // namespace qnScriptedDriver
