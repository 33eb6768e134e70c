// Process-wide basics of the layer: the table lock, handle numbers, the
// thread's last error, diagnostics, and the one X connection.
#include "platform/platform_internal.h"
#include "platform/x11_open_display.h"

#include <X11/XKBlib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace qnPlatformInternal {

namespace {

std::atomic<qnPlatformTraceSink> g_traceSink{nullptr};

void defaultSink(int level, const char* text) {
  // Debug lines are wanted only while chasing a problem.
  if (level >= QN_PLATFORM_TRACE_DEBUG && !std::getenv("QN_PLATFORM_DEBUG")) return;
  std::fprintf(stderr, "%s\n", text);
}

struct XErrorRecord {
  Display* dpy;  // serials count per connection
  unsigned long serial;
  unsigned char code;
};

std::mutex g_errorLock;
std::deque<XErrorRecord> g_errors;  // recent errors, for the traps
std::atomic<int> g_trapDepth{0};

int onXError(Display* dpy, XErrorEvent* ev) {
  {
    std::lock_guard<std::mutex> guard(g_errorLock);
    g_errors.push_back({dpy, ev->serial, ev->error_code});
    if (g_errors.size() > 64) g_errors.pop_front();
  }
  // Inside a trap the caller reports the failure in its own words.
  if (g_trapDepth.load() == 0) {
    char text[256] = {0};
    XGetErrorText(dpy, ev->error_code, text, sizeof(text) - 1);
    trace(QN_PLATFORM_TRACE_WARNING, "qnPlatform: X error \"%s\" (request %d.%d, resource 0x%lx)",
          text, ev->request_code, ev->minor_code, ev->resourceid);
  }
  return 0;
}

int onXIOError(Display*) {
  trace(QN_PLATFORM_TRACE_ERROR, "qnPlatform: the connection to the X server was lost.");
  return 0;  // Xlib ends the process after this returns
}

struct XConnection {
  Display* dpy = nullptr;
  int screen = 0;
};

XConnection& connection() {
  static XConnection conn;
  static std::once_flag once;
  std::call_once(once, [] {
    // The UI thread pumps events while the render thread swaps buffers on
    // the same connection: Xlib must lock itself.
    XInitThreads();
    XSetErrorHandler(onXError);
    XSetIOErrorHandler(onXIOError);
    const char* name = std::getenv("DISPLAY");
    conn.dpy = qnOpenDisplay();
    if (!conn.dpy) {
      trace(QN_PLATFORM_TRACE_ERROR, "qnPlatform: cannot open the X display \"%s\".",
            name ? name : "");
      return;
    }
    conn.screen = DefaultScreen(conn.dpy);
    // Key repeat then arrives as repeated presses without releases in
    // between, which is what WM_KEYDOWN repeat reporting expects.
    Bool supported = False;
    XkbSetDetectableAutoRepeat(conn.dpy, True, &supported);
  });
  return conn;
}

}  // namespace

void trace(int level, const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  qnPlatformTraceSink sink = g_traceSink.load();
  (sink ? sink : defaultSink)(level, text);
}

std::recursive_mutex& tableLock() {
  static std::recursive_mutex lock;
  return lock;
}

uintptr_t newHandleValue() {
  // Multiples of 4 starting high enough never to look like a small integer
  // or a predefined registry root.
  static std::atomic<uintptr_t> next{0x10000};
  return next.fetch_add(4);
}

Display* display() { return connection().dpy; }

int defaultScreen() { return connection().screen; }

Atom atom(const char* name) {
  Display* dpy = display();
  if (!dpy) return 0;
  static std::mutex lock;
  static std::map<std::string, Atom> cache;
  std::lock_guard<std::mutex> guard(lock);
  auto it = cache.find(name);
  if (it != cache.end()) return it->second;
  Atom a = XInternAtom(dpy, name, False);
  cache[name] = a;
  return a;
}

XErrorTrap::XErrorTrap() {
  ++g_trapDepth;
  Display* dpy = display();
  m_firstSerial = dpy ? NextRequest(dpy) : 0;
}

XErrorTrap::~XErrorTrap() { --g_trapDepth; }

bool XErrorTrap::failed(unsigned char* errorCode) {
  Display* dpy = display();
  if (!dpy) return true;
  XSync(dpy, False);
  std::lock_guard<std::mutex> guard(g_errorLock);
  for (auto it = g_errors.begin(); it != g_errors.end(); ++it) {
    // The handler is the process's, for every connection (the boxes and
    // dialogs have their own): only an error of this connection's requests
    // since the trap was set is the caller's.
    if (it->dpy == dpy && it->serial >= m_firstSerial) {
      if (errorCode) *errorCode = it->code;
      g_errors.erase(it);
      return true;
    }
  }
  return false;
}

std::string lowerCase(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

}  // namespace qnPlatformInternal

using namespace qnPlatformInternal;

namespace {
thread_local DWORD t_lastError = ERROR_SUCCESS;
}

DWORD WINAPI GetLastError(void) { return t_lastError; }

void WINAPI SetLastError(DWORD dwErrCode) { t_lastError = dwErrCode; }

DWORD WINAPI GetCurrentThreadId(void) { return static_cast<DWORD>(syscall(SYS_gettid)); }

qnPlatformTraceSink qnPlatformSetTraceSink(qnPlatformTraceSink sink) {
  return g_traceSink.exchange(sink);
}
