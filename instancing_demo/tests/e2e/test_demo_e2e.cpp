// The reference program run as a person runs it: it is started, its
// start-up question is answered with the keyboard, each submission mode is
// chosen with its F key and watched for new frames, the menu and the About
// dialog are used, and the program is left with Esc or File > Exit. Input
// goes through XTest, so the program sees real X events.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include "platform/x11_open_display.h"
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The program as a child process, its output collected in a file.
class DemoProcess {
 public:
  DemoProcess() {
    char path[] = "/tmp/qn_demo_e2e_XXXXXX";
    int fd = mkstemp(path);
    m_logPath = path;
    m_pid = fork();
    if (m_pid == 0) {
      dup2(fd, 1);
      dup2(fd, 2);
      if (chdir(QN_DEMO_BIN_DIR) != 0) _exit(126);
      unsetenv("QN_MESSAGEBOX_ANSWER");  // the test answers like a person
      execl(QN_DEMO_PROGRAM, QN_DEMO_PROGRAM, static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fd);
  }
  ~DemoProcess() {
    if (m_pid > 0 && !m_exited) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
    unlink(m_logPath.c_str());
  }
  bool started() const { return m_pid > 0; }
  // True once the program ended within timeoutMs; its status in *status.
  bool waitExit(int timeoutMs, int* status) {
    auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < end) {
      int st = 0;
      if (waitpid(m_pid, &st, WNOHANG) == m_pid) {
        m_exited = true;
        *status = st;
        return true;
      }
      pause(50);
    }
    return false;
  }
  bool running() {
    if (m_exited) return false;
    int st = 0;
    if (waitpid(m_pid, &st, WNOHANG) == m_pid) m_exited = true;
    return !m_exited;
  }
  std::string output() const {
    std::ifstream in(m_logPath);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

 private:
  pid_t m_pid = -1;
  bool m_exited = false;
  std::string m_logPath;
};

// The test's X connection, through which it looks at the screen and plays
// the user.
class Screen {
 public:
  Screen() : m_dpy(qnOpenDisplay()) {}
  ~Screen() {
    if (m_dpy) XCloseDisplay(m_dpy);
  }
  Display* dpy() const { return m_dpy; }

  std::string title(Window w) {
    char* name = nullptr;
    std::string result;
    if (XFetchName(m_dpy, w, &name) && name) result = name;
    if (name) XFree(name);
    return result;
  }

  // A mapped top-level window whose title starts with prefix, or 0.
  Window find(const std::string& prefix) {
    Window root = DefaultRootWindow(m_dpy), parent = 0, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (!XQueryTree(m_dpy, root, &root, &parent, &children, &count)) return 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
      XWindowAttributes a;
      if (!XGetWindowAttributes(m_dpy, children[i], &a) || a.map_state != IsViewable) continue;
      if (title(children[i]).compare(0, prefix.size(), prefix) == 0) found = children[i];
    }
    if (children) XFree(children);
    return found;
  }

