// Rendering contexts over GLX, the WGL extensions this layer implements,
// wglGetProcAddress and SwapBuffers.
//
// WGL lets a context join another's share group after creation
// (wglShareLists); GLX shares only when a context is created. The layer
// therefore re-creates the second context in the first one's group, which
// is only correct while the second context holds no objects yet; when it
// does, the call fails, as Windows also refuses to merge two populated
// name spaces.
#include "platform/platform_internal.h"

#include <cstring>
#include <set>

namespace qnPlatformInternal {

namespace {

// One record per WGL context. The application only ever holds handle, while glx can be replaced
// underneath it by wglShareLists. A currentThread of 0 means the context is current nowhere, and
// it changes together with currentDC.
struct ContextRecord {
  HGLRC handle = nullptr;
  GLXContext glx = nullptr;
  GLXFBConfig config = nullptr;
  int format = 0;
  DWORD currentThread = 0;
  HDC currentDC = nullptr;
  bool everCurrent = false;
  // Contexts with equal numbers share objects. Each new context starts in a group of its own, and
  // wglShareLists moves one by copying the number: with A in group 1 and B in group 2,
  // wglShareLists(A, B) leaves both in group 1.
  int shareGroup = 0;
  int swapInterval = 1;  // kept for drivers where GLX cannot report it
};

// The table owns the records, so a pointer from findContext is good until wglDeleteContext erases
// the entry. Every user takes tableLock() first, which also covers g_nextShareGroup.
std::map<HGLRC, std::unique_ptr<ContextRecord>>& contexts() {
  static std::map<HGLRC, std::unique_ptr<ContextRecord>> table;
  return table;
}

int g_nextShareGroup = 1;
// Per-thread mirror of the records' currentThread and currentDC. Code that binds or releases a
// context has to update both sides, or the ERROR_BUSY checks will judge by stale data.
thread_local HGLRC t_currentContext = nullptr;
thread_local HDC t_currentDC = nullptr;

ContextRecord* findContext(HGLRC h) {
  auto it = contexts().find(h);
  return it == contexts().end() ? nullptr : it->second.get();
}

// Matches whole space-separated names, since a plain strstr would also accept a longer name.
// Looking for "GLX_EXT_swap_control" (20 characters) in "GLX_EXT_swap_control_tear" finds p[20] ==
// '_', so the match is rejected and the search goes on behind it. The token must not be empty,
// because p advances by its length.
bool hasToken(const char* list, const char* token) {
  if (!list) return false;
  const size_t n = std::strlen(token);
  for (const char* p = list; (p = std::strstr(p, token)) != nullptr; p += n) {
    bool startOk = (p == list) || p[-1] == ' ';
    bool endOk = p[n] == ' ' || p[n] == '\0';
    if (startOk && endOk) return true;
  }
  return false;
}

enum SwapControl { kSwapNone, kSwapExt, kSwapMesa };

typedef void (*PFNGLXSWAPINTERVALEXT)(Display*, GLXDrawable, int);
typedef int (*PFNGLXSWAPINTERVALMESA)(unsigned int);
typedef int (*PFNGLXGETSWAPINTERVALMESA)(void);

// The choice is made once per process and then kept. EXT is preferred over MESA because it is
// tried first, and kSwapNone remains when there is no display or neither extension is usable.
SwapControl glxSwapControl() {
  static SwapControl kind = kSwapNone;
  static std::once_flag once;
  std::call_once(once, [] {
    Display* dpy = display();
    if (!dpy) return;
    // The usable list, not the client list: the server must take part.
    const char* ext = glXQueryExtensionsString(dpy, defaultScreen());
    // Both tests are needed: glXGetProcAddressARB may return a non-null stub for a function that
    // is not supported, so an address alone proves nothing.
    if (hasToken(ext, "GLX_EXT_swap_control") &&
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXSwapIntervalEXT"))) {
      kind = kSwapExt;
    } else if (hasToken(ext, "GLX_MESA_swap_control") &&
               glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXSwapIntervalMESA"))) {
      kind = kSwapMesa;
    }
  });
  return kind;
}

bool swapControlOffered() {
  Script& s = script();
  // A scripted answer wins outright, without asking GLX. It can therefore offer swap control while
  // glxSwapControl() is kSwapNone, a case wglSwapIntervalEXT_impl has to accept.
  if (s.swapControlScripted) return s.swapControl;
  return glxSwapControl() != kSwapNone;
}

bool multisampleOffered() {
  for (const PixelFormatInfo& f : pixelFormats()) {
    if (f.sampleBuffers) return true;
  }
  return false;
}

// ---- WGL extension entry points -------------------------------------------------

const char* WINAPI wglGetExtensionsStringARB_impl(HDC) {
  TableGuard guard(tableLock());
  std::string text = "WGL_ARB_extensions_string ";
  if (script().attribEntryPoints) text += "WGL_ARB_pixel_format ";
  if (multisampleOffered()) text += "WGL_ARB_multisample ";
  if (swapControlOffered()) text += "WGL_EXT_swap_control ";
  // Callers keep the pointer; each distinct text lives as long as the process.
  static std::set<std::string> texts;
  // Elements of a std::set never move, so later inserts leave earlier c_str() pointers valid, and
  // a repeated text returns the stored one. Three optional names allow at most 2 * 2 * 2 = 8
  // distinct texts, which bounds the growth.
  return texts.insert(text).first->c_str();
}

BOOL WINAPI wglSwapIntervalEXT_impl(int interval) {
  Display* dpy = display();
  TableGuard guard(tableLock());
  ContextRecord* rec = findContext(t_currentContext);
  if (!rec || !dpy) {
    SetLastError(ERROR_INVALID_OPERATION);
    return FALSE;
  }
  // Negative values are stopped before the MESA branch casts to unsigned, where -1 would turn into
  // 4294967295.
  if (interval < 0) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  ::Window drawable = drawableOf(t_currentDC, nullptr);
  switch (glxSwapControl()) {
    case kSwapExt: {
      // No null check is needed here or in the MESA branch: glxSwapControl() reports a kind only
      // after it has resolved that same function name.
      auto fn = reinterpret_cast<PFNGLXSWAPINTERVALEXT>(
          glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXSwapIntervalEXT")));
      XErrorTrap trap;
      fn(dpy, drawable, interval);
      if (trap.failed()) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
      }
      break;
    }
    case kSwapMesa: {
      auto fn = reinterpret_cast<PFNGLXSWAPINTERVALMESA>(
          glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXSwapIntervalMESA")));
      // The MESA call takes no drawable, as it acts on the calling thread's current context, and
      // it reports failure through a non-zero result. The EXT call returns nothing, so its
      // failures show up only as X errors.
      if (fn(static_cast<unsigned>(interval)) != 0) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
      }
      break;
    }
    case kSwapNone:
      break;  // offered only by a script: the interval is only kept
  }
  // Reached only when the driver took the value or there was no driver call to make, so a refused
  // interval leaves the previous one on record.
  rec->swapInterval = interval;
  return TRUE;
}

int WINAPI wglGetSwapIntervalEXT_impl(void) {
  Display* dpy = display();
  TableGuard guard(tableLock());
  ContextRecord* rec = findContext(t_currentContext);
  if (!rec || !dpy) {
    SetLastError(ERROR_INVALID_OPERATION);
    return 0;
  }
  if (glxSwapControl() == kSwapExt) {
    // glXQueryDrawable returns no status, so the zero set here is what the caller gets if the
    // query writes nothing.
    unsigned int value = 0;
    ::Window drawable = drawableOf(t_currentDC, nullptr);
    glXQueryDrawable(dpy, drawable, 0x20F1 /* GLX_SWAP_INTERVAL_EXT */, &value);
    return static_cast<int>(value);
  }
  if (glxSwapControl() == kSwapMesa) {
    auto fn = reinterpret_cast<PFNGLXGETSWAPINTERVALMESA>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXGetSwapIntervalMESA")));
    // Unlike the setter, this function was not looked up by glxSwapControl(), so it may be null;
    // the recorded interval is then returned instead.
    if (fn) return fn();
  }
  return rec->swapInterval;
}

// A small window with the configuration's visual, for making a context
// current when none of its windows is at hand.
::Window scratchDrawable(Display* dpy, GLXFBConfig config, Colormap* colormap) {
  XVisualInfo* vi = glXGetVisualFromFBConfig(dpy, config);
  if (!vi) return 0;
  XSetWindowAttributes attrs{};
  // A window whose visual or depth differs from its parent's needs its own colormap and border
  // pixel, otherwise XCreateWindow fails with BadMatch. The window is never mapped. The caller
  // frees both window and colormap; when 0 is returned, *colormap is left untouched.
  attrs.colormap = XCreateColormap(dpy, RootWindow(dpy, defaultScreen()), vi->visual, AllocNone);
  attrs.border_pixel = 0;
  ::Window w = XCreateWindow(dpy, RootWindow(dpy, defaultScreen()), 0, 0, 1, 1, 0, vi->depth,
                             InputOutput, vi->visual, CWColormap | CWBorderPixel, &attrs);
  XFree(vi);
  *colormap = attrs.colormap;
  return w;
}

typedef GLboolean (*PFNGLISNAME)(GLuint);

// True when the context's name space holds any object. GL cannot list the
// objects of a context, but every implementation hands out names from 1
// upwards, so the low names of every object kind tell.
bool holdsObjects() {
  static const char* const kQueries[] = {"glIsList",        "glIsTexture",      "glIsBuffer",
                                         "glIsProgram",     "glIsShader",       "glIsFramebuffer",
                                         "glIsRenderbuffer", "glIsQuery",       "glIsVertexArray",
                                         "glIsFramebufferEXT", "glIsRenderbufferEXT"};
  for (const char* name : kQueries) {
    auto isName = reinterpret_cast<PFNGLISNAME>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
    if (!isName) continue;
    for (GLuint id = 1; id <= 256; ++id) {
      if (isName(id)) return true;
    }
  }
  return false;
}

}  // namespace

// Acts only on the calling thread's context, and only if its DC belongs to hwnd. The DC must still
// be in the table when this is called, since the window is found through it.
void releaseContextsOnWindow(HWND hwnd) {
  Display* dpy = display();
  TableGuard guard(tableLock());
  if (!t_currentContext || !dpy) return;
  DCRecord* dc = findDC(t_currentDC);
  if (!dc || dc->hwnd != hwnd) return;
  glXMakeContextCurrent(dpy, None, None, nullptr);
  ContextRecord* rec = findContext(t_currentContext);
  if (rec) {
    rec->currentThread = 0;
    rec->currentDC = nullptr;
  }
  t_currentContext = nullptr;
  t_currentDC = nullptr;
}

}  // namespace qnPlatformInternal

