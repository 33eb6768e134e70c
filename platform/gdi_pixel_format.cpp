// Pixel formats over GLX FBConfigs.
//
// Format i (1-based) is the i-th FBConfig of the screen that can draw to a
// window in RGBA, in the server's order. An X window's visual is fixed when
// the window is made, while Windows sets a pixel format on a window that
// already exists; SetPixelFormat therefore gives the window a child X window
// with the format's visual, filling the client area and following its size,
// and that child becomes the drawable of the window's DC.
#include "platform/platform_internal.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace qnPlatformInternal {

namespace {

// A failed query reads as 0, so the callers treat an attribute the server cannot answer as absent
// or false. Where failure must be told apart from 0, as for the swap method below,
// glXGetFBConfigAttrib is called directly.
int configAttrib(Display* dpy, GLXFBConfig cfg, int attribute) {
  int value = 0;
  if (glXGetFBConfigAttrib(dpy, cfg, attribute, &value) != Success) return 0;
  return value;
}

// Turns a visual's channel mask into a shift: 0xFF0000 gives 16, 0xFF00 gives 8. A zero mask has
// to leave early, because the loop ends only on a set bit.
int lowestBit(unsigned long mask) {
  if (!mask) return 0;
  int shift = 0;
  while (!(mask & 1UL)) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

// The order of the result matters: position i becomes format number i + 1, so skipped
// configurations leave no gaps and the rest keep the server's sequence. The list is empty when
// there is no display or the server returns no configurations.
std::vector<PixelFormatInfo> readRealFormats() {
  std::vector<PixelFormatInfo> result;
  Display* dpy = display();
  if (!dpy) return result;
  int count = 0;
  GLXFBConfig* configs = glXGetFBConfigs(dpy, defaultScreen(), &count);
  if (!configs) {
    trace(QN_PLATFORM_TRACE_WARNING, "qnPlatform: the X server offers no GLX frame buffer configurations.");
    return result;
  }
  for (int i = 0; i < count; ++i) {
    GLXFBConfig cfg = configs[i];
    if (!(configAttrib(dpy, cfg, GLX_DRAWABLE_TYPE) & GLX_WINDOW_BIT)) continue;
    if (!(configAttrib(dpy, cfg, GLX_RENDER_TYPE) & GLX_RGBA_BIT)) continue;
    if (!configAttrib(dpy, cfg, GLX_X_RENDERABLE)) continue;
    // Levels other than 0 are overlay or underlay planes, while every format here is described as
    // a main-plane one.
    if (configAttrib(dpy, cfg, GLX_LEVEL) != 0) continue;
    // A configuration without an X visual cannot be used, since SetPixelFormat creates its child
    // window from that visual.
    XVisualInfo* vi = glXGetVisualFromFBConfig(dpy, cfg);
    if (!vi) continue;
    PixelFormatInfo f;
    f.config = cfg;
    f.visualId = vi->visualid;
    f.visualDepth = vi->depth;
    f.redShift = lowestBit(vi->red_mask);
    f.greenShift = lowestBit(vi->green_mask);
    f.blueShift = lowestBit(vi->blue_mask);
    // The visual info is allocated by GLX for the caller. The id, depth and shifts have been
    // copied by now, so nothing in the record points into it.
    XFree(vi);
    f.colorBits = configAttrib(dpy, cfg, GLX_BUFFER_SIZE);
    f.redBits = configAttrib(dpy, cfg, GLX_RED_SIZE);
    f.greenBits = configAttrib(dpy, cfg, GLX_GREEN_SIZE);
    f.blueBits = configAttrib(dpy, cfg, GLX_BLUE_SIZE);
    f.alphaBits = configAttrib(dpy, cfg, GLX_ALPHA_SIZE);
    // An X visual has masks for red, green and blue only, so alpha is taken to sit just above the
    // highest colour channel. With 8-bit channels at shifts 16, 8 and 0 the ends are 24, 16 and 8,
    // which gives an alpha shift of 24.
    if (f.alphaBits) {
      f.alphaShift = std::max({f.redShift + f.redBits, f.greenShift + f.greenBits,
                               f.blueShift + f.blueBits});
    }
    f.accumRed = configAttrib(dpy, cfg, GLX_ACCUM_RED_SIZE);
    f.accumGreen = configAttrib(dpy, cfg, GLX_ACCUM_GREEN_SIZE);
    f.accumBlue = configAttrib(dpy, cfg, GLX_ACCUM_BLUE_SIZE);
    f.accumAlpha = configAttrib(dpy, cfg, GLX_ACCUM_ALPHA_SIZE);
    f.depthBits = configAttrib(dpy, cfg, GLX_DEPTH_SIZE);
    f.stencilBits = configAttrib(dpy, cfg, GLX_STENCIL_SIZE);
    f.auxBuffers = configAttrib(dpy, cfg, GLX_AUX_BUFFERS);
    f.doubleBuffer = configAttrib(dpy, cfg, GLX_DOUBLEBUFFER) != 0;
    f.stereo = configAttrib(dpy, cfg, GLX_STEREO) != 0;
    f.sampleBuffers = configAttrib(dpy, cfg, GLX_SAMPLE_BUFFERS);
    f.samples = f.sampleBuffers ? configAttrib(dpy, cfg, GLX_SAMPLES) : 0;
    // A slow config is one the driver renders partly in software (as with a
    // software accumulation buffer): the Windows notion of no acceleration.
    f.acceleration = configAttrib(dpy, cfg, GLX_CONFIG_CAVEAT) == GLX_SLOW_CONFIG
                         ? WGL_NO_ACCELERATION_ARB
                         : WGL_FULL_ACCELERATION_ARB;
    // Two answers are translated to their WGL names. If the query fails, or returns another value,
    // the record keeps the swap method it was constructed with.
    int swapMethod = 0;
    if (glXGetFBConfigAttrib(dpy, cfg, 0x8060 /* GLX_SWAP_METHOD_OML */, &swapMethod) == Success) {
      if (swapMethod == 0x8061) f.swapMethod = WGL_SWAP_EXCHANGE_ARB;
      if (swapMethod == 0x8062) f.swapMethod = WGL_SWAP_COPY_ARB;
    }
    int transparentType = configAttrib(dpy, cfg, GLX_TRANSPARENT_TYPE);
    if (transparentType == GLX_TRANSPARENT_RGB) {
      f.transparent = 1;
      f.transparentRed = configAttrib(dpy, cfg, GLX_TRANSPARENT_RED_VALUE);
      f.transparentGreen = configAttrib(dpy, cfg, GLX_TRANSPARENT_GREEN_VALUE);
      f.transparentBlue = configAttrib(dpy, cfg, GLX_TRANSPARENT_BLUE_VALUE);
      f.transparentAlpha = configAttrib(dpy, cfg, GLX_TRANSPARENT_ALPHA_VALUE);
    }
    result.push_back(f);
  }
  // This frees only the array. The GLXFBConfig handles copied into the records belong to the
  // display connection and stay usable.
  XFree(configs);
  return result;
}

// Caches behind pixelFormats(). The entry points in this file reach them with tableLock() held,
// and the flags and vectors have no lock of their own.
bool g_realRead = false;
std::vector<PixelFormatInfo> g_real;
bool g_scriptedBuilt = false;
std::vector<PixelFormatInfo> g_scripted;

// Reads the server's list once and keeps it, even when it is empty, so format numbers mean the
// same configuration for the life of the process.
const std::vector<PixelFormatInfo>& realFormats() {
  if (!g_realRead) {
    g_real = readRealFormats();
    g_realRead = true;
  }
  return g_real;
}

// A scripted format says what the script says about itself and draws with
// the closest real configuration.
PixelFormatInfo scriptedFormat(const qnScriptedDriver::PixelFormat& s) {
  PixelFormatInfo f;
  f.colorBits = s.colorBits;
  f.alphaBits = s.alphaBits;
  // The scripted colour depth includes alpha, as GLX_BUFFER_SIZE does for real formats: 32 colour
  // bits with 8 alpha bits leave 24 for red, green and blue. The clamp keeps the channel sizes
  // from going negative when alpha exceeds the total.
  int rgbBits = std::max(0, s.colorBits - s.alphaBits);
  // Sixteen bits do not divide by three, so they get the usual 5-6-5 layout, with green taking the
  // extra bit.
  if (rgbBits == 16) {
    f.redBits = 5, f.greenBits = 6, f.blueBits = 5;
    f.redShift = 11, f.greenShift = 5, f.blueShift = 0;
  } else {
    // The other depths are split evenly, with blue lowest: 24 bits give 8 per channel at shifts
    // 16, 8 and 0, and 15 bits give 5 per channel at 10, 5 and 0. A remainder of the division is
    // dropped.
    int c = rgbBits / 3;
    f.redBits = f.greenBits = f.blueBits = c;
    f.redShift = 2 * c, f.greenShift = c, f.blueShift = 0;
  }
  f.alphaShift = s.alphaBits ? rgbBits : 0;
  f.depthBits = s.depthBits;
  f.stencilBits = s.stencilBits;
  f.doubleBuffer = s.doubleBuffer;
  f.drawToWindow = s.drawToWindow;
  f.supportOpenGL = s.supportOpenGL;
  f.acceleration = s.acceleration;
  f.sampleBuffers = s.samples > 0 ? 1 : 0;
  f.samples = s.samples > 0 ? s.samples : 0;
  f.swapMethod = WGL_SWAP_EXCHANGE_ARB;

  // The scripted values are also turned into a request, so that the real configurations can be
  // ranked by the same scoring ChoosePixelFormat uses. Window drawing and OpenGL are requested
  // whatever the script claims, because the configuration picked here is the one that really
  // draws.
  PIXELFORMATDESCRIPTOR want{};
  want.nSize = sizeof(want);
  want.nVersion = 1;
  want.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | (s.doubleBuffer ? PFD_DOUBLEBUFFER : 0);
  want.cColorBits = static_cast<BYTE>(s.colorBits);
  want.cAlphaBits = static_cast<BYTE>(s.alphaBits);
  want.cDepthBits = static_cast<BYTE>(s.depthBits);
  want.cStencilBits = static_cast<BYTE>(s.stencilBits);
  const auto& real = realFormats();
  int best = INT_MAX;
  for (const PixelFormatInfo& r : real) {
    int score = scorePixelFormat(r, want);
    // Prefer the real sample count nearest to the scripted one.
    score += std::abs(r.samples - f.samples) * 2;
    // A strict comparison keeps the earliest configuration among equals. Only the configuration
    // and its visual are taken over; sizes and flags remain the scripted ones. With no real
    // configurations nothing is assigned here, and SetPixelFormat refuses a format whose config is
    // null.
    if (score < best) {
      best = score;
      f.config = r.config;
      f.visualId = r.visualId;
      f.visualDepth = r.visualDepth;
    }
  }
  return f;
}

}  // namespace

// The one source of the format list: each call that takes or returns a format number counts from 1
// into this vector. The reference points at a cache that is cleared and refilled after
// invalidateScriptedFormats(), so do not keep it, or a reference to an element, beyond the locked
// section.
const std::vector<PixelFormatInfo>& pixelFormats() {
  Script& s = script();
  if (!s.formatsScripted) return realFormats();
  if (!g_scriptedBuilt) {
    g_scripted.clear();
    for (const auto& entry : s.formats) g_scripted.push_back(scriptedFormat(entry));
    g_scriptedBuilt = true;
  }
  return g_scripted;
}

// Only marks the list as stale. The old entries stay in place until the next pixelFormats() call
// with a script active rebuilds them.
void invalidateScriptedFormats() { g_scriptedBuilt = false; }

// Lower is better; the order of the terms is the order of importance.
int scorePixelFormat(const PixelFormatInfo& f, const PIXELFORMATDESCRIPTOR& want) {
  // Penalties add up, and 0 is a perfect match. For a request of 24 colour bits, a format with 32
  // that matches otherwise scores 8 * 100 = 800, while one with 16 scores 100000 + 800 + 800 =
  // 101600, so too much beats too little.
  int score = 0;
  const DWORD flags = want.dwFlags;
  if ((flags & PFD_DRAW_TO_WINDOW) && !f.drawToWindow) score += 10000000;
  if ((flags & PFD_SUPPORT_OPENGL) && !f.supportOpenGL) score += 10000000;
  // The format is penalised for differing in either direction: a double-buffered format is as
  // wrong for a single-buffered request as the reverse. The don't-care flag removes the term.
  if (!(flags & PFD_DOUBLEBUFFER_DONTCARE) && ((flags & PFD_DOUBLEBUFFER) != 0) != f.doubleBuffer) {
    score += 1000000;
  }
  if (!(flags & PFD_STEREO_DONTCARE) && ((flags & PFD_STEREO) != 0) != f.stereo) score += 1000000;
  if (f.acceleration != WGL_FULL_ACCELERATION_ARB) score += 500000;
  if (f.sampleBuffers) score += 200000;  // as on Windows, never a multisampled format
  const int wantColour = want.cColorBits;
  // A colour request of 0 means no preference and skips both colour terms. Otherwise a shortfall
  // pays here and again in the distance term below, while a surplus pays for its distance only.
  if (wantColour && f.colorBits < wantColour) score += 100000 + (wantColour - f.colorBits) * 100;
  if (wantColour) score += std::abs(f.colorBits - wantColour) * 100;
  if (want.cAlphaBits && f.alphaBits < want.cAlphaBits) score += 50000;
  if (!(flags & PFD_DEPTH_DONTCARE)) {
    // The same scheme as for colour: with 24 depth bits wanted, 16 cost 40000 + 80 + 80 = 40160
    // and 32 cost 80.
    if (f.depthBits < want.cDepthBits) score += 40000 + (want.cDepthBits - f.depthBits) * 10;
    score += std::abs(f.depthBits - want.cDepthBits) * 10;
  }
  if (f.stencilBits < want.cStencilBits) score += 40000 + (want.cStencilBits - f.stencilBits) * 10;
  score += std::abs(f.stencilBits - want.cStencilBits) * 5;
  const int accum = f.accumRed + f.accumGreen + f.accumBlue + f.accumAlpha;
  if (want.cAccumBits && accum < want.cAccumBits) score += 20000;
  // An accumulation buffer nobody asked for costs far less than a missing one, so it decides only
  // between formats that are otherwise close.
  if (!want.cAccumBits && accum) score += 1000;
  if (f.auxBuffers < want.cAuxBuffers) score += 20000;
  // One point per auxiliary buffer, the smallest weight here, which breaks ties in favour of the
  // leaner format.
  score += f.auxBuffers;
  // Used only for the depth comparison below, which is skipped when there is no display. Its 50
  // points are less than a single bit of colour difference costs.
  Display* dpy = display();
  // A visual of the screen's own depth composes with the desktop without an
  // alpha channel that the server would honour.
  if (dpy && f.visualDepth && f.visualDepth != DefaultDepth(dpy, defaultScreen())) score += 50;
  return score;
}

}  // namespace qnPlatformInternal