  Window waitFor(const std::string& prefix, int timeoutMs,
                 const std::function<void(Window)>& watch = nullptr) {
    auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < end) {
      if (Window w = find(prefix)) return w;
      if (watch) watch(0);
      pause(20);
    }
    return 0;
  }

  bool waitGone(const std::string& prefix, int timeoutMs) {
    auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < end) {
      if (!find(prefix)) return true;
      pause(20);
    }
    return false;
  }

  void key(KeySym sym) {
    KeyCode code = XKeysymToKeycode(m_dpy, sym);
    XTestFakeKeyEvent(m_dpy, code, True, CurrentTime);
    XTestFakeKeyEvent(m_dpy, code, False, CurrentTime);
    XSync(m_dpy, False);
    pause(150);
  }

  // Moves the pointer over the window and gives it the keyboard, as a
  // click on it would.
  void focus(Window w) {
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(m_dpy, w, DefaultRootWindow(m_dpy), 0, 0, &x, &y, &child);
    XTestFakeMotionEvent(m_dpy, DefaultScreen(m_dpy), x + 300, y + 300, CurrentTime);
    XSetInputFocus(m_dpy, w, RevertToPointerRoot, CurrentTime);
    XSync(m_dpy, False);
    pause(100);
  }

  void click(Window w, int x, int y) {
    int rx = 0, ry = 0;
    Window child;
    XTranslateCoordinates(m_dpy, w, DefaultRootWindow(m_dpy), x, y, &rx, &ry, &child);
    XTestFakeMotionEvent(m_dpy, DefaultScreen(m_dpy), rx, ry, CurrentTime);
    XTestFakeButtonEvent(m_dpy, 1, True, CurrentTime);
    XTestFakeButtonEvent(m_dpy, 1, False, CurrentTime);
    XSync(m_dpy, False);
    pause(200);
  }

  // The child window that starts below the top edge of w: the client area
  // under the menu strip, which the GL surface fills.
  bool clientArea(Window w, int* top, int* width, int* height) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    bool found = false;
    XSync(m_dpy, False);
    if (!XQueryTree(m_dpy, w, &root, &parent, &children, &count)) return false;
    for (unsigned int i = 0; i < count && !found; ++i) {
      XWindowAttributes a;
      if (XGetWindowAttributes(m_dpy, children[i], &a) && a.x == 0 && a.y > 0) {
        *top = a.y;
        *width = a.width;
        *height = a.height;
        found = true;
      }
    }
    if (children) XFree(children);
    return found;
  }

  // Presses a key with Alt held, as a person opening a menu does.
  void altKey(KeySym sym) {
    KeyCode alt = XKeysymToKeycode(m_dpy, XK_Alt_L);
    XTestFakeKeyEvent(m_dpy, alt, True, CurrentTime);
    key(sym);
    XTestFakeKeyEvent(m_dpy, alt, False, CurrentTime);
    XSync(m_dpy, False);
    pause(150);
  }

  // Waits until a menu popup (an override-redirect window) is shown: keys
  // pressed before then would go to the window, not the menu.
  bool waitForPopup(int timeoutMs) {
    auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < end) {
      Window root = 0, parent = 0, *children = nullptr;
      unsigned int count = 0;
      bool shown = false;
      if (XQueryTree(m_dpy, DefaultRootWindow(m_dpy), &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count && !shown; ++i) {
          XWindowAttributes a;
          shown = XGetWindowAttributes(m_dpy, children[i], &a) && a.override_redirect && a.map_state == IsViewable;
        }
        if (children) XFree(children);
      }
      if (shown) return true;
      pause(10);
    }
    return false;
  }

  // The window's rectangle on the screen: left, top, width, height.
  std::vector<int> rect(Window w) {
    XWindowAttributes a;
    int x = 0, y = 0;
    Window child;
    if (!XGetWindowAttributes(m_dpy, w, &a) ||
        !XTranslateCoordinates(m_dpy, w, DefaultRootWindow(m_dpy), 0, 0, &x, &y, &child))
      return {};
    return {x, y, a.width, a.height};
  }

  // What the window manager sends when the user clicks the close box.
  void closeBox(Window w) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(m_dpy, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(m_dpy, "WM_DELETE_WINDOW", False));
    XSendEvent(m_dpy, w, False, NoEventMask, &ev);
    XSync(m_dpy, False);
  }

  // The window's pixels (below the menu strip), every other pixel.
  std::vector<unsigned long> grab(Window w) {
    std::vector<unsigned long> pixels;
    XWindowAttributes a;
    if (!XGetWindowAttributes(m_dpy, w, &a)) return pixels;
    // Read from the root: the GL surface is a child window with its own
    // visual, which a read of the parent need not include.
    int rx = 0, ry = 0;
    Window child;
    XTranslateCoordinates(m_dpy, w, DefaultRootWindow(m_dpy), 0, 0, &rx, &ry, &child);
    XImage* img = XGetImage(m_dpy, DefaultRootWindow(m_dpy), rx, ry, static_cast<unsigned>(a.width),
                            static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
    if (!img) return pixels;
    for (int y = 40; y < a.height; y += 2) {
      for (int x = 0; x < a.width; x += 2) pixels.push_back(XGetPixel(img, x, y));
    }
    XDestroyImage(img);
    return pixels;
  }

 private:
  Display* m_dpy;
};