using namespace qnPlatformInternal;

HGLRC WINAPI wglCreateContext(HDC hdc) {
  Display* dpy = display();
  TableGuard guard(tableLock());
  DCRecord* dc = findDC(hdc);
  if (!dc || !dpy) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  WindowRecord* w = dc->hwnd ? findWindow(dc->hwnd) : nullptr;
  if (!w || !w->pixelFormat || !w->glConfig ||
      (script().refusals & qnScriptedDriver::REFUSE_CREATE_CONTEXT)) {
    SetLastError(ERROR_INVALID_PIXEL_FORMAT);
    return nullptr;
  }
  XErrorTrap trap;
  // Created without a share partner, hence the fresh group number below; joining another group is
  // left to wglShareLists.
  GLXContext glx = glXCreateNewContext(dpy, w->glConfig, GLX_RGBA_TYPE, nullptr, True);
  if (trap.failed() || !glx) {
    trace(QN_PLATFORM_TRACE_WARNING, "qnPlatform: wglCreateContext: GLX refused a context for pixel format %d.",
          w->pixelFormat);
    // A context can be returned even though an X error was raised, so it has to be destroyed here
    // before failing.
    if (glx) glXDestroyContext(dpy, glx);
    SetLastError(ERROR_INVALID_PIXEL_FORMAT);
    return nullptr;
  }
  auto rec = std::make_unique<ContextRecord>();
  rec->handle = reinterpret_cast<HGLRC>(newHandleValue());
  rec->glx = glx;
  rec->config = w->glConfig;
  rec->format = w->pixelFormat;
  rec->shareGroup = g_nextShareGroup++;
  HGLRC handle = rec->handle;
  contexts()[handle] = std::move(rec);
  return handle;
}

