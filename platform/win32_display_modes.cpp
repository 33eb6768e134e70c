// Display modes: the screen's current mode and mode changes through RandR.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cstring>

#include "platform/platform_internal.h"
#include "platform/win32_ui.h"

using namespace qnPlatformInternal;


// ---- display modes -----------------------------------------------------------

namespace {

// Owns the RandR replies that describe one output and frees them when it goes out of scope, so the
// functions below can return at any point. Pass it by pointer, as a copy would free the same
// blocks twice.
struct RandrOutput {
  XRRScreenResources* res = nullptr;
  XRRCrtcInfo* crtc = nullptr;
  XRROutputInfo* output = nullptr;
  RRCrtc crtcId = 0;
  RROutput outputId = 0;
  ~RandrOutput() {
    if (output) XRRFreeOutputInfo(output);
    if (crtc) XRRFreeCrtcInfo(crtc);
    if (res) XRRFreeScreenResources(res);
  }
  // Looks a mode up by id in the screen's mode table, as CRTCs and outputs carry ids only. The
  // result points into res and lives no longer than this object; it is null for an id that is not
  // in the table.
  const XRRModeInfo* mode(RRMode id) const {
    for (int i = 0; i < res->nmode; ++i) {
      if (res->modes[i].id == id) return &res->modes[i];
    }
    return nullptr;
  }
};

// The output whose CRTC shows the screen's origin (the primary display).
bool findPrimaryOutput(Display* dpy, RandrOutput* out) {
  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  // CRTCs and outputs came with RandR 1.2; an older server is treated as having no RandR at all.
  if (!XRRQueryExtension(dpy, &eventBase, &errorBase) || !XRRQueryVersion(dpy, &major, &minor) ||
      (major == 1 && minor < 2)) {
    return false;
  }
  out->res = XRRGetScreenResourcesCurrent(dpy, DefaultRootWindow(dpy));
  if (!out->res) return false;
  for (int i = 0; i < out->res->ncrtc; ++i) {
    XRRCrtcInfo* c = XRRGetCrtcInfo(dpy, out->res, out->res->crtcs[i]);
    if (c && c->mode != None && c->x == 0 && c->y == 0 && c->noutput > 0) {
      // From here the output object owns the CRTC info, even when the next request fails and the
      // function returns false. Only rejected CRTCs are freed in the loop.
      out->crtc = c;
      out->crtcId = out->res->crtcs[i];
      out->outputId = c->outputs[0];
      out->output = XRRGetOutputInfo(dpy, out->res, out->outputId);
      return out->output != nullptr;
    }
    if (c) XRRFreeCrtcInfo(c);
  }
  return false;
}

// The pixel clock divided by the pixels of a full frame, blanking included, rounded to whole
// hertz: 148500000 / (2200 * 1125) = 60. A clock of 148350000 gives 59.94 and also becomes 60. A
// mode without totals yields 0, which fillMode takes as unknown.
DWORD refreshOf(const XRRModeInfo& m) {
  if (!m.hTotal || !m.vTotal) return 0;
  double rate = static_cast<double>(m.dotClock) / (static_cast<double>(m.hTotal) * m.vTotal);
  return static_cast<DWORD>(rate + 0.5);
}

void fillMode(DEVMODEA* dm, DWORD width, DWORD height, DWORD bits, DWORD refresh) {
  // Clearing first also supplies the terminating zero of the device name, since strncpy is limited
  // to one character less than the field.
  std::memset(dm, 0, sizeof(*dm));
  std::strncpy(reinterpret_cast<char*>(dm->dmDeviceName), "\\\\.\\DISPLAY1", CCHDEVICENAME - 1);
  dm->dmSize = sizeof(DEVMODEA);
  dm->dmSpecVersion = 0x0401;
  dm->dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | (refresh ? DM_DISPLAYFREQUENCY : 0);
  dm->dmBitsPerPel = bits;
  dm->dmPelsWidth = width;
  dm->dmPelsHeight = height;
  dm->dmDisplayFrequency = refresh;
}

DWORD screenBits(Display* dpy) {
  int depth = DefaultDepth(dpy, DefaultScreen(dpy));
  // X counts only the colour bits of a pixel, while Win32 callers expect 32 for the usual padded
  // format. Other depths pass through unchanged.
  return depth == 24 ? 32u : static_cast<DWORD>(depth);
}

// The mode before the first change, for ChangeDisplaySettingsA(NULL, 0).
std::mutex g_modeLock;
// Set by the first successful change and cleared by a restore. The saved values below mean
// something only while this is true, and g_modeLock guards them all.
bool g_modeSaved = false;
RRMode g_savedMode = None;
int g_savedWidth = 0, g_savedHeight = 0;
int g_savedMmWidth = 0, g_savedMmHeight = 0;

}  // namespace