using namespace qnPlatformInternal;

namespace {

// The window behind a device context, for the calls that need one.
WindowRecord* windowOfDC(HDC hdc) {
  // Null covers both an unknown context and one that has no window; the callers report either as
  // an invalid handle. They hold tableLock() while they use the returned record.
  DCRecord* dc = findDC(hdc);
  if (!dc) return nullptr;
  return dc->hwnd ? findWindow(dc->hwnd) : nullptr;
}

void describe(const PixelFormatInfo& f, PIXELFORMATDESCRIPTOR* pfd) {
  // Clearing first makes every field not assigned below read as 0.
  std::memset(pfd, 0, sizeof(*pfd));
  pfd->nSize = sizeof(*pfd);
  pfd->nVersion = 1;
  DWORD flags = 0;
  if (f.drawToWindow) flags |= PFD_DRAW_TO_WINDOW;
  if (f.supportOpenGL) flags |= PFD_SUPPORT_OPENGL | PFD_SUPPORT_COMPOSITION;
  if (f.doubleBuffer) flags |= PFD_DOUBLEBUFFER;
  if (f.stereo) flags |= PFD_STEREO;
  if (f.swapMethod == WGL_SWAP_EXCHANGE_ARB) flags |= PFD_SWAP_EXCHANGE;
  if (f.swapMethod == WGL_SWAP_COPY_ARB) flags |= PFD_SWAP_COPY;
  // Windows programs recognise the kind of driver by these two flags: generic alone means
  // software, both together mean partial acceleration, and neither means full acceleration.
  if (f.acceleration == WGL_NO_ACCELERATION_ARB) flags |= PFD_GENERIC_FORMAT;
  if (f.acceleration == WGL_GENERIC_ACCELERATION_ARB) flags |= PFD_GENERIC_FORMAT | PFD_GENERIC_ACCELERATED;
  pfd->dwFlags = flags;
  pfd->iPixelType = PFD_TYPE_RGBA;
  pfd->cColorBits = static_cast<BYTE>(f.colorBits);
  pfd->cRedBits = static_cast<BYTE>(f.redBits);
  pfd->cRedShift = static_cast<BYTE>(f.redShift);
  pfd->cGreenBits = static_cast<BYTE>(f.greenBits);
  pfd->cGreenShift = static_cast<BYTE>(f.greenShift);
  pfd->cBlueBits = static_cast<BYTE>(f.blueBits);
  pfd->cBlueShift = static_cast<BYTE>(f.blueShift);
  pfd->cAlphaBits = static_cast<BYTE>(f.alphaBits);
  pfd->cAlphaShift = static_cast<BYTE>(f.alphaShift);
  pfd->cAccumBits = static_cast<BYTE>(f.accumRed + f.accumGreen + f.accumBlue + f.accumAlpha);
  pfd->cAccumRedBits = static_cast<BYTE>(f.accumRed);
  pfd->cAccumGreenBits = static_cast<BYTE>(f.accumGreen);
  pfd->cAccumBlueBits = static_cast<BYTE>(f.accumBlue);
  pfd->cAccumAlphaBits = static_cast<BYTE>(f.accumAlpha);
  pfd->cDepthBits = static_cast<BYTE>(f.depthBits);
  pfd->cStencilBits = static_cast<BYTE>(f.stencilBits);
  pfd->cAuxBuffers = static_cast<BYTE>(f.auxBuffers);
  pfd->iLayerType = PFD_MAIN_PLANE;
}

}  // namespace