const char kQuestion[] = "Quarnel Demo - Startup Options";
const char kErrorBox[] = "Quarnel Demo Error";
const char kInitTitle[] = ".:[ Quarnel OpenGL Instancing Test ]:. | Init data in progress...";
const char kRunningTitle[] = ".:[ Quarnel OpenGL Instancing Test ]:. | Running - Thread ID: ";

// Fraction of sampled pixels that differ between two grabs.
double changed(const std::vector<unsigned long>& a, const std::vector<unsigned long>& b) {
  if (a.empty() || a.size() != b.size()) return 0;
  size_t n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
  return static_cast<double>(n) / static_cast<double>(a.size());
}

// A frame drawn shows: the ring turns, so the picture keeps changing, and it
// is not the black background of a window nobody draws into. Software GL
// may take a few seconds for the first frames of a mode.
void expectFramesDrawn(Screen& screen, Window w, const char* mode) {
  std::vector<unsigned long> previous = screen.grab(w);
  ASSERT_FALSE(previous.empty()) << mode;
  double best = 0;
  size_t lit = 0;
  auto end = Clock::now() + std::chrono::seconds(30);
  while (Clock::now() < end && (best < 0.01 || lit <= previous.size() / 10)) {
    pause(400);
    std::vector<unsigned long> current = screen.grab(w);
    best = changed(previous, current);
    lit = 0;
    for (unsigned long p : current) lit += (p & 0xFFFFFF) != 0;
    previous.swap(current);
  }
  EXPECT_GE(best, 0.01) << "no new frame shown in mode " << mode;
  EXPECT_GT(lit, previous.size() / 10) << "the picture is black in mode " << mode;
}

void expectCleanExit(DemoProcess& demo) {
  int status = -1;
  ASSERT_TRUE(demo.waitExit(60000, &status)) << "the program did not end\n" << demo.output();
  ASSERT_TRUE(WIFEXITED(status)) << "the program died\n" << demo.output();
  EXPECT_EQ(WEXITSTATUS(status), 0) << demo.output();
  const std::string out = demo.output();
  EXPECT_NE(out.find("instancing_demo: 0 qnKma blocks live at exit."), std::string::npos) << out;
  EXPECT_EQ(out.find("qnKma: live block"), std::string::npos) << out;
}

class DemoE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test command always provides a display (scripts/with-display.sh
    // starts one when there is none), so a failed connection is a fault of
    // the run, never a reason to pass without testing.
    if (!screen.dpy()) {
      const char* name = std::getenv("DISPLAY");
      FAIL() << "cannot connect to the X display \"" << (name ? name : "") << "\" (run under scripts/with-display.sh)";
    }
    int ev, err, major, minor;
    ASSERT_TRUE(XTestQueryExtension(screen.dpy(), &ev, &err, &major, &minor));
  }

  // Starts the program, answers the question with `answer` and waits until
  // the render thread runs. Returns the main window.
  Window startAndAnswer(DemoProcess& demo, KeySym answer, std::vector<std::string>* titles) {
    Window box = screen.waitFor(kQuestion, 30000);
    EXPECT_NE(box, 0u) << "no start-up question\n" << demo.output();
    if (!box) return 0;
    screen.key(answer);
    EXPECT_TRUE(screen.waitGone(kQuestion, 5000));
    Window main = 0;
    auto end = Clock::now() + std::chrono::seconds(180);
    while (Clock::now() < end && demo.running()) {
      if (!main) main = screen.find(".:[ Quarnel");
      if (!main) main = screen.find("Quarnel_Demo");
      if (main) {
        std::string t = screen.title(main);
        if (titles && (titles->empty() || titles->back() != t)) titles->push_back(t);
        if (t.compare(0, std::strlen(kRunningTitle), kRunningTitle) == 0) break;
        if (!titles && t == "Quarnel_Demo") {
          pause(3000);  // full screen: the title never changes
          break;
        }
      }
      EXPECT_EQ(screen.find(kErrorBox), 0u) << demo.output();
      pause(20);
    }
    EXPECT_NE(main, 0u) << "no demo window\n" << demo.output();
    return main;
  }

  Screen screen;
};