BOOL WINAPI EnumDisplaySettingsA(LPCSTR deviceName, DWORD modeNum, DEVMODEA* devMode) {
  if (!devMode || (deviceName && *deviceName && std::strcmp(deviceName, "\\\\.\\DISPLAY1") != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Display* dpy = display();
  if (!dpy) {
    SetLastError(ERROR_DEVICE_NOT_CONNECTED);
    return FALSE;
  }
  TableGuard guard(tableLock());
  RandrOutput out;
  bool randr = findPrimaryOutput(dpy, &out);
  const DWORD bits = screenBits(dpy);
  // The registry settings are answered with the current mode, as no separate stored mode is kept
  // here.
  if (modeNum == ENUM_CURRENT_SETTINGS || modeNum == ENUM_REGISTRY_SETTINGS) {
    if (randr) {
      const XRRModeInfo* m = out.mode(out.crtc->mode);
      fillMode(devMode, out.crtc->width, out.crtc->height, bits, m ? refreshOf(*m) : 0);
    } else {
      int s = DefaultScreen(dpy);
      fillMode(devMode, static_cast<DWORD>(DisplayWidth(dpy, s)),
               static_cast<DWORD>(DisplayHeight(dpy, s)), bits, 0);
    }
    return TRUE;
  }
  if (!randr) {
    // Without RandR the list has one entry: index 0 is the screen's own size, and index 1 ends the
    // caller's enumeration.
    if (modeNum != 0) return FALSE;
    int s = DefaultScreen(dpy);
    fillMode(devMode, static_cast<DWORD>(DisplayWidth(dpy, s)),
             static_cast<DWORD>(DisplayHeight(dpy, s)), bits, 0);
    return TRUE;
  }
  if (modeNum >= static_cast<DWORD>(out.output->nmode)) return FALSE;
  const XRRModeInfo* m = out.mode(out.output->modes[modeNum]);
  if (!m) return FALSE;
  fillMode(devMode, m->width, m->height, bits, refreshOf(*m));
  return TRUE;
}

// Finds the target mode, or takes the saved one when devMode is null, and then resizes screen and
// CRTC in an order the server accepts. g_modeLock is taken before the table lock; other code that
// needs both must keep that order.
LONG WINAPI ChangeDisplaySettingsA(DEVMODEA* devMode, DWORD flags) {
  Display* dpy = display();
  if (!dpy) return DISP_CHANGE_FAILED;
  std::lock_guard<std::mutex> modeGuard(g_modeLock);
  TableGuard guard(tableLock());
  RandrOutput out;
  bool randr = findPrimaryOutput(dpy, &out);
  RRMode target = None;
  int width = 0, height = 0, mmWidth = 0, mmHeight = 0;
  if (!devMode) {
    if (!g_modeSaved) return DISP_CHANGE_SUCCESSFUL;  // nothing was changed
    if (!randr) return DISP_CHANGE_FAILED;
    target = g_savedMode;
    width = g_savedWidth, height = g_savedHeight;
    mmWidth = g_savedMmWidth, mmHeight = g_savedMmHeight;
  } else {
    const int screen = DefaultScreen(dpy);
    // A size field the caller did not flag falls back to the current screen size, so a request can
    // change the refresh rate alone.
    DWORD wantW = (devMode->dmFields & DM_PELSWIDTH) ? devMode->dmPelsWidth : static_cast<DWORD>(DisplayWidth(dpy, screen));
    DWORD wantH = (devMode->dmFields & DM_PELSHEIGHT) ? devMode->dmPelsHeight : static_cast<DWORD>(DisplayHeight(dpy, screen));
    if ((devMode->dmFields & DM_BITSPERPEL) && devMode->dmBitsPerPel != screenBits(dpy)) {
      return DISP_CHANGE_BADMODE;  // X cannot change the depth of a running screen
    }
    if (!randr) {
      // Without XRandR the screen's own size is the only mode there is.
      bool same = wantW == static_cast<DWORD>(DisplayWidth(dpy, screen)) &&
                  wantH == static_cast<DWORD>(DisplayHeight(dpy, screen));
      return same ? DISP_CHANGE_SUCCESSFUL : DISP_CHANGE_BADMODE;
    }
    for (int i = 0; i < out.output->nmode && target == None; ++i) {
      const XRRModeInfo* m = out.mode(out.output->modes[i]);
      if (!m || m->width != wantW || m->height != wantH) continue;
      // A frequency of 0 or 1 stands for the default rate, so the first listed mode of the right
      // size is taken.
      if ((devMode->dmFields & DM_DISPLAYFREQUENCY) && devMode->dmDisplayFrequency > 1 &&
          refreshOf(*m) != devMode->dmDisplayFrequency) {
        continue;
      }
      target = m->id;
    }
    if (target == None) return DISP_CHANGE_BADMODE;
    // A test ends here, with the mode known to exist and nothing sent to change it.
    if (flags & CDS_TEST) return DISP_CHANGE_SUCCESSFUL;
    width = static_cast<int>(wantW), height = static_cast<int>(wantH);
    // Keep the physical size's ratio so the server's DPI stays the same.
    mmWidth = DisplayWidthMM(dpy, screen) * width / std::max(DisplayWidth(dpy, screen), 1);
    // For example, a width of 508 mm at 1920 pixels becomes 508 * 1280 / 1920 = 338 mm at 1280.
    // The max keeps the divisor from being zero.
    mmHeight = DisplayHeightMM(dpy, screen) * height / std::max(DisplayHeight(dpy, screen), 1);
  }
  if (target == out.crtc->mode && width == DisplayWidth(dpy, DefaultScreen(dpy)) &&
      height == DisplayHeight(dpy, DefaultScreen(dpy))) {
    if (!devMode) g_modeSaved = false;
    return DISP_CHANGE_SUCCESSFUL;
  }
  const int screen = DefaultScreen(dpy);
  const int oldW = DisplayWidth(dpy, screen), oldH = DisplayHeight(dpy, screen);
  const RRMode oldMode = out.crtc->mode;
  XErrorTrap trap;
  // Grabbing the server keeps other clients from acting between the resize steps.
  XGrabServer(dpy);
  // The screen must hold the CRTC at every step: grow it first, shrink last.
  if (width > oldW || height > oldH) {
    // Going from 1280x1024 to 1366x768, the screen first becomes 1366x1024, which holds both
    // modes. It gets its final 1366x768 only after the CRTC has switched.
    XRRSetScreenSize(dpy, DefaultRootWindow(dpy), std::max(width, oldW), std::max(height, oldH),
                     std::max(mmWidth, DisplayWidthMM(dpy, screen)),
                     std::max(mmHeight, DisplayHeightMM(dpy, screen)));
  }
  Status st = XRRSetCrtcConfig(dpy, out.res, out.crtcId, CurrentTime, 0, 0, target,
                               out.crtc->rotation, out.crtc->outputs, out.crtc->noutput);
  if (st == RRSetConfigSuccess && (width != oldW || height != oldH)) {
    XRRSetScreenSize(dpy, DefaultRootWindow(dpy), width, height, std::max(mmWidth, 1),
                     std::max(mmHeight, 1));
  }
  XUngrabServer(dpy);
  if (trap.failed() || st != RRSetConfigSuccess) {
    trace(QN_PLATFORM_TRACE_WARNING, "qnPlatform: ChangeDisplaySettingsA: the X server refused %dx%d.",
          width, height);
    return DISP_CHANGE_FAILED;
  }
  // Only the first change saves, so after 1920 to 1280 to 1024 a restore goes back to 1920 and not
  // to 1280.
  if (devMode && !g_modeSaved) {
    g_modeSaved = true;
    g_savedMode = oldMode;
    g_savedWidth = oldW, g_savedHeight = oldH;
    g_savedMmWidth = DisplayWidthMM(dpy, screen), g_savedMmHeight = DisplayHeightMM(dpy, screen);
  } else if (!devMode) {
    g_modeSaved = false;
  }
  return DISP_CHANGE_SUCCESSFUL;
}
