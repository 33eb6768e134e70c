// Window classes, windows, device contexts and painting over Xlib.
//
// A top-level or child window is one X window: the window manager draws the
// frame outside it. Its one piece of non-client area is the menu bar: a
// window with a menu carries the strip along its top (win32_menus.cpp), and its
// client area is the part below, so AdjustWindowRect adds the strip's height
// and nothing else. SetPixelFormat adds a child X window with the format's
// visual that covers the client area (see gdi_pixel_format.cpp); it never
// takes input, so pointer and key events reach the window itself, and
// pointer positions are made relative to the client area.
#include "platform/platform_internal.h"
#include "platform/win32_ui_internal.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace qnPlatformInternal {

namespace {

// Keeps the tables of window classes, windows and device contexts and carries out the Win32 window
// calls on Xlib. A class supplies the procedure, background, menu and icons from which
// CreateWindowExA builds an X window and its WindowRecord; later calls find that record by handle,
// change it and send the matching X requests. The tables are shared between threads under
// tableLock(), and window procedures are called after the guard is gone, because they may call
// back into these functions. DestroyWindow runs the procedures first, then frees the X resources,
// then erases the table entries. Painting works through flags in the record that InvalidateRect
// sets and BeginPaint or ValidateRect clears.
struct ClassRecord {
  std::string name;
  UINT style = 0;
  WNDPROC proc = nullptr;
  HINSTANCE instance = nullptr;
  HBRUSH background = nullptr;
  std::string menuName;
  LPCSTR menuResource = nullptr;  // an integer resource, or menuName's text
  HICON icon = nullptr;
  HICON smallIcon = nullptr;
  // Live windows of this class: CreateWindowExA counts up, DestroyWindow counts down, and
  // UnregisterClassA refuses while it is above 0.
  int windows = 0;
};

// A static inside the function is built on first use, so registration works even from another
// unit's static constructor. Lower-case keys make class names case-insensitive.
std::map<std::string, ClassRecord>& classes() {
  static std::map<std::string, ClassRecord> table;  // key: lower-case name
  return table;
}

// The table owns the records. A record keeps its address until DestroyWindow erases it, however
// many other windows come and go.
std::map<HWND, std::unique_ptr<WindowRecord>>& windows() {
  static std::map<HWND, std::unique_ptr<WindowRecord>> table;
  return table;
}

// Reverse index from X window ids to handles. Its entries are added and erased under the same lock
// as those of windows(), so the two stay in step.
std::map<::Window, HWND>& windowsByX() {
  static std::map<::Window, HWND> table;
  return table;
}

std::map<HDC, std::unique_ptr<DCRecord>>& dcs() {
  static std::map<HDC, std::unique_ptr<DCRecord>> table;
  return table;
}

// Made by the first GetDC(nullptr) and handed out again by later ones.
HDC g_screenDC = nullptr;

// Stock objects are tokens; only brushes are used, for window backgrounds.
const uintptr_t kStockBase = 0x00F00000;

// Turns a brush handle into 0xRRGGBB without dereferencing it: the handle is either a token from
// GetStockObject or a small system colour number. False means there is no colour to paint with,
// and CreateWindowExA then gives the window no background.
bool brushColour(HBRUSH brush, unsigned long* rgb) {
  uintptr_t v = reinterpret_cast<uintptr_t>(brush);
  if (v >= kStockBase && v <= kStockBase + NULL_BRUSH) {
    static const unsigned long colours[] = {0xFFFFFF, 0xC0C0C0, 0x808080, 0x404040, 0x000000};
    int index = static_cast<int>(v - kStockBase);
    // The table holds five colours, indexes 0 to 4, so the null brush has to leave before the
    // lookup.
    if (index == NULL_BRUSH) return false;
    *rgb = colours[index];
    return true;
  }
  if (v >= 1 && v <= 31) {  // (HBRUSH)(COLOR_xxx + 1): system colours, all light
    *rgb = (v == 16) ? 0xF0F0F0 : 0xFFFFFF;
    return true;
  }
  return false;
}

// Black and white come straight from the screen and cost no round trip; other colours are
// allocated, with black as the fallback.
unsigned long pixelOf(Display* dpy, int screen, unsigned long rgb) {
  if (rgb == 0) return BlackPixel(dpy, screen);
  if (rgb == 0xFFFFFF) return WhitePixel(dpy, screen);
  XColor colour;
  colour.red = static_cast<unsigned short>(((rgb >> 16) & 0xFF) * 257);
  colour.green = static_cast<unsigned short>(((rgb >> 8) & 0xFF) * 257);
  colour.blue = static_cast<unsigned short>((rgb & 0xFF) * 257);
  colour.flags = DoRed | DoGreen | DoBlue;
  if (XAllocColor(dpy, DefaultColormap(dpy, screen), &colour)) return colour.pixel;
  return BlackPixel(dpy, screen);
}

// Copies the procedure's address under the lock and calls it after the guard is gone, so the
// procedure may create, change or destroy windows itself. An unknown handle yields 0, which
// CreateWindowExA takes as a refusal after WM_NCCREATE.
LRESULT callProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  WNDPROC proc = nullptr;
  {
    TableGuard guard(tableLock());
    WindowRecord* w = findWindow(hwnd);
    if (w) proc = w->proc;
  }
  return proc ? proc(hwnd, msg, wp, lp) : 0;
}

