// Shared state of the platform layer. Not for callers: only the layer's own
// source units include this. Everything here lives once per process, inside
// the library, whichever module (engine core, plug-in, program) calls in.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <GL/glx.h>

#include <atomic>
#include <condition_variable>
#include <cstdarg>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win32_api.h"
#include "platform/scripted_driver.h"

namespace qnPlatformInternal __attribute__((visibility("hidden"))) {

// Diagnostics (platform_trace.h) with printf formatting.
void trace(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// One recursive lock guards every table of the layer and the script. It is
// never held while a window procedure runs or while a thread waits.
std::recursive_mutex& tableLock();
typedef std::lock_guard<std::recursive_mutex> TableGuard;

// Handles are small numbers looked up in tables, so that a stale or forged
// handle is refused instead of being dereferenced.
uintptr_t newHandleValue();

// ---- X connection --------------------------------------------------------
// The one Display of the process, opened on first use after XInitThreads.
// Null (with a trace, once) when no X server can be reached.
Display* display();
int defaultScreen();
Atom atom(const char* name);

// Catches X errors raised by the requests made while it lives (the default
// Xlib handler would end the process). failed() syncs and reports.
class XErrorTrap {
 public:
  XErrorTrap();
  ~XErrorTrap();
  bool failed(unsigned char* errorCode = nullptr);

 private:
  unsigned long m_firstSerial;
};

// ---- windows -------------------------------------------------------------
// Height of a window's menu bar, as GetSystemMetrics(SM_CYMENU) gives it.
const int kMenuBarHeight = 20;

struct WindowRecord {
  HWND hwnd = nullptr;
  ::Window xwin = 0;
  ::Window glChild = 0;  // carries the pixel format's visual; fills the client area
  Colormap glColormap = 0;
  std::string className;
  WNDPROC proc = nullptr;
  DWORD style = 0;
  DWORD exStyle = 0;
  HWND parent = nullptr;
  HMENU menu = nullptr;
  HINSTANCE instance = nullptr;
  LONG_PTR userData = 0;
  LONG_PTR id = 0;
  DWORD thread = 0;
  int x = 0, y = 0;
  int width = 0, height = 0;  // client size
  // Height of the menu strip above the client area (top-level windows with
  // a menu): the X window is that much taller than the client area, and the
  // client area (the GL child, input coordinates) starts below the strip.
  int menuHeight = 0;
  std::string title;
  bool shown = false;      // mapped by ShowWindow
  bool minimized = false;  // iconified (by us or by the window manager)
  bool needsPaint = false;
  bool needsErase = false;
  bool hasBackground = false;
  bool destroying = false;
  bool xGone = false;  // the X window was destroyed by another client
  HDC dc = nullptr;
  int pixelFormat = 0;
  GLXFBConfig glConfig = nullptr;  // the real configuration behind pixelFormat
};

WindowRecord* findWindow(HWND hwnd);        // caller holds tableLock()
WindowRecord* findWindowByX(::Window xwin);  // caller holds tableLock()
std::vector<HWND> windowsOfThread(DWORD thread);

struct DCRecord {
  HDC hdc = nullptr;
  HWND hwnd = nullptr;  // null: the screen
};
DCRecord* findDC(HDC hdc);  // caller holds tableLock()
void forgetDCOf(HWND hwnd);

// Drawable of a device context: the GL child of its window (0 when no pixel
// format is set, or for the screen).
::Window drawableOf(HDC hdc, int* pixelFormat);

// Window-side hooks for the GL layer.
void releaseContextsOnWindow(HWND hwnd);

// ---- messages ------------------------------------------------------------
// False when the thread has no message queue.
bool postToThread(DWORD thread, const MSG& msg);
void wakeThread(DWORD thread);
// Drops the queued messages of a window that is being destroyed.
void purgeWindowMessages(DWORD thread, HWND hwnd);
void ensureQueue();
// Reads pending X events and turns them into messages (any thread may pump).
void pumpXEvents();
void sendSizeMessage(HWND hwnd, WPARAM kind, int width, int height);

// ---- pixel formats -------------------------------------------------------
struct PixelFormatInfo {
  GLXFBConfig config = nullptr;  // the real config (the backing one when scripted)
  VisualID visualId = 0;
  int colorBits = 0;
  int redBits = 0, greenBits = 0, blueBits = 0, alphaBits = 0;
  int redShift = 0, greenShift = 0, blueShift = 0, alphaShift = 0;
  int accumRed = 0, accumGreen = 0, accumBlue = 0, accumAlpha = 0;
  int depthBits = 0, stencilBits = 0, auxBuffers = 0;
  bool doubleBuffer = false, stereo = false;
  bool drawToWindow = true, supportOpenGL = true;
  int acceleration = WGL_FULL_ACCELERATION_ARB;
  int swapMethod = WGL_SWAP_UNDEFINED_ARB;
  int sampleBuffers = 0, samples = 0;
  int transparent = 0;  // WGL_TRANSPARENT_ARB
  int transparentRed = 0, transparentGreen = 0, transparentBlue = 0, transparentAlpha = 0;
  int visualDepth = 0;
};

// The pixel formats of the screen, 1-based in the API (index i is entry i-1).
// Scripted formats replace them while a script is set.
const std::vector<PixelFormatInfo>& pixelFormats();
void invalidateScriptedFormats();
int scorePixelFormat(const PixelFormatInfo& f, const PIXELFORMATDESCRIPTOR& want);

// WGL_ARB_pixel_format, reached through wglGetProcAddress.
BOOL WINAPI wglGetPixelFormatAttribivARB_impl(HDC hdc, int iPixelFormat, int iLayerPlane,
                                             UINT nAttributes, const int* piAttributes,
                                             int* piValues);
BOOL WINAPI wglGetPixelFormatAttribfvARB_impl(HDC hdc, int iPixelFormat, int iLayerPlane,
                                             UINT nAttributes, const int* piAttributes,
                                             FLOAT* pfValues);
BOOL WINAPI wglChoosePixelFormatARB_impl(HDC hdc, const int* piAttribIList,
                                        const FLOAT* pfAttribFList, UINT nMaxFormats,
                                        int* piFormats, UINT* nNumFormats);

// ---- script state (scripted_driver.cpp) ----------------------------------
struct Script {
  bool formatsScripted = false;
  std::vector<qnScriptedDriver::PixelFormat> formats;
  bool attribEntryPoints = true;
  bool extensionsString = true;
  unsigned int refusals = 0;  // qnScriptedDriver::Refusal flags
  bool swapControlScripted = false;
  bool swapControl = false;
  bool versionScripted = false;
  OSVERSIONINFOEXA version{};
  bool registryScripted = false;
  bool devicesScripted = false;
  std::vector<DISPLAY_DEVICEA> devices;
  std::map<unsigned int, std::string> glStrings;
  std::map<unsigned int, std::vector<int>> glIntegers;
  std::map<unsigned int, std::vector<float>> glFloats;
  std::vector<std::string> hiddenProcs;
};
Script& script();  // caller holds tableLock()

// ---- registry ------------------------------------------------------------
struct RegistryValueData {
  std::string name;
  DWORD type = REG_NONE;
  std::vector<unsigned char> data;
};
void registryReplaceWithEmpty();
void registrySetKey(const std::string& path, const std::vector<RegistryValueData>& values);
void registryResetToMachine();
// Fills the store with what this machine knows of its display adapter
// (win32_system.cpp); the registry calls it on first use.
void fillRegistryFromMachine();

// ---- system --------------------------------------------------------------
std::string lowerCase(std::string s);

}  // namespace qnPlatformInternal
