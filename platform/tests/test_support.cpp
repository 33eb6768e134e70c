/*
 * Gives tests a window class whose procedure logs messages into one mutex-guarded list, a loop
 * that pumps messages against a deadline, and X calls over a separate connection. Windows from
 * createTestWindow fill the list as messages reach them; recorded and clearRecorded read and empty
 * it. findXWindow turns a title into the X window id that sendCloseBox takes, and both go through
 * testDisplay, which fixes the order in which Xlib is set up.
 */
#include "test_support.h"

#include <X11/Xlib.h>
#include "platform/x11_open_display.h"
#include <X11/Xutil.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace qnPlatformTest {

namespace {

std::mutex g_lock;
std::vector<RecordedMessage> g_recorded;

LRESULT CALLBACK recordingProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  {
    // The lock ends with this block, because DefWindowProcA below can send further messages to
    // this same procedure and the mutex is not recursive.
    std::lock_guard<std::mutex> guard(g_lock);
    g_recorded.push_back({hwnd, msg, wp, lp});
  }
  if (msg == WM_USER + 1) return static_cast<LRESULT>(wp * 2);  // answers cross-thread sends
  return DefWindowProcA(hwnd, msg, wp, lp);
}

::Window searchTree(Display* dpy, ::Window w, const char* title) {
  char* name = nullptr;
  if (XFetchName(dpy, w, &name) && name) {
    bool same = std::strcmp(name, title) == 0;
    XFree(name);
    if (same) return w;
  }
  ::Window root, parent, *children = nullptr;
  unsigned int n = 0;
  ::Window found = 0;
  if (XQueryTree(dpy, w, &root, &parent, &children, &n)) {
    // Depth first, since a window manager may have put the window inside a frame of its own; the
    // first match ends the search.
    for (unsigned int i = 0; i < n && !found; ++i) found = searchTree(dpy, children[i], title);
    if (children) XFree(children);
  }
  return found;
}

}  // namespace

std::vector<RecordedMessage> recorded() {
  std::lock_guard<std::mutex> guard(g_lock);
  // The copy is made under the lock, so a caller can walk it while other threads record.
  return g_recorded;
}

void clearRecorded() {
  std::lock_guard<std::mutex> guard(g_lock);
  g_recorded.clear();
}

const char* testClass() {
  static bool registered = false;
  if (!registered) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_OWNDC;
    wc.lpfnWndProc = recordingProc;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = "qnPlatformTestClass";
    // A failed registration leaves the flag false, and the next call tries again.
    registered = RegisterClassExA(&wc) != 0;
  }
  return "qnPlatformTestClass";
}

HWND createTestWindow(const char* title, int width, int height, DWORD style) {
  return CreateWindowExA(0, testClass(), title, style, 0, 0, width, height, nullptr, nullptr,
                         nullptr, nullptr);
}

bool pumpUntil(const std::function<bool(const MSG&)>& pred, int timeoutMs, MSG* matched) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
      // pred runs after the dispatch, so it can test what the window procedure stored; messages
      // behind the match stay queued.
      if (pred(msg)) {
        if (matched) *matched = msg;
        return true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

Display* testDisplay() {
  // The layer's connection first: it sets up Xlib for threads, which must
  // happen before any other Xlib call of the process.
  GetSystemMetrics(SM_CXSCREEN);
  static Display* dpy = qnOpenDisplay();
  return dpy;
}

void sendCloseBox(unsigned long xwin) {
  Display* dpy = testDisplay();
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = xwin;
  ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
  ev.xclient.data.l[1] = CurrentTime;
  XSendEvent(dpy, xwin, False, NoEventMask, &ev);
  XSync(dpy, False);
}

unsigned long findXWindow(const char* title) {
  Display* dpy = testDisplay();
  if (!dpy) return 0;
  // The window may still be on its way to the server.
  for (int attempt = 0; attempt < 50; ++attempt) {
    XSync(dpy, False);
    if (::Window w = searchTree(dpy, DefaultRootWindow(dpy), title)) return w;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return 0;
}

}  // namespace qnPlatformTest