// Sets the title twice: the classic name through XStoreName and the UTF-8 one that newer window
// managers prefer. The property's length is in bytes, as its format is 8.
void setTitle(Display* dpy, ::Window xwin, const std::string& title) {
  XStoreName(dpy, xwin, title.c_str());
  Atom utf8 = atom("UTF8_STRING");
  XChangeProperty(dpy, xwin, atom("_NET_WM_NAME"), utf8, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title.data()),
                  static_cast<int>(title.size()));
  XFlush(dpy);
}

bool ownedByCaller(WindowRecord* w) { return w->thread == GetCurrentThreadId(); }

// Waits a little for the server (or a window manager) to map the window, so
// that drawing right after ShowWindow lands on screen as it does on Windows.
void waitViewable(Display* dpy, ::Window xwin) {
  // At most 100 looks with 5 ms between them, so roughly half a second if the window never becomes
  // viewable. A failed query ends the wait at once.
  for (int i = 0; i < 100; ++i) {
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(dpy, xwin, &attrs)) return;
    if (attrs.map_state == IsViewable) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace

// Takes no lock itself. The caller must hold tableLock() for as long as it uses the pointer, since
// DestroyWindow on another thread may erase the record.
WindowRecord* findWindow(HWND hwnd) {
  auto it = windows().find(hwnd);
  return it == windows().end() ? nullptr : it->second.get();
}

WindowRecord* findWindowByX(::Window xwin) {
  auto it = windowsByX().find(xwin);
  return it == windowsByX().end() ? nullptr : findWindow(it->second);
}

// Returns a copy of the handles, so the caller can walk them without the lock. A window may be
// gone by the time its handle is used, so each has to be looked up again.
std::vector<HWND> windowsOfThread(DWORD thread) {
  TableGuard guard(tableLock());
  std::vector<HWND> result;
  for (auto& entry : windows()) {
    if (entry.second->thread == thread) result.push_back(entry.first);
  }
  return result;
}

DCRecord* findDC(HDC hdc) {
  auto it = dcs().find(hdc);
  return it == dcs().end() ? nullptr : it->second.get();
}

// DestroyWindow calls this with the table lock already held, so the lock has to allow the same
// thread to enter twice.
void forgetDCOf(HWND hwnd) {
  TableGuard guard(tableLock());
  for (auto it = dcs().begin(); it != dcs().end();) {
    if (it->second->hwnd == hwnd) {
      it = dcs().erase(it);
    } else {
      ++it;
    }
  }
}

::Window drawableOf(HDC hdc, int* pixelFormat) {
  // The result is the child window that carries the pixel format, not the window's own X window.
  // The screen DC has no window and gives 0; on a 0 from these early returns *pixelFormat is left
  // untouched.
  TableGuard guard(tableLock());
  DCRecord* dc = findDC(hdc);
  if (!dc || !dc->hwnd) return 0;
  WindowRecord* w = findWindow(dc->hwnd);
  if (!w) return 0;
  if (pixelFormat) *pixelFormat = w->pixelFormat;
  return w->glChild;
}

// Runs the procedure directly when the caller owns the window and otherwise posts to the owner, so
// WM_SIZE is handled on the window's own thread. The size is packed with the width in the low
// half: 640 by 480 becomes 0x01E00280.
void sendSizeMessage(HWND hwnd, WPARAM kind, int width, int height) {
  MSG msg{};
  msg.hwnd = hwnd;
  msg.message = WM_SIZE;
  msg.wParam = kind;
  msg.lParam = MAKELPARAM(width, height);
  DWORD owner = 0;
  {
    TableGuard guard(tableLock());
    WindowRecord* w = findWindow(hwnd);
    if (!w) return;
    owner = w->thread;
  }
  if (owner == GetCurrentThreadId()) {
    callProc(hwnd, WM_SIZE, msg.wParam, msg.lParam);
  } else {
    postToThread(owner, msg);
  }
}

}  // namespace qnPlatformInternal

using namespace qnPlatformInternal;

// ---- classes ---------------------------------------------------------------