TEST_F(DemoE2E, WindowedRunDrawsEveryModeAndEscEndsIt) {
  DemoProcess demo;
  ASSERT_TRUE(demo.started());
  std::vector<std::string> titles;
  Window main = startAndAnswer(demo, XK_n, &titles);
  ASSERT_NE(main, 0u);
  ASSERT_FALSE(titles.empty());
  EXPECT_EQ(titles.back().compare(0, std::strlen(kRunningTitle), kRunningTitle), 0) << titles.back();
  // The initialisation title shows for as long as the scene is built.
  EXPECT_NE(std::find(titles.begin(), titles.end(), kInitTitle), titles.end());

  // The client area, 1024 x 600, lies below the menu strip; the window is
  // that much taller.
  XWindowAttributes a;
  ASSERT_TRUE(XGetWindowAttributes(screen.dpy(), main, &a));
  int top = 0, width = 0, height = 0;
  ASSERT_TRUE(screen.clientArea(main, &top, &width, &height));
  EXPECT_EQ(width, 1024);
  EXPECT_EQ(height, 600);
  EXPECT_GT(top, 0);
  EXPECT_EQ(a.width, 1024);
  EXPECT_EQ(a.height, 600 + top);

  const KeySym keys[] = {XK_F1, XK_F2, XK_F3, XK_F4, XK_F5, XK_F6};
  const char* names[] = {"F1", "F2", "F3", "F4", "F5", "F6"};
  for (int i = 0; i < 6; ++i) {
    screen.focus(main);
    screen.key(keys[i]);
    pause(300);
    if (Window box = screen.find(kErrorBox)) {
      // No hardware instancing here: the box explains, the mode stays.
      ADD_FAILURE() << names[i] << " refused: this server's GL should offer instancing";
      screen.focus(box);
      screen.key(XK_Return);
      EXPECT_TRUE(screen.waitGone(kErrorBox, 5000));
    }
    expectFramesDrawn(screen, main, names[i]);
    ASSERT_TRUE(demo.running()) << demo.output();
  }

  screen.focus(main);
  screen.key(XK_Escape);
  expectCleanExit(demo);
}

TEST_F(DemoE2E, MenuOpensAboutAndExitEndsTheProgram) {
  DemoProcess demo;
  ASSERT_TRUE(demo.started());
  Window main = startAndAnswer(demo, XK_n, nullptr);
  ASSERT_NE(main, 0u);

  // Help > About ...: open File on the strip, step right to Help, take its
  // only item.
  screen.click(main, 10, 8);
  screen.key(XK_Right);
  screen.key(XK_Down);
  screen.key(XK_Return);
  Window about = screen.waitFor("About", 5000);
  ASSERT_NE(about, 0u) << demo.output();
  // The box opens centred on the program's window.
  const std::vector<int> box = screen.rect(about), owner = screen.rect(main);
  ASSERT_EQ(box.size(), 4u);
  ASSERT_EQ(owner.size(), 4u);
  EXPECT_NEAR(box[0] + box[2] / 2.0, owner[0] + owner[2] / 2.0, 1.0);
  EXPECT_NEAR(box[1] + box[3] / 2.0, owner[1] + owner[3] / 2.0, 1.0);
  // The program keeps drawing while the dialog is open.
  expectFramesDrawn(screen, main, "with the About dialog open");
  screen.focus(about);
  screen.key(XK_Return);  // OK is the default button
  EXPECT_TRUE(screen.waitGone("About", 5000));
  ASSERT_TRUE(demo.running()) << demo.output();

  // File > Exit with the mouse.
  screen.click(main, 10, 8);
  pause(200);
  screen.key(XK_Down);
  screen.key(XK_Return);
  expectCleanExit(demo);
}

// Closing the window while the About box is open closes the box and ends
// the program; the scene does not wait for the box.
TEST_F(DemoE2E, AltHOpensAboutAndTheCloseBoxEndsTheProgramWithIt) {
  DemoProcess demo;
  ASSERT_TRUE(demo.started());
  Window main = startAndAnswer(demo, XK_n, nullptr);
  ASSERT_NE(main, 0u);

  screen.focus(main);
  screen.altKey(XK_h);
  ASSERT_TRUE(screen.waitForPopup(5000)) << "Alt+H opened no menu\n" << demo.output();
  screen.key(XK_Return);  // "About ..." is chosen as the popup opens
  Window about = screen.waitFor("About", 5000);
  ASSERT_NE(about, 0u) << demo.output();
  screen.closeBox(main);
  EXPECT_TRUE(screen.waitGone("About", 5000)) << demo.output();
  expectCleanExit(demo);
}