// Picks the format with the lowest score and returns its number, counted from 1. Even a poor match
// is returned, so 0 after the argument checks means that the list is empty.
int WINAPI ChoosePixelFormat(HDC hdc, const PIXELFORMATDESCRIPTOR* pfd) {
  TableGuard guard(tableLock());
  if (!findDC(hdc)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  if (!pfd) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const auto& formats = pixelFormats();
  int best = 0;
  int bestScore = INT_MAX;
  for (size_t i = 0; i < formats.size(); ++i) {
    int score = scorePixelFormat(formats[i], *pfd);
    // Strictly less, so that the lower format number wins when scores are equal.
    if (score < bestScore) {
      bestScore = score;
      best = static_cast<int>(i) + 1;
    }
  }
  if (!best) SetLastError(ERROR_INVALID_PIXEL_FORMAT);
  return best;
}

int WINAPI DescribePixelFormat(HDC hdc, int iPixelFormat, UINT nBytes,
                               LPPIXELFORMATDESCRIPTOR ppfd) {
  TableGuard guard(tableLock());
  if (!findDC(hdc)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  const auto& formats = pixelFormats();
  const int count = static_cast<int>(formats.size());
  // This has to come before the range and size checks, because a caller who only wants the count
  // may pass any format number and a size of 0.
  if (!ppfd) return count;  // the usual way to ask how many formats exist
  if (iPixelFormat < 1 || iPixelFormat > count) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // A larger size is accepted, but describe() writes exactly one PIXELFORMATDESCRIPTOR.
  if (nBytes < sizeof(PIXELFORMATDESCRIPTOR)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  describe(formats[static_cast<size_t>(iPixelFormat - 1)], ppfd);
  return count;
}

int WINAPI GetPixelFormat(HDC hdc) {
  TableGuard guard(tableLock());
  WindowRecord* w = windowOfDC(hdc);
  if (!w) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  // Zero is returned both for a bad context and for a window whose format has not been set; the
  // last error tells the two apart.
  if (!w->pixelFormat) SetLastError(ERROR_INVALID_PIXEL_FORMAT);
  return w->pixelFormat;
}

// The format number alone decides; the descriptor is accepted and ignored. All checks come before
// the first X resource is created, and the window record changes only after the server has
// accepted the child window.
BOOL WINAPI SetPixelFormat(HDC hdc, int format, const PIXELFORMATDESCRIPTOR*) {
  Display* dpy = display();
  TableGuard guard(tableLock());
  WindowRecord* w = windowOfDC(hdc);
  if (!w || !dpy) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  const auto& formats = pixelFormats();
  // The script can make the call fail for a valid number too, with the same error as for a number
  // out of range.
  if (format < 1 || format > static_cast<int>(formats.size()) ||
      (script().refusals & qnScriptedDriver::REFUSE_SET_PIXEL_FORMAT)) {
    SetLastError(ERROR_INVALID_PIXEL_FORMAT);
    return FALSE;
  }
  // A window takes one pixel format for its whole life.
  if (w->pixelFormat) {
    // Setting the same format again succeeds without creating a second child window. A stored 0
    // means that no format has been set yet, which works because numbers start at 1.
    if (w->pixelFormat == format) return TRUE;
    SetLastError(ERROR_INVALID_PIXEL_FORMAT);
    return FALSE;
  }
  const PixelFormatInfo& f = formats[static_cast<size_t>(format - 1)];
  if (!f.config) {
    SetLastError(ERROR_INVALID_PIXEL_FORMAT);
    return FALSE;
  }
  XVisualInfo* vi = glXGetVisualFromFBConfig(dpy, f.config);
  if (!vi) {
    SetLastError(ERROR_INVALID_PIXEL_FORMAT);
    return FALSE;
  }
  // X reports refusals asynchronously, and XCreateWindow returns an id before the server has
  // judged the request. The trap must therefore exist before the first request, and its verdict is
  // read only after the last one.
  XErrorTrap trap;
  XSetWindowAttributes attrs{};
  // A window whose visual differs from its parent's cannot inherit the parent's colormap; the
  // server would answer BadMatch. It needs one made for its own visual.
  attrs.colormap = XCreateColormap(dpy, RootWindow(dpy, defaultScreen()), vi->visual, AllocNone);
  // Needed although the border is 0 wide: the default is to copy the parent's border pixmap, which
  // fails with BadMatch when the depths differ.
  attrs.border_pixel = 0;
  // Without a background the server does not paint the child when it is exposed, so rendered
  // frames are not wiped in between.
  attrs.background_pixmap = None;
  attrs.event_mask = 0;  // input goes on to the window itself
  // The client area: below the window's menu bar, if it has one.
  ::Window child = XCreateWindow(dpy, w->xwin, 0, w->menuHeight, static_cast<unsigned>(w->width > 0 ? w->width : 1),
                                 static_cast<unsigned>(w->height > 0 ? w->height : 1), 0, vi->depth,
                                 InputOutput, vi->visual,
                                 CWColormap | CWBorderPixel | CWBackPixmap | CWEventMask, &attrs);
  XFree(vi);
  // A child window is not shown along with its parent unless it has been mapped itself.
  if (child) XMapWindow(dpy, child);
  unsigned char code = 0;
  // The trap is asked first, so its result is collected even when no window id came back.
  if (trap.failed(&code) || !child) {
    trace(QN_PLATFORM_TRACE_WARNING,
          "qnPlatform: SetPixelFormat(%d): the X server refused a window with the format's visual (error %d).",
          format, code);
    // Both resources are released and the window record is left untouched, so a later call may try
    // another format.
    if (child) XDestroyWindow(dpy, child);
    XFreeColormap(dpy, attrs.colormap);
    SetLastError(ERROR_INVALID_PIXEL_FORMAT);
    return FALSE;
  }
  // The colormap is kept with the child because the child goes on using it. Storing the format
  // number is what makes the choice final for this window.
  w->glChild = child;
  w->glColormap = attrs.colormap;
  w->pixelFormat = format;
  w->glConfig = f.config;
  return TRUE;
}

// ---- WGL_ARB_pixel_format ------------------------------------------------------

namespace qnPlatformInternal {

// Answers one attribute for both the query and the choose calls. It returns false and leaves
// *value alone for an unknown attribute. Flags come out as 0 or 1, so they compare directly with
// TRUE and FALSE in an attribute list.
bool pixelFormatAttribute(const PixelFormatInfo& f, int count, int attribute, int* value) {
  const int accum = f.accumRed + f.accumGreen + f.accumBlue + f.accumAlpha;
  switch (attribute) {
    // The count is a property of the whole list and not of one format, so the caller passes it in.
    case WGL_NUMBER_PIXEL_FORMATS_ARB: *value = count; return true;
    case WGL_DRAW_TO_WINDOW_ARB: *value = f.drawToWindow; return true;
    case WGL_DRAW_TO_BITMAP_ARB: *value = 0; return true;
    case WGL_ACCELERATION_ARB: *value = f.acceleration; return true;
    // Palettes, extra layers, layer sharing and GDI drawing are not offered by any format, so
    // these have a fixed answer.
    case WGL_NEED_PALETTE_ARB:
    case WGL_NEED_SYSTEM_PALETTE_ARB:
    case WGL_SWAP_LAYER_BUFFERS_ARB:
    case WGL_NUMBER_OVERLAYS_ARB:
    case WGL_NUMBER_UNDERLAYS_ARB:
    case WGL_SHARE_DEPTH_ARB:
    case WGL_SHARE_STENCIL_ARB:
    case WGL_SHARE_ACCUM_ARB:
    case WGL_SUPPORT_GDI_ARB:
    case WGL_TRANSPARENT_INDEX_VALUE_ARB: *value = 0; return true;
    case WGL_SWAP_METHOD_ARB: *value = f.swapMethod; return true;
    case WGL_TRANSPARENT_ARB: *value = f.transparent; return true;
    case WGL_TRANSPARENT_RED_VALUE_ARB: *value = f.transparentRed; return true;
    case WGL_TRANSPARENT_GREEN_VALUE_ARB: *value = f.transparentGreen; return true;
    case WGL_TRANSPARENT_BLUE_VALUE_ARB: *value = f.transparentBlue; return true;
    case WGL_TRANSPARENT_ALPHA_VALUE_ARB: *value = f.transparentAlpha; return true;
    case WGL_SUPPORT_OPENGL_ARB: *value = f.supportOpenGL; return true;
    case WGL_DOUBLE_BUFFER_ARB: *value = f.doubleBuffer; return true;
    case WGL_STEREO_ARB: *value = f.stereo; return true;
    case WGL_PIXEL_TYPE_ARB: *value = WGL_TYPE_RGBA_ARB; return true;
    case WGL_COLOR_BITS_ARB: *value = f.colorBits; return true;
    case WGL_RED_BITS_ARB: *value = f.redBits; return true;
    case WGL_RED_SHIFT_ARB: *value = f.redShift; return true;
    case WGL_GREEN_BITS_ARB: *value = f.greenBits; return true;
    case WGL_GREEN_SHIFT_ARB: *value = f.greenShift; return true;
    case WGL_BLUE_BITS_ARB: *value = f.blueBits; return true;
    case WGL_BLUE_SHIFT_ARB: *value = f.blueShift; return true;
    case WGL_ALPHA_BITS_ARB: *value = f.alphaBits; return true;
    case WGL_ALPHA_SHIFT_ARB: *value = f.alphaShift; return true;
    case WGL_ACCUM_BITS_ARB: *value = accum; return true;
    case WGL_ACCUM_RED_BITS_ARB: *value = f.accumRed; return true;
    case WGL_ACCUM_GREEN_BITS_ARB: *value = f.accumGreen; return true;
    case WGL_ACCUM_BLUE_BITS_ARB: *value = f.accumBlue; return true;
    case WGL_ACCUM_ALPHA_BITS_ARB: *value = f.accumAlpha; return true;
    case WGL_DEPTH_BITS_ARB: *value = f.depthBits; return true;
    case WGL_STENCIL_BITS_ARB: *value = f.stencilBits; return true;
    case WGL_AUX_BUFFERS_ARB: *value = f.auxBuffers; return true;
    // Answered also where no format has samples (then 0): callers read
    // them for every format without looking at the extension string first.
    case WGL_SAMPLE_BUFFERS_ARB: *value = f.sampleBuffers; return true;
    case WGL_SAMPLES_ARB: *value = f.samples; return true;
    default: return false;
  }
}

BOOL WINAPI wglGetPixelFormatAttribivARB_impl(HDC hdc, int iPixelFormat, int iLayerPlane,
                                             UINT nAttributes, const int* piAttributes,
                                             int* piValues) {
  TableGuard guard(tableLock());
  if (!findDC(hdc)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // An empty request succeeds before the pointers and the format number are looked at.
  if (nAttributes == 0) return TRUE;
  if (!piAttributes || !piValues) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const auto& formats = pixelFormats();
  const int count = static_cast<int>(formats.size());
  // The number of formats is the one answer that needs no valid format.
  if (nAttributes == 1 && piAttributes[0] == WGL_NUMBER_PIXEL_FORMATS_ARB) {
    piValues[0] = count;
    return TRUE;
  }
  if (iPixelFormat < 1 || iPixelFormat > count) {
    SetLastError(ERROR_INVALID_PIXEL_FORMAT);
    return FALSE;
  }
  if (iLayerPlane != 0) {  // no overlay or underlay planes exist here
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  const PixelFormatInfo& f = formats[static_cast<size_t>(iPixelFormat - 1)];
  for (UINT i = 0; i < nAttributes; ++i) {
    // One unknown attribute fails the whole call, but the values before it have already been
    // written: if the third of five is unknown, the first two entries are filled.
    if (!pixelFormatAttribute(f, count, piAttributes[i], &piValues[i])) {
      SetLastError(ERROR_INVALID_DATA);
      return FALSE;
    }
  }
  return TRUE;
}

// Runs the integer query into a local buffer and converts the results, so both variants give the
// same answers and errors. The lock is taken inside that call and is not held here.
BOOL WINAPI wglGetPixelFormatAttribfvARB_impl(HDC hdc, int iPixelFormat, int iLayerPlane,
                                             UINT nAttributes, const int* piAttributes,
                                             FLOAT* pfValues) {
  // The integer query writes nAttributes values, so the limit must be checked before it runs or it
  // would write past the buffer.
  if (nAttributes > 256) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  int values[256];
  if (!wglGetPixelFormatAttribivARB_impl(hdc, iPixelFormat, iLayerPlane, nAttributes, piAttributes,
                                         values)) {
    return FALSE;
  }
  // A null output pointer is fine when no attributes are requested, because nothing is written
  // then.
  if (nAttributes && !pfValues) return FALSE;
  for (UINT i = 0; i < nAttributes; ++i) pfValues[i] = static_cast<FLOAT>(values[i]);
  return TRUE;
}

namespace {

// How an attribute of wglChoosePixelFormatARB is matched.
enum MatchKind { kExact, kMinimum, kIgnored, kUnknown };

// Exact attributes must equal the requested value, minimum ones must reach it, and ignored ones
// are accepted without effect. An attribute added here also needs a case in
// pixelFormatAttribute(), because the matching loop does not check whether that call knew it.
MatchKind matchKind(int attribute) {
  switch (attribute) {
    case WGL_DRAW_TO_WINDOW_ARB:
    case WGL_DRAW_TO_BITMAP_ARB:
    case WGL_ACCELERATION_ARB:
    case WGL_NEED_PALETTE_ARB:
    case WGL_NEED_SYSTEM_PALETTE_ARB:
    case WGL_SWAP_LAYER_BUFFERS_ARB:
    case WGL_SWAP_METHOD_ARB:
    case WGL_TRANSPARENT_ARB:
    case WGL_SHARE_DEPTH_ARB:
    case WGL_SHARE_STENCIL_ARB:
    case WGL_SHARE_ACCUM_ARB:
    case WGL_SUPPORT_GDI_ARB:
    case WGL_SUPPORT_OPENGL_ARB:
    case WGL_DOUBLE_BUFFER_ARB:
    case WGL_STEREO_ARB:
    case WGL_PIXEL_TYPE_ARB:
      return kExact;
    // No format has overlays or underlays, so asking for 0 of them matches every format and asking
    // for 1 matches none.
    case WGL_NUMBER_OVERLAYS_ARB:
    case WGL_NUMBER_UNDERLAYS_ARB:
    case WGL_COLOR_BITS_ARB:
    case WGL_RED_BITS_ARB:
    case WGL_GREEN_BITS_ARB:
    case WGL_BLUE_BITS_ARB:
    case WGL_ALPHA_BITS_ARB:
    case WGL_ACCUM_BITS_ARB:
    case WGL_ACCUM_RED_BITS_ARB:
    case WGL_ACCUM_GREEN_BITS_ARB:
    case WGL_ACCUM_BLUE_BITS_ARB:
    case WGL_ACCUM_ALPHA_BITS_ARB:
    case WGL_DEPTH_BITS_ARB:
    case WGL_STENCIL_BITS_ARB:
    case WGL_AUX_BUFFERS_ARB:
    case WGL_SAMPLE_BUFFERS_ARB:
    case WGL_SAMPLES_ARB:
      return kMinimum;
    case WGL_NUMBER_PIXEL_FORMATS_ARB:
    case WGL_RED_SHIFT_ARB:
    case WGL_GREEN_SHIFT_ARB:
    case WGL_BLUE_SHIFT_ARB:
    case WGL_ALPHA_SHIFT_ARB:
    case WGL_TRANSPARENT_RED_VALUE_ARB:
    case WGL_TRANSPARENT_GREEN_VALUE_ARB:
    case WGL_TRANSPARENT_BLUE_VALUE_ARB:
    case WGL_TRANSPARENT_ALPHA_VALUE_ARB:
    case WGL_TRANSPARENT_INDEX_VALUE_ARB:
      return kIgnored;
    default:
      return kUnknown;
  }
}

}  // namespace

// Combines both attribute lists into one set of conditions, keeps the formats that meet them all
// and returns their numbers with the closest fit first. Finding nothing is still success, with a
// count of 0.
BOOL WINAPI wglChoosePixelFormatARB_impl(HDC hdc, const int* piAttribIList,
                                        const FLOAT* pfAttribFList, UINT nMaxFormats,
                                        int* piFormats, UINT* nNumFormats) {
  TableGuard guard(tableLock());
  if (!findDC(hdc)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // A null result array is allowed when nMaxFormats is 0, since no number is stored then.
  if (!nNumFormats || (nMaxFormats && !piFormats)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<std::pair<int, int>> wanted;  // attribute, value
  // Each list is a run of attribute and value pairs ended by an attribute of 0, and a null list
  // counts as empty. An attribute given twice must be met both times.
  for (const int* p = piAttribIList; p && p[0]; p += 2) wanted.emplace_back(p[0], p[1]);
  // Values are cut to whole numbers, because the formats are described in integers: 24.0 becomes
  // 24 and 7.9 becomes 7.
  for (const FLOAT* p = pfAttribFList; p && p[0] != 0.0f; p += 2) {
    wanted.emplace_back(static_cast<int>(p[0]), static_cast<int>(p[1]));
  }
  // Checked up front, so an unknown attribute fails the call whatever formats exist, instead of
  // depending on whether an earlier condition had already ruled a format out.
  for (const auto& w : wanted) {
    if (matchKind(w.first) == kUnknown) {
      SetLastError(ERROR_INVALID_DATA);
      return FALSE;
    }
  }
  const auto& formats = pixelFormats();
  const int count = static_cast<int>(formats.size());
  std::vector<std::pair<long, int>> found;  // excess, index
  for (int i = 0; i < count; ++i) {
    const PixelFormatInfo& f = formats[static_cast<size_t>(i)];
    bool ok = true;
    long excess = 0;
    for (const auto& w : wanted) {
      int value = 0;
      pixelFormatAttribute(f, count, w.first, &value);
      MatchKind kind = matchKind(w.first);
      if (kind == kExact && value != w.second) ok = false;
      if (kind == kMinimum) {
        if (value < w.second) ok = false;
        // The surplus is summed over all minimum attributes. With 16 depth and 8 stencil bits
        // wanted, a 24/8 format has an excess of 8 and a 16/8 format has 0, so the latter is
        // listed first.
        excess += value - w.second;
      }
      if (!ok) break;
    }
    if (!ok) continue;
    // Of two matches the one with fewer surplus bits, then the accelerated
    // one, comes first; ties keep the driver's order.
    if (f.acceleration != WGL_FULL_ACCELERATION_ARB) excess += 100000;
    found.emplace_back(excess, i + 1);
  }
  // The comparison looks at the excess alone, so the sort has to be stable for equal entries to
  // stay in list order.
  std::stable_sort(found.begin(), found.end(),
                   [](const std::pair<long, int>& a, const std::pair<long, int>& b) {
                     return a.first < b.first;
                   });
  // Counts the numbers stored, not the matches: ten matches with room for four give 4.
  UINT n = 0;
  for (const auto& entry : found) {
    if (n >= nMaxFormats) break;
    piFormats[n++] = entry.second;
  }
  *nNumFormats = n;
  return TRUE;
}

}  // namespace qnPlatformInternal