ATOM WINAPI RegisterClassExA(const WNDCLASSEXA* wc) {
  // The class must be named by text, not by an atom, and cbSize must match exactly, which catches
  // a caller that left it unset.
  if (!wc || !wc->lpszClassName || IS_INTRESOURCE(wc->lpszClassName) || !wc->lpfnWndProc ||
      wc->cbSize != sizeof(WNDCLASSEXA)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  TableGuard guard(tableLock());
  std::string key = lowerCase(wc->lpszClassName);
  if (classes().count(key)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  ClassRecord rec;
  rec.name = wc->lpszClassName;
  rec.style = wc->style;
  rec.proc = wc->lpfnWndProc;
  rec.instance = wc->hInstance;
  rec.background = wc->hbrBackground;
  if (wc->lpszMenuName && !IS_INTRESOURCE(wc->lpszMenuName)) rec.menuName = wc->lpszMenuName;
  rec.icon = wc->hIcon;
  rec.smallIcon = wc->cbSize >= sizeof(WNDCLASSEXA) ? wc->hIconSm : nullptr;
  auto& stored = classes()[key];
  stored = rec;
  // The pointer must go to the stored record's string, because rec dies at the end of this call.
  // Map entries don't move, so it holds until the class is unregistered. A null menu name counts
  // as an integer resource and stays null.
  stored.menuResource = IS_INTRESOURCE(wc->lpszMenuName) ? wc->lpszMenuName
                        : stored.menuName.c_str();
  // Atoms only need to be distinct non-zero values within the process.
  static ATOM nextAtom = 0xC000;
  ATOM result = nextAtom++;
  // ATOM has 16 bits, so the counter wraps to 0 after 0xFFFF; 0 is the failure result and must not
  // be handed out.
  if (nextAtom == 0) nextAtom = 0xC000;
  return result;
}

// Widens the older structure and leaves the checks to RegisterClassExA. The zeroed copy gives the
// class no small icon, and cbSize must be set or the call would be refused.
ATOM WINAPI RegisterClassA(const WNDCLASSA* wc) {
  if (!wc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  WNDCLASSEXA ex{};
  ex.cbSize = sizeof(ex);
  ex.style = wc->style;
  ex.lpfnWndProc = wc->lpfnWndProc;
  ex.cbClsExtra = wc->cbClsExtra;
  ex.cbWndExtra = wc->cbWndExtra;
  ex.hInstance = wc->hInstance;
  ex.hIcon = wc->hIcon;
  ex.hCursor = wc->hCursor;
  ex.hbrBackground = wc->hbrBackground;
  ex.lpszMenuName = wc->lpszMenuName;
  ex.lpszClassName = wc->lpszClassName;
  return RegisterClassExA(&ex);
}

BOOL WINAPI UnregisterClassA(LPCSTR className, HINSTANCE) {
  if (!className || IS_INTRESOURCE(className)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  TableGuard guard(tableLock());
  auto it = classes().find(lowerCase(className));
  if (it == classes().end()) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  // Existing windows still find their class by name when they are destroyed, so the class has to
  // outlive them.
  if (it->second.windows > 0) {
    SetLastError(ERROR_CLASS_HAS_WINDOWS);
    return FALSE;
  }
  classes().erase(it);
  return TRUE;
}

// ---- windows ---------------------------------------------------------------

HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style,
                            int x, int y, int width, int height, HWND parent, HMENU menu,
                            HINSTANCE hInstance, LPVOID param) {
  if (!className || IS_INTRESOURCE(className)) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  Display* dpy = display();
  if (!dpy) {
    SetLastError(ERROR_DEVICE_NOT_CONNECTED);
    return nullptr;
  }
  // The calling thread becomes the window's owner, so its message queue is set up before the
  // window can receive anything.
  ensureQueue();
  const bool child = (style & WS_CHILD) != 0;
  HWND hwnd = nullptr;
  ::Window xwin = 0;
  std::string classMenuName;
  LPCSTR classMenu = nullptr;
  HICON classIcon = nullptr, classSmallIcon = nullptr;
  {
    // The lock is held from the class lookup until both window tables are filled, so other threads
    // see the new window complete or not at all.
    TableGuard guard(tableLock());
    auto cls = classes().find(lowerCase(className));
    if (cls == classes().end()) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    WindowRecord* parentRec = parent ? findWindow(parent) : nullptr;
    if (parent && !parentRec) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    if (child && !parentRec) {
      SetLastError(ERROR_TLW_WITH_WSCHILD);
      return nullptr;
    }
    if (x == CW_USEDEFAULT) x = 0, y = (y == CW_USEDEFAULT ? 0 : y);
    if (y == CW_USEDEFAULT) y = 0;
    // A default width replaces the height as well: CW_USEDEFAULT by 300 gives 640 by 480 for a
    // top-level window and 0 by 0 for a child.
    if (width == CW_USEDEFAULT) {
      width = child ? 0 : 640;
      height = child ? 0 : 480;
    }
    if (height == CW_USEDEFAULT) height = child ? 0 : 480;
    if (width < 0) width = 0;
    if (height < 0) height = 0;

    const int screen = defaultScreen();
    XSetWindowAttributes attrs{};
    unsigned long mask = CWEventMask | CWBorderPixel;
    attrs.border_pixel = 0;
    attrs.event_mask = StructureNotifyMask | ExposureMask | KeyPressMask | KeyReleaseMask |
                       ButtonPressMask | ButtonReleaseMask | PointerMotionMask | FocusChangeMask;
    unsigned long rgb = 0;
    bool hasBackground = brushColour(cls->second.background, &rgb);
    // A background pixel makes the server clear exposed areas by itself. With the pixmap None it
    // leaves the old contents there until the program paints.
    if (hasBackground) {
      attrs.background_pixel = pixelOf(dpy, screen, rgb);
      mask |= CWBackPixel;
    } else {
      attrs.background_pixmap = None;
      mask |= CWBackPixmap;
    }
    ::Window xparent = parentRec && child ? parentRec->xwin : RootWindow(dpy, screen);
    // XCreateWindow returns an id even when the server refuses the request; the error arrives
    // later, so the trap is what reveals it.
    XErrorTrap trap;
    // X rejects a window of width or height 0, so at least 1 is asked for, while the record below
    // keeps the real 0.
    xwin = XCreateWindow(dpy, xparent, x, y, static_cast<unsigned>(width > 0 ? width : 1),
                         static_cast<unsigned>(height > 0 ? height : 1), 0, CopyFromParent,
                         InputOutput, CopyFromParent, mask, &attrs);
    if (trap.failed() || !xwin) {
      trace(QN_PLATFORM_TRACE_WARNING, "qnPlatform: CreateWindowExA(\"%s\"): the X server refused the window.",
            className);
      SetLastError(ERROR_NO_SYSTEM_RESOURCES);
      return nullptr;
    }
    if (!child) {
      // With this protocol set, the close box sends the window a message; without it the window
      // manager may cut the program's X connection.
      Atom deleteWindow = atom("WM_DELETE_WINDOW");
      XSetWMProtocols(dpy, xwin, &deleteWindow, 1);
      XClassHint hint;
      std::string resName = cls->second.name;
      hint.res_name = &resName[0];
      hint.res_class = &resName[0];
      XSetClassHint(dpy, xwin, &hint);
      XSizeHints sizeHints{};
      // These flags mark position and size as the user's choice, which window managers tend to
      // honour rather than placing the window themselves.
      sizeHints.flags = USPosition | USSize;
      sizeHints.x = x;
      sizeHints.y = y;
      sizeHints.width = width;
      sizeHints.height = height;
      XSetWMNormalHints(dpy, xwin, &sizeHints);
      if ((style & WS_POPUP) && !(style & WS_CAPTION)) {
        // A popup has no frame: ask the window manager for no decorations.
        long hints[5] = {2 /* decorations field valid */, 0, 0, 0, 0};
        Atom motif = atom("_MOTIF_WM_HINTS");
        // Xlib takes format 32 data as an array of long, even where long has 64 bits, so hints
        // must keep that type.
        XChangeProperty(dpy, xwin, motif, motif, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(hints), 5);
      }
      // Ties an owned top-level window to its owner, so the window manager can keep it above it.
      if (parentRec) XSetTransientForHint(dpy, xwin, parentRec->xwin);
    }
    std::string title = windowName ? windowName : "";
    setTitle(dpy, xwin, title);

    hwnd = reinterpret_cast<HWND>(newHandleValue());
    auto rec = std::make_unique<WindowRecord>();
    rec->hwnd = hwnd;
    rec->xwin = xwin;
    rec->className = cls->second.name;
    rec->proc = cls->second.proc;
    // Visibility lives in the shown flag, so the style bit is dropped here and GetWindowLongPtrA
    // adds it back from that flag.
    rec->style = style & ~WS_VISIBLE;
    rec->exStyle = exStyle;
    rec->parent = parent;
    rec->menu = menu;
    rec->instance = hInstance;
    // For a child window the menu parameter carries its control id, as Win32 defines it.
    rec->id = child ? reinterpret_cast<LONG_PTR>(menu) : 0;
    rec->thread = GetCurrentThreadId();
    rec->x = x;
    rec->y = y;
    rec->width = width;
    rec->height = height;
    rec->title = title;
    rec->hasBackground = hasBackground;
    windows()[hwnd] = std::move(rec);
    windowsByX()[xwin] = hwnd;
    cls->second.windows++;
    classMenu = cls->second.menuResource;
    // The text is used after the lock is released, when the class record is no longer guarded, so
    // it is copied into a local string. An integer resource is a plain value and needs no copy.
    if (classMenu && !IS_INTRESOURCE(classMenu)) classMenu = (classMenuName = classMenu).c_str();
    classIcon = cls->second.icon;
    classSmallIcon = cls->second.smallIcon;
  }
  if (!child) {
    const int menuHeight =
        uiWindowCreated(hwnd, xwin, hInstance, classMenu, menu, classIcon, classSmallIcon);
    // The record is looked up afresh because the lock was open meanwhile. The height asked for
    // includes the menu strip, so the client area gets the rest: 480 with a 20-pixel strip leaves
    // 460.
    TableGuard guard(tableLock());
    if (WindowRecord* w = findWindow(hwnd)) {
      w->menuHeight = menuHeight;
      w->height = std::max(height - menuHeight, 0);
    }
  }
  int clientHeight = height;
  {
    TableGuard guard(tableLock());
    if (WindowRecord* w = findWindow(hwnd)) clientHeight = w->height;
  }

  // The creation structure reports the full size asked for, while the WM_SIZE further down reports
  // the client area without the menu strip.
  CREATESTRUCTA cs{};
  cs.lpCreateParams = param;
  cs.hInstance = hInstance;
  cs.hMenu = menu;
  cs.hwndParent = parent;
  cs.cx = width;
  cs.cy = height;
  cs.x = x;
  cs.y = y;
  cs.style = static_cast<LONG>(style);
  cs.lpszName = windowName;
  cs.lpszClass = className;
  cs.dwExStyle = exStyle;
  LPARAM csParam = reinterpret_cast<LPARAM>(&cs);
  // A procedure can veto the window by returning 0 from WM_NCCREATE or -1 from WM_CREATE; after a
  // 0 the second message isn't sent. The error code is set after DestroyWindow so that calls made
  // during the teardown can't overwrite it.
  if (!callProc(hwnd, WM_NCCREATE, 0, csParam) || callProc(hwnd, WM_CREATE, 0, csParam) == -1) {
    DestroyWindow(hwnd);
    SetLastError(ERROR_INVALID_OPERATION);
    return nullptr;
  }
  if (!IsWindow(hwnd)) return nullptr;  // destroyed by its own procedure
  callProc(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(width, clientHeight));
  callProc(hwnd, WM_MOVE, 0, MAKELPARAM(x, y));
  if (style & WS_VISIBLE) ShowWindow(hwnd, SW_SHOW);
  return hwnd;
}

BOOL WINAPI DestroyWindow(HWND hWnd) {
  std::vector<HWND> children;
  {
    TableGuard guard(tableLock());
    WindowRecord* w = findWindow(hWnd);
    // The destroying flag stops a second pass when a procedure calls DestroyWindow again from its
    // own WM_DESTROY.
    if (!w || w->destroying) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    if (!ownedByCaller(w)) {
      // Windows destroys a window only on the thread that created it.
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    w->destroying = true;
    // parent is stored for owned top-level windows too, so they go down with their owner. The
    // handles are collected first because each nested DestroyWindow erases entries from this map.
    for (auto& entry : windows()) {
      if (entry.second->parent == hWnd) children.push_back(entry.first);
    }
  }
  // The parent hears WM_DESTROY while its children still exist and WM_NCDESTROY after they have
  // been taken down.
  callProc(hWnd, WM_DESTROY, 0, 0);
  for (HWND c : children) {
    // The parent's WM_DESTROY handler may have destroyed a child already.
    if (IsWindow(c)) DestroyWindow(c);
  }
  callProc(hWnd, WM_NCDESTROY, 0, 0);
  releaseContextsOnWindow(hWnd);
  uiWindowDestroying(hWnd);

  // This comes after the last procedure call, so messages posted during the teardown are dropped
  // as well.
  purgeWindowMessages(GetCurrentThreadId(), hWnd);
  Display* dpy = display();
  TableGuard guard(tableLock());
  // The procedures ran without the lock, so the earlier pointer can't be reused.
  WindowRecord* w = findWindow(hWnd);
  if (!w) return TRUE;
  if (dpy) {
    // Xlib's default error handler ends the process, so the trap turns an error about a vanished
    // window into a trace line.
    XErrorTrap trap;
    if (w->glChild) XDestroyWindow(dpy, w->glChild);
    if (w->glColormap) XFreeColormap(dpy, w->glColormap);
    if (!w->xGone) XDestroyWindow(dpy, w->xwin);
    if (trap.failed()) {
      trace(QN_PLATFORM_TRACE_WARNING, "qnPlatform: DestroyWindow: the X window was already gone.");
    }
  }
  auto cls = classes().find(lowerCase(w->className));
  if (cls != classes().end() && cls->second.windows > 0) cls->second.windows--;
  // w dies with windows().erase(hWnd), so everything that reads the record has to come before that
  // line.
  windowsByX().erase(w->xwin);
  forgetDCOf(hWnd);
  windows().erase(hWnd);
  return TRUE;
}

BOOL WINAPI IsWindow(HWND hWnd) {
  TableGuard guard(tableLock());
  WindowRecord* w = findWindow(hWnd);
  return w != nullptr;
}

BOOL WINAPI IsWindowVisible(HWND hWnd) {
  TableGuard guard(tableLock());
  WindowRecord* w = findWindow(hWnd);
  return (w && w->shown && !w->minimized) ? TRUE : FALSE;
}

// Updates the record and sends the X requests under the lock, then waits and notifies after it is
// released. The result is whether the window was shown before the call, not whether the call
// worked.
BOOL WINAPI ShowWindow(HWND hWnd, int cmdShow) {
  Display* dpy = display();
  bool wasVisible = false;
  bool notifyMinimized = false, notifyRestored = false, wait = false;
  int width = 0, height = 0;
  ::Window xwin = 0;
  {
    TableGuard guard(tableLock());
    WindowRecord* w = findWindow(hWnd);
    if (!w || !dpy) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    wasVisible = w->shown;
    xwin = w->xwin;
    width = w->width;
    height = w->height;
    const bool topLevel = !(w->style & WS_CHILD);
    switch (cmdShow) {
      case SW_HIDE:
        w->shown = false;
        XUnmapWindow(dpy, xwin);
        break;
      case SW_MINIMIZE:
      case SW_SHOWMINIMIZED:
      case SW_SHOWMINNOACTIVE:
        // The window is mapped first if it was hidden, then a top-level one is turned into an
        // icon. Child windows can't be iconified and are just mapped.
        if (!w->shown) XMapWindow(dpy, xwin);
        w->shown = true;
        if (!w->minimized && topLevel) {
          w->minimized = true;
          notifyMinimized = true;
          XIconifyWindow(dpy, xwin, defaultScreen());
        }
        break;
      default:
        // Commands not listed above count as plain showing. The restored notice goes out just for
        // a window that was minimized.
        if (w->minimized) {
          w->minimized = false;
          notifyRestored = true;
        }
        w->shown = true;
        XMapRaised(dpy, xwin);
        wait = topLevel;
        break;
    }
    // Sends the buffered map request now; the wait below depends on the server having received it.
    XFlush(dpy);
  }
  // The wait can sleep for about half a second, which is why it happens outside the lock.
  if (wait) waitViewable(dpy, xwin);
  if (cmdShow != SW_HIDE && !wasVisible) callProc(hWnd, WM_SHOWWINDOW, TRUE, 0);
  if (cmdShow == SW_HIDE && wasVisible) callProc(hWnd, WM_SHOWWINDOW, FALSE, 0);
  // A minimized window reports 0 by 0, the same as GetClientRect does, and gets its recorded size
  // back when restored.
  if (notifyMinimized) sendSizeMessage(hWnd, SIZE_MINIMIZED, 0, 0);
  if (notifyRestored) sendSizeMessage(hWnd, SIZE_RESTORED, width, height);
  return wasVisible ? TRUE : FALSE;
}

BOOL WINAPI UpdateWindow(HWND hWnd) {
  bool paint = false;
  {
    TableGuard guard(tableLock());
    WindowRecord* w = findWindow(hWnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    paint = w->needsPaint;
  }
  // Handling pending X events can mark the window for painting or even remove it, so the flag is
  // read again afterwards.
  pumpXEvents();
  {
    TableGuard guard(tableLock());
    WindowRecord* w = findWindow(hWnd);
    paint = w && w->needsPaint;
  }
  // WM_PAINT is sent at once rather than left for the message loop, so painting is done when this
  // returns.
  if (paint) SendMessageA(hWnd, WM_PAINT, 0, 0);
  return TRUE;
}

BOOL WINAPI GetClientRect(HWND hWnd, LPRECT rect) {
  TableGuard guard(tableLock());
  WindowRecord* w = findWindow(hWnd);
  if (!w || !rect) {
    SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  rect->left = 0;
  rect->top = 0;
  // The size comes from the record, not the server, and leaves out the menu strip.
  rect->right = w->minimized ? 0 : w->width;
  rect->bottom = w->minimized ? 0 : w->height;
  return TRUE;
}

BOOL WINAPI GetWindowRect(HWND hWnd, LPRECT rect) {
  Display* dpy = display();
  TableGuard guard(tableLock());
  WindowRecord* w = findWindow(hWnd);
  // Dialog handles aren't in the window table, so they are tried before the handle is reported as
  // invalid.
  if (!w && uiDialogRect(hWnd, rect)) return TRUE;
  if (!w || !rect || !dpy) {
    SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  int sx = w->x, sy = w->y;
  ::Window childReturn;
  // Asks the server for the window's place on the root window, since a child's recorded x and y
  // are relative to its parent.
  XTranslateCoordinates(dpy, w->xwin, RootWindow(dpy, defaultScreen()), 0, 0, &sx, &sy,
                        &childReturn);
  rect->left = sx;
  rect->top = sy;
  rect->right = sx + w->width;
  // The strip counts towards the window: at y 50 with a 20-pixel strip and a client height of 460,
  // the bottom is 530.
  rect->bottom = sy + w->menuHeight + w->height;
  return TRUE;
}

// Moves and resizes in one X request built from the record, so a value left out by SWP_NOMOVE or
// SWP_NOSIZE goes out unchanged. The second parameter, the place in the stacking order, is
// ignored.
BOOL WINAPI SetWindowPos(HWND hWnd, HWND, int x, int y, int cx, int cy, UINT flags) {
  Display* dpy = display();
  bool resized = false;
  int width = 0, height = 0;
  {
    TableGuard guard(tableLock());
    WindowRecord* w = findWindow(hWnd);
    if (!w && uiSetDialogPos(hWnd, x, y, cx, cy, flags)) return TRUE;
    if (!w || !dpy) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    if (!(flags & SWP_NOMOVE)) {
      w->x = x;
      w->y = y;
    }
    if (!(flags & SWP_NOSIZE)) {
      // The size given is the window's, menu bar included.
      cx = cx < 0 ? 0 : cx;
      cy = std::max(cy - w->menuHeight, 0);
      // Compared before the new size is stored, so a call that changes nothing sends no WM_SIZE.
      resized = (cx != w->width || cy != w->height);
      w->width = cx;
      w->height = cy;
    }
    width = w->width;
    height = w->height;
    unsigned int xw = static_cast<unsigned>(width > 0 ? width : 1);
    unsigned int xh = static_cast<unsigned>(height > 0 ? height : 1);
    // The X window spans strip and client area, while the child for the pixel format covers the
    // client area alone. A height of 300 with a 20-pixel strip gives 300 here and 280 for that
    // child.
    XMoveResizeWindow(dpy, w->xwin, w->x, w->y, xw, xh + static_cast<unsigned>(w->menuHeight));
    if (w->glChild) XResizeWindow(dpy, w->glChild, xw, xh);
    if (flags & SWP_SHOWWINDOW) {
      XMapRaised(dpy, w->xwin);
      w->shown = true;
    }
    if (flags & SWP_HIDEWINDOW) {
      XUnmapWindow(dpy, w->xwin);
      w->shown = false;
    }
    XFlush(dpy);
  }
  if (resized) sendSizeMessage(hWnd, SIZE_RESTORED, width, height);
  return TRUE;
}

BOOL WINAPI MoveWindow(HWND hWnd, int x, int y, int width, int height, BOOL) {
  return SetWindowPos(hWnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL WINAPI SetWindowTextA(HWND hWnd, LPCSTR text) {
  Display* dpy = display();
  TableGuard guard(tableLock());
  WindowRecord* w = findWindow(hWnd);
  if (!w || !dpy) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // A null text clears the title.
  w->title = text ? text : "";
  setTitle(dpy, w->xwin, w->title);
  return TRUE;
}

int WINAPI GetWindowTextA(HWND hWnd, LPSTR text, int maxCount) {
  TableGuard guard(tableLock());
  WindowRecord* w = findWindow(hWnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (!text || maxCount <= 0) return 0;
  int n = static_cast<int>(w->title.size());
  // maxCount includes the closing zero: "Editor" with room for 4 gives "Edi" and returns 3.
  if (n > maxCount - 1) n = maxCount - 1;
  std::memcpy(text, w->title.data(), static_cast<size_t>(n));
  text[n] = '\0';
  return n;
}

HWND WINAPI GetParent(HWND hWnd) {
  TableGuard guard(tableLock());
  WindowRecord* w = findWindow(hWnd);
  // For an owned top-level window this is the owner given at creation. An unknown handle gives
  // null without setting an error.
  return w ? w->parent : nullptr;
}

LONG_PTR WINAPI GetWindowLongPtrA(HWND hWnd, int index) {
  TableGuard guard(tableLock());
  WindowRecord* w = findWindow(hWnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  switch (index) {
    case GWL_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWL_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    case GWL_HWNDPARENT: return reinterpret_cast<LONG_PTR>(w->parent);
    case GWL_ID: return w->id;
    // The visible and minimized bits are worked out from the record's flags on each call, since
    // the stored style leaves them out.
    case GWL_STYLE: return static_cast<LONG_PTR>(w->style | (w->shown ? WS_VISIBLE : 0) |
                                                 (w->minimized ? WS_MINIMIZE : 0));
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(w->exStyle);
    case GWL_USERDATA: return w->userData;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);  // no extra window bytes are kept
      return 0;
  }
}

// Returns the value that was replaced. Since that may itself be 0, a result of 0 alone doesn't
// tell failure from success.
LONG_PTR WINAPI SetWindowLongPtrA(HWND hWnd, int index, LONG_PTR value) {
  TableGuard guard(tableLock());
  WindowRecord* w = findWindow(hWnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  LONG_PTR previous = 0;
  switch (index) {
    case GWL_WNDPROC:
      // callProc skips a null procedure and returns 0, so storing one would leave the window deaf
      // to its messages.
      if (!value) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
      }
      previous = reinterpret_cast<LONG_PTR>(w->proc);
      w->proc = reinterpret_cast<WNDPROC>(value);
      return previous;
    case GWL_HINSTANCE:
      previous = reinterpret_cast<LONG_PTR>(w->instance);
      w->instance = reinterpret_cast<HINSTANCE>(value);
      return previous;
    case GWL_ID:
      previous = w->id;
      w->id = value;
      return previous;
    case GWL_USERDATA:
      previous = w->userData;
      w->userData = value;
      return previous;
    case GWL_EXSTYLE:
      previous = static_cast<LONG_PTR>(w->exStyle);
      w->exStyle = static_cast<DWORD>(value);
      return previous;
    case GWL_STYLE:
      previous = static_cast<LONG_PTR>(w->style);
      // Both bits are computed from flags, so a caller that writes back a style it has read must
      // not get them stored here.
      w->style = static_cast<DWORD>(value) & ~(WS_VISIBLE | WS_MINIMIZE);
      return previous;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
  }
}

LONG_PTR WINAPI GetWindowLongA(HWND hWnd, int index) { return GetWindowLongPtrA(hWnd, index); }

LONG_PTR WINAPI SetWindowLongA(HWND hWnd, int index, LONG_PTR value) {
  return SetWindowLongPtrA(hWnd, index, value);
}

BOOL WINAPI AdjustWindowRectEx(LPRECT rect, DWORD, BOOL menu, DWORD) {
  // The window manager's frame lies outside the X window; only the menu bar
  // is inside it, above the client area.
  if (!rect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Mirrors CreateWindowExA, which takes the strip off the height: a client rectangle of 640 by
  // 480 from 0, 0 gets a top of minus the strip's height, and a window of that size has 480 lines
  // left for its client area.
  if (menu) rect->top -= kMenuBarHeight;
  return TRUE;
}

BOOL WINAPI AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu) {
  return AdjustWindowRectEx(rect, style, menu, 0);
}

int WINAPI GetSystemMetrics(int index) {
  Display* dpy = display();
  if (!dpy) return 0;
  switch (index) {
    case SM_CXSCREEN: return DisplayWidth(dpy, defaultScreen());
    case SM_CYSCREEN: return DisplayHeight(dpy, defaultScreen());
    case SM_CYMENU: return kMenuBarHeight;
    // An index not handled here gives 0, the same result as having no display.
    default: return 0;
  }
}

// ---- device contexts -------------------------------------------------------

HDC WINAPI GetDC(HWND hWnd) {
  TableGuard guard(tableLock());
  // The screen DC's record gets no window handle, so drawableOf finds nothing to draw on for it.
  if (!hWnd) {
    if (!g_screenDC) {
      g_screenDC = reinterpret_cast<HDC>(newHandleValue());
      auto rec = std::make_unique<DCRecord>();
      rec->hdc = g_screenDC;
      dcs()[g_screenDC] = std::move(rec);
    }
    return g_screenDC;
  }
  WindowRecord* w = findWindow(hWnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  // Every window keeps one DC for its life, as with CS_OWNDC: the pixel
  // format belongs to the window anyway.
  if (!w->dc) {
    w->dc = reinterpret_cast<HDC>(newHandleValue());
    auto rec = std::make_unique<DCRecord>();
    rec->hdc = w->dc;
    rec->hwnd = hWnd;
    dcs()[w->dc] = std::move(rec);
  }
  return w->dc;
}

int WINAPI ReleaseDC(HWND hWnd, HDC hdc) {
  TableGuard guard(tableLock());
  DCRecord* dc = findDC(hdc);
  // Frees nothing; the result just confirms that the DC belongs to the window named.
  if (!dc || dc->hwnd != hWnd) return 0;
  return 1;  // the DC stays with its window until the window goes
}

HWND WINAPI WindowFromDC(HDC hdc) {
  TableGuard guard(tableLock());
  DCRecord* dc = findDC(hdc);
  return dc ? dc->hwnd : nullptr;
}

// ---- painting --------------------------------------------------------------

HDC WINAPI BeginPaint(HWND hWnd, LPPAINTSTRUCT paint) {
  bool erase = false;
  RECT rc{};
  {
    TableGuard guard(tableLock());
    WindowRecord* w = findWindow(hWnd);
    if (!w || !paint) {
      SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    // The request is taken and cleared before any procedure runs, so an InvalidateRect made while
    // painting stays pending for the next round. fErase ends up true just when an erase was
    // pending and WM_ERASEBKGND returned 0.
    erase = w->needsErase;
    w->needsPaint = false;
    w->needsErase = false;
    // No update region is kept, so the paint rectangle is the whole client area.
    rc.right = w->width;
    rc.bottom = w->height;
  }
  HDC hdc = GetDC(hWnd);
  std::memset(paint, 0, sizeof(*paint));
  paint->hdc = hdc;
  paint->rcPaint = rc;
  // The X server has cleared the exposed area to the class background
  // already; WM_ERASEBKGND still goes out so that a procedure can take over.
  paint->fErase = erase ? (SendMessageA(hWnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0) == 0)
                        : FALSE;
  return hdc;
}

// BeginPaint has already cleared the paint request, so nothing in the record is left to finish.
BOOL WINAPI EndPaint(HWND hWnd, const PAINTSTRUCT* paint) {
  if (!paint) return FALSE;
  ReleaseDC(hWnd, paint->hdc);
  return TRUE;
}

// The rectangle is ignored and the whole window is marked. Several calls before the next paint
// merge into one request.
BOOL WINAPI InvalidateRect(HWND hWnd, const RECT*, BOOL erase) {
  DWORD owner = 0;
  {
    TableGuard guard(tableLock());
    WindowRecord* w = findWindow(hWnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    w->needsPaint = true;
    // The flag is raised but not lowered here, so a later call without erase doesn't cancel an
    // earlier one that asked for it.
    if (erase) w->needsErase = true;
    owner = w->thread;
  }
  wakeThread(owner);  // its GetMessageA then finds the paint request
  return TRUE;
}

// Ignores the rectangle too and drops the pending paint and erase for the whole window.
BOOL WINAPI ValidateRect(HWND hWnd, const RECT*) {
  TableGuard guard(tableLock());
  WindowRecord* w = findWindow(hWnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  w->needsPaint = false;
  w->needsErase = false;
  return TRUE;
}

// Returns a token that brushColour decodes. The base lies far above the system colour numbers 1 to
// 31, so the two kinds can't be confused; objects outside the brush range give null.
HGDIOBJ WINAPI GetStockObject(int object) {
  if (object < WHITE_BRUSH || object > NULL_BRUSH) return nullptr;
  return reinterpret_cast<HGDIOBJ>(kStockBase + static_cast<uintptr_t>(object));
}