// F5 pressed while the program is still loading is held until it knows
// whether the controller has hardware instancing; no error box is shown on
// a server that offers it. On an idle machine loading can end before the key
// arrives; such a run proves nothing, so the program is started again (up to
// five times) until the key lands while it loads.
TEST_F(DemoE2E, F5WhileLoadingShowsNoErrorBox) {
  for (int attempt = 1; attempt <= 5; ++attempt) {
    DemoProcess demo;
    ASSERT_TRUE(demo.started());
    Window box = screen.waitFor(kQuestion, 30000);
    ASSERT_NE(box, 0u) << demo.output();
    screen.key(XK_n);
    Window main = screen.waitFor(kInitTitle, 30000);
    ASSERT_NE(main, 0u) << "the window never showed the loading title\n" << demo.output();
    screen.focus(main);
    screen.key(XK_F5);
    const bool duringLoading = screen.title(main) == kInitTitle;
    auto end = Clock::now() + std::chrono::seconds(180);
    while (Clock::now() < end && demo.running() &&
           screen.title(main).compare(0, std::strlen(kRunningTitle), kRunningTitle) != 0) {
      ASSERT_EQ(screen.find(kErrorBox), 0u) << "F5 during loading was refused\n" << demo.output();
      pause(20);
    }
    expectFramesDrawn(screen, main, "F5 pressed while loading");
    EXPECT_EQ(screen.find(kErrorBox), 0u) << demo.output();
    screen.focus(main);
    screen.key(XK_Escape);
    expectCleanExit(demo);
    if (duringLoading) return;
  }
  GTEST_SKIP() << "loading ended before the key arrived on five starts; the held key is covered by the demo's "
                  "own tests (ModeKeysDuringBringUpAreHeldUntilInstancingIsDecided)";
}

// Another X client destroying the window ends the program as closing it does.
TEST_F(DemoE2E, WindowDestroyedByAnotherClientEndsTheProgram) {
  DemoProcess demo;
  ASSERT_TRUE(demo.started());
  Window main = startAndAnswer(demo, XK_n, nullptr);
  ASSERT_NE(main, 0u);
  XDestroyWindow(screen.dpy(), main);
  XSync(screen.dpy(), False);
  expectCleanExit(demo);
}

TEST_F(DemoE2E, YesRunsFullScreenWhenTheServerHasTheModeOrFallsBackToTheWindow) {
  DemoProcess demo;
  ASSERT_TRUE(demo.started());
  Window box = screen.waitFor(kQuestion, 30000);
  ASSERT_NE(box, 0u) << demo.output();
  screen.key(XK_y);
  Window main = 0;
  auto end = Clock::now() + std::chrono::seconds(180);
  std::string title;
  while (Clock::now() < end && demo.running()) {
    main = screen.find("Quarnel_Demo");
    if (!main) main = screen.find(".:[ Quarnel");
    if (main) {
      title = screen.title(main);
      if (title != kInitTitle) break;
    }
    pause(50);
  }
  ASSERT_NE(main, 0u) << demo.output();
  XWindowAttributes a;
  ASSERT_TRUE(XGetWindowAttributes(screen.dpy(), main, &a));
  const int sw = DisplayWidth(screen.dpy(), DefaultScreen(screen.dpy()));
  const int sh = DisplayHeight(screen.dpy(), DefaultScreen(screen.dpy()));
  if (title == "Quarnel_Demo") {
    // Full screen: 1280 x 1024 at the origin, no menu, the title kept.
    EXPECT_EQ(sw, 1280);
    EXPECT_EQ(sh, 1024);
    EXPECT_EQ(a.width, 1280);
    EXPECT_EQ(a.height, 1024);
    pause(5000);
    EXPECT_EQ(screen.title(main), "Quarnel_Demo");
  } else {
    // The server refused the mode: the same window as answering no.
    int top = 0, width = 0, height = 0;
    ASSERT_TRUE(screen.clientArea(main, &top, &width, &height));
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 600);
  }
  expectFramesDrawn(screen, main, "after yes");
  screen.focus(main);
  screen.key(XK_Escape);
  expectCleanExit(demo);
}

}  // namespace