BOOL WINAPI wglMakeCurrent(HDC hdc, HGLRC hglrc) {
  Display* dpy = display();
  TableGuard guard(tableLock());
  if (!dpy) {
    SetLastError(ERROR_DEVICE_NOT_CONNECTED);
    return FALSE;
  }
  const DWORD self = GetCurrentThreadId();
  // A null context releases whatever this thread has current. It succeeds even if nothing was
  // current, and hdc is ignored.
  if (!hglrc) {
    if (t_currentContext) {
      glXMakeContextCurrent(dpy, None, None, nullptr);
      ContextRecord* old = findContext(t_currentContext);
      if (old) {
        old->currentThread = 0;
        old->currentDC = nullptr;
      }
    }
    t_currentContext = nullptr;
    t_currentDC = nullptr;
    return TRUE;
  }
  ContextRecord* rec = findContext(hglrc);
  if (!rec) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Rebinding on the same thread is allowed, for instance to move the context to another DC.
  if (rec->currentThread && rec->currentThread != self) {
    SetLastError(ERROR_BUSY);  // current on another thread
    return FALSE;
  }
  int format = 0;
  ::Window drawable = drawableOf(hdc, &format);
  if (!drawable) {
    SetLastError(findDC(hdc) ? ERROR_INVALID_PIXEL_FORMAT : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // The window must have the very pixel format number the context was created with: a context of
  // format 3 is refused on a window of format 5.
  if (format != rec->format) {
    SetLastError(ERROR_INVALID_PIXEL_FORMAT);
    return FALSE;
  }
  XErrorTrap trap;
  Bool ok = glXMakeContextCurrent(dpy, drawable, drawable, rec->glx);
  if (!ok || trap.failed()) {
    trace(QN_PLATFORM_TRACE_WARNING, "qnPlatform: wglMakeCurrent: GLX could not bind the context to the window.");
    SetLastError(ERROR_INVALID_OPERATION);
    return FALSE;
  }
  // The records change only after GLX has accepted the bind, so a refused call leaves the previous
  // context recorded as current. When the same context is rebound there is no old record to clear.
  if (t_currentContext && t_currentContext != hglrc) {
    ContextRecord* old = findContext(t_currentContext);
    if (old) {
      old->currentThread = 0;
      old->currentDC = nullptr;
    }
  }
  rec->currentThread = self;
  rec->currentDC = hdc;
  rec->everCurrent = true;
  t_currentContext = hglrc;
  t_currentDC = hdc;
  return TRUE;
}

BOOL WINAPI wglDeleteContext(HGLRC hglrc) {
  Display* dpy = display();
  TableGuard guard(tableLock());
  ContextRecord* rec = findContext(hglrc);
  if (!rec || !dpy) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  const DWORD self = GetCurrentThreadId();
  if (rec->currentThread && rec->currentThread != self) {
    SetLastError(ERROR_BUSY);
    return FALSE;
  }
  // Past the busy check the context is current here or nowhere. It is released first because GLX
  // puts off destroying a context for as long as it is current.
  if (t_currentContext == hglrc) {
    glXMakeContextCurrent(dpy, None, None, nullptr);
    t_currentContext = nullptr;
    t_currentDC = nullptr;
  }
  glXDestroyContext(dpy, rec->glx);
  // This frees rec, so rec->glx has to be used before it.
  contexts().erase(hglrc);
  return TRUE;
}

BOOL WINAPI wglShareLists(HGLRC hglrc1, HGLRC hglrc2) {
  Display* dpy = display();
  TableGuard guard(tableLock());
  ContextRecord* first = findContext(hglrc1);
  ContextRecord* second = findContext(hglrc2);
  if (!first || !second || !dpy) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Also covers passing the same handle twice.
  if (first->shareGroup == second->shareGroup) return TRUE;
  const DWORD self = GetCurrentThreadId();
  if (second->currentThread && second->currentThread != self) {
    SetLastError(ERROR_BUSY);
    return FALSE;
  }
  // Only the second context would be re-created, so moving it would cut it off from its partners.
  // If A and B share group 1 and C is in group 3, wglShareLists(C, A) fails because of B, while
  // wglShareLists(A, C) can succeed.
  for (auto& entry : contexts()) {
    if (entry.second.get() != second && entry.second->shareGroup == second->shareGroup) {
      trace(QN_PLATFORM_TRACE_WARNING,
            "qnPlatform: wglShareLists: the second context already shares with a third one.");
      SetLastError(ERROR_INVALID_OPERATION);
      return FALSE;
    }
  }

  const bool currentHere = second->currentThread == self;
  ::Window currentDrawable = currentHere ? drawableOf(second->currentDC, nullptr) : 0;
  // GL commands act on the current context, so one that was never current has created nothing
  // itself and needs no look inside.
  if (second->everCurrent) {
    bool populated = false;
    if (currentHere) {
      populated = holdsObjects();
    } else {
      // Look inside it on a scratch window, then put back what was current.
      GLXContext savedContext = glXGetCurrentContext();
      GLXDrawable savedDraw = glXGetCurrentDrawable();
      GLXDrawable savedRead = glXGetCurrentReadDrawable();
      Colormap colormap = 0;
      ::Window scratch = scratchDrawable(dpy, second->config, &colormap);
      XErrorTrap trap;
      if (scratch && glXMakeContextCurrent(dpy, scratch, scratch, second->glx)) {
        populated = holdsObjects();
      } else {
        populated = true;  // cannot look inside: refuse rather than lose objects
      }
      // If nothing was current before, the saved values are null and this just releases the second
      // context. It runs before the scratch window is destroyed, so that the window is no longer
      // bound.
      glXMakeContextCurrent(dpy, savedDraw, savedRead, savedContext);
      if (scratch) XDestroyWindow(dpy, scratch);
      if (colormap) XFreeColormap(dpy, colormap);
      trap.failed();
    }
    if (populated) {
      trace(QN_PLATFORM_TRACE_WARNING,
            "qnPlatform: wglShareLists: the second context already holds GL objects; GLX shares "
            "only at creation.");
      SetLastError(ERROR_INVALID_OPERATION);
      return FALSE;
    }
  }

  XErrorTrap trap;
  // The replacement is made before the old context is touched, so a refusal leaves the second
  // context as it was. It keeps its own configuration and therefore still fits its window.
  GLXContext joined = glXCreateNewContext(dpy, second->config, GLX_RGBA_TYPE, first->glx, True);
  if (trap.failed() || !joined) {
    trace(QN_PLATFORM_TRACE_WARNING, "qnPlatform: wglShareLists: GLX refused to share between the two contexts.");
    if (joined) glXDestroyContext(dpy, joined);
    SetLastError(ERROR_INVALID_OPERATION);
    return FALSE;
  }
  // The thread is moved to the new context before the old one is destroyed; otherwise it would go
  // on drawing into the old one. The handle stays the same, so the records of what is current need
  // no change.
  if (currentHere) glXMakeContextCurrent(dpy, currentDrawable, currentDrawable, joined);
  glXDestroyContext(dpy, second->glx);
  second->glx = joined;
  second->shareGroup = first->shareGroup;
  return TRUE;
}

HGLRC WINAPI wglGetCurrentContext(void) { return t_currentContext; }

HDC WINAPI wglGetCurrentDC(void) { return t_currentDC; }

PROC WINAPI wglGetProcAddress(LPCSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  TableGuard guard(tableLock());
  // As on Windows, entry points belong to the current context's driver.
  if (!t_currentContext) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  Script& s = script();
  // Checked ahead of both lookups, so a script can hide WGL and GL functions alike.
  for (const std::string& hidden : s.hiddenProcs) {
    if (hidden == name) {
      SetLastError(ERROR_PROC_NOT_FOUND);
      return nullptr;
    }
  }
  struct WglEntry {
    const char* name;
    PROC proc;
    int needs;  // 0 always, 1 extension string, 2 pixel-format queries, 3 swap control
  };
  static const WglEntry kWgl[] = {
      {"wglGetExtensionsStringARB", reinterpret_cast<PROC>(&wglGetExtensionsStringARB_impl), 1},
      {"wglGetPixelFormatAttribivARB", reinterpret_cast<PROC>(&wglGetPixelFormatAttribivARB_impl), 2},
      {"wglGetPixelFormatAttribfvARB", reinterpret_cast<PROC>(&wglGetPixelFormatAttribfvARB_impl), 2},
      {"wglChoosePixelFormatARB", reinterpret_cast<PROC>(&wglChoosePixelFormatARB_impl), 2},
      {"wglSwapIntervalEXT", reinterpret_cast<PROC>(&wglSwapIntervalEXT_impl), 3},
      {"wglGetSwapIntervalEXT", reinterpret_cast<PROC>(&wglGetSwapIntervalEXT_impl), 3},
  };
  // Names starting with "wgl" are answered from the table alone and never reach GLX. A listed name
  // whose condition fails ends like an unknown one, with ERROR_PROC_NOT_FOUND.
  if (std::strncmp(name, "wgl", 3) == 0) {
    for (const WglEntry& e : kWgl) {
      if (std::strcmp(e.name, name) != 0) continue;
      // Every entry also depends on the extension string, since without it an application has no
      // way to learn of the others.
      bool available = (e.needs == 1 && s.extensionsString) ||
                       (e.needs == 2 && s.extensionsString && s.attribEntryPoints) ||
                       (e.needs == 3 && s.extensionsString && swapControlOffered());
      if (available) return e.proc;
      break;
    }
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  auto proc = glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name));
  if (!proc) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<PROC>(proc);
}

// The drawable comes from hdc, not from the current context, so a window can be swapped while
// another one, or none, is current.
BOOL WINAPI SwapBuffers(HDC hdc) {
  Display* dpy = display();
  int format = 0;
  ::Window drawable = drawableOf(hdc, &format);
  if (!drawable || !dpy) {
    TableGuard guard(tableLock());
    SetLastError(findDC(hdc) ? ERROR_INVALID_PIXEL_FORMAT : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  glXSwapBuffers(dpy, drawable);
  return TRUE;
}
