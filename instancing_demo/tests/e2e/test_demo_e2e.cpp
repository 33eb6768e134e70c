// The reference program run as a person runs it: it is started, its
// start-up question is answered with the keyboard, each submission mode is
// chosen with its F key and watched for new frames, the menu and the About
// dialog are used, a restless user resizes, drags, scrolls and switches modes,
// and the program is left with Esc or File > Exit. Input goes through XTest,
// so the program sees real X events.
//
// The program to drive comes from the environment, so that one driver serves
// every end-to-end run on this machine:
//   QN_E2E_COMMAND  a shell command line starting the program (default: the
//                   demo this tree built), e.g. "wine instancing_demo.exe";
//                   a command whose first word is wine or wine64 runs the
//                   Windows build, and the cases Wine cannot show skip, each
//                   saying why;
//   QN_E2E_DIR      its working folder (default: the build's bin folder);
//   QN_E2E_SAVE     a path prefix P: each case keeps the program's output in
//                   P_<case>.log, and the screen is saved as P.png (the demo
//                   running) and P_about.png (the About box);
//   QN_E2E_ROUNDS, QN_E2E_IDLE_SECONDS  the restless user's rounds (default
//                   30) and the seconds the program then runs untouched
//                   (default 0).
// The program's exit status and output (stdout and stderr; a Windows GUI
// program's stderr reaches it through the handles Wine passes on) are
// checked the same way for every program.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include "platform/x11_open_display.h"
#include "screen_png.h"
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <sys/stat.h>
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
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Reads an environment variable; empty when it is not set.
std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// A whole number from the environment, or fallback when it is not set. A
// value that is no whole number fails the case rather than run another drive.
int envCount(const char* name, int fallback) {
  const std::string text = env(name);
  if (text.empty()) return fallback;
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (*end != '\0' || value < 0 || value > 1000000) {
    ADD_FAILURE() << name << "=\"" << text << "\" is not a whole number";
    return fallback;
  }
  return static_cast<int>(value);
}

// True when the program to drive is the Windows build under Wine.
bool underWine() {
  std::istringstream words(env("QN_E2E_COMMAND"));
  std::string first;
  words >> first;
  first = first.substr(first.find_last_of('/') + 1);
  return first == "wine" || first == "wine64";
}

// Where the files of a run go (QN_E2E_SAVE), or empty.
std::string savePrefix() { return env("QN_E2E_SAVE"); }

// One line of the story, with the seconds since the program started.
Clock::time_point g_started = Clock::now();
void say(const std::string& what) {
  std::printf("e2e: [%.1f s] %s\n", std::chrono::duration<double>(Clock::now() - g_started).count(), what.c_str());
  std::fflush(stdout);
}

std::string currentCase() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

// The program as a child process, its output collected in a file.
class DemoProcess {
 public:
  DemoProcess() {
    const std::string prefix = savePrefix();
    int fd = -1;
    if (prefix.empty()) {
      char path[] = "/tmp/qn_demo_e2e_XXXXXX";
      fd = mkstemp(path);
      m_logPath = path;
    } else {
      m_keepLog = true;
      m_logPath = prefix + "_" + currentCase() + ".log";
      fd = open(m_logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    if (fd < 0) return;
    const std::string command = env("QN_E2E_COMMAND");
    std::string dir = env("QN_E2E_DIR");
    if (dir.empty()) dir = QN_DEMO_BIN_DIR;
    g_started = Clock::now();
    m_pid = fork();
    if (m_pid == 0) {
      dup2(fd, 1);
      dup2(fd, 2);
      if (chdir(dir.c_str()) != 0) _exit(126);
      unsetenv("QN_MESSAGEBOX_ANSWER");  // the test answers like a person
      if (command.empty()) {
        execl(QN_DEMO_PROGRAM, QN_DEMO_PROGRAM, static_cast<char*>(nullptr));
      } else {
        // exec: the shell becomes the program, so its status is the program's.
        const std::string line = "exec " + command;
        execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
      }
      _exit(127);
    }
    close(fd);
  }
  ~DemoProcess() {
    if (m_pid > 0 && !m_exited) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
    if (!m_keepLog) unlink(m_logPath.c_str());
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
  bool m_keepLog = false;
  std::string m_logPath;
};

// The test's X connection, through which it looks at the screen and plays
// the user.
class Screen {
 public:
  Screen() : m_dpy(qnOpenDisplay()) {
    // A request on a window the program has just destroyed is part of the
    // story (the program ends), not a reason for Xlib to end the driver.
    s_errors = 0;
    XSetErrorHandler(_countError);
  }
  ~Screen() {
    if (m_dpy) XCloseDisplay(m_dpy);
  }
  Display* dpy() const { return m_dpy; }
  // X errors since the last call (a window gone, mostly).
  int takeErrors() {
    XSync(m_dpy, False);
    const int n = s_errors;
    s_errors = 0;
    return n;
  }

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

  // The menu popups shown: mapped override-redirect windows.
  std::vector<Window> popups() {
    std::vector<Window> shown;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(m_dpy, DefaultRootWindow(m_dpy), &root, &parent, &children, &count)) return shown;
    for (unsigned int i = 0; i < count; ++i) {
      XWindowAttributes a;
      if (XGetWindowAttributes(m_dpy, children[i], &a) && a.override_redirect && a.map_state == IsViewable)
        shown.push_back(children[i]);
    }
    if (children) XFree(children);
    return shown;
  }

  // Waits until a menu popup that was not among `before` is shown: keys
  // pressed before then would go to the window, not the menu. (Wine keeps a
  // 1x1 override-redirect window of its own mapped all along.)
  bool waitForPopup(const std::vector<Window>& before, int timeoutMs) {
    auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < end) {
      for (Window w : popups())
        if (std::find(before.begin(), before.end(), w) == before.end()) return true;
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

  // Input without the pauses of the helpers above, for a user who does not
  // wait for the program: the pointer moved to (x, y) of w, a button pressed
  // or released, a key pressed and released, a window resized.
  void rawMove(Window w, int x, int y) {
    int rx = 0, ry = 0;
    Window child;
    XTranslateCoordinates(m_dpy, w, DefaultRootWindow(m_dpy), x, y, &rx, &ry, &child);
    XTestFakeMotionEvent(m_dpy, DefaultScreen(m_dpy), rx, ry, CurrentTime);
  }
  void rawButton(unsigned button, bool down) { XTestFakeButtonEvent(m_dpy, button, down, CurrentTime); }
  void rawKey(KeySym sym) {
    KeyCode code = XKeysymToKeycode(m_dpy, sym);
    XTestFakeKeyEvent(m_dpy, code, True, CurrentTime);
    XSync(m_dpy, False);
    pause(12);
    XTestFakeKeyEvent(m_dpy, code, False, CurrentTime);
  }
  void resize(Window w, int width, int height) {
    XResizeWindow(m_dpy, w, static_cast<unsigned>(width), static_cast<unsigned>(height));
  }

  // Saves the whole screen as the PNG file path.
  bool save(const std::string& path, std::string* error) {
    XSync(m_dpy, False);
    const int screen = DefaultScreen(m_dpy);
    return qnSaveScreenPng(m_dpy, 0, 0, DisplayWidth(m_dpy, screen), DisplayHeight(m_dpy, screen), path.c_str(),
                           error);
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
  static int _countError(Display*, XErrorEvent*) {
    ++s_errors;
    return 0;
  }
  static int s_errors;
  Display* m_dpy;
};
int Screen::s_errors = 0;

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

// Keeps a picture of the screen as P<suffix>.png when QN_E2E_SAVE names P.
void saveScreen(Screen& screen, const char* suffix) {
  const std::string prefix = savePrefix();
  if (prefix.empty()) return;
  const std::string path = prefix + suffix + ".png";
  std::string error;
  EXPECT_TRUE(screen.save(path, &error)) << path << ": " << error;
  say("screenshot " + path);
}

void expectCleanExit(DemoProcess& demo) {
  int status = -1;
  // Generous: a program under a sanitizer or Wine takes its time to end.
  ASSERT_TRUE(demo.waitExit(120000, &status)) << "the program did not end\n" << demo.output();
  ASSERT_TRUE(WIFEXITED(status)) << "the program died\n" << demo.output();
  EXPECT_EQ(WEXITSTATUS(status), 0) << demo.output();
  const std::string out = demo.output();
  EXPECT_NE(out.find("instancing_demo: 0 qnKma blocks live at exit."), std::string::npos) << out;
  EXPECT_EQ(out.find("qnKma: live block"), std::string::npos) << out;
  say("ended with status " + std::to_string(WEXITSTATUS(status)));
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

  // Answers the start-up question with `key`, as a person who clicks into
  // the box and types. True once the box is gone.
  bool answer(DemoProcess& demo, KeySym key) {
    Window box = screen.waitFor(kQuestion, 60000);
    EXPECT_NE(box, 0u) << "no start-up question\n" << demo.output();
    if (!box) return false;
    // Under Wine a new box need not have the keyboard: give it.
    screen.focus(box);
    screen.key(key);
    const bool gone = screen.waitGone(kQuestion, 10000);
    EXPECT_TRUE(gone) << "the start-up question stayed open\n" << demo.output();
    if (gone) say(std::string("answered ") + XKeysymToString(key) + " to the start-up question");
    return gone;
  }

  // Starts the program, answers the question with `key` and waits until
  // the render thread runs. Returns the main window.
  Window startAndAnswer(DemoProcess& demo, KeySym key, std::vector<std::string>* titles) {
    if (!answer(demo, key)) return 0;
    Window main = 0;
    auto end = Clock::now() + std::chrono::seconds(180);
    while (Clock::now() < end && demo.running()) {
      if (!main) main = screen.find(".:[ Quarnel");
      if (!main) main = screen.find("Quarnel_Demo");
      if (main) {
        std::string t = screen.title(main);
        if (titles && (titles->empty() || titles->back() != t)) titles->push_back(t);
        if (t.compare(0, std::strlen(kRunningTitle), kRunningTitle) == 0) {
          say("running");
          break;
        }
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
  saveScreen(screen, "");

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
  saveScreen(screen, "_about");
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
  if (underWine())
    GTEST_SKIP() << "the Linux port's behaviour, not Windows': the demo's message loop calls no TranslateMessage, so "
                    "Windows makes no menu of Alt+H (a click or F10 opens the menus there), and Windows ignores the "
                    "close box of a window whose modal About box is open";
  DemoProcess demo;
  ASSERT_TRUE(demo.started());
  Window main = startAndAnswer(demo, XK_n, nullptr);
  ASSERT_NE(main, 0u);

  screen.focus(main);
  const std::vector<Window> before = screen.popups();
  screen.altKey(XK_h);
  ASSERT_TRUE(screen.waitForPopup(before, 5000)) << "Alt+H opened no menu\n" << demo.output();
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
    ASSERT_TRUE(answer(demo, XK_n));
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
  if (underWine())
    GTEST_SKIP() << "Wine 8's X11 driver does not survive another client destroying its window (the process aborts "
                    "with \"malloc(): smallbin double linked list corrupted\"), so the program cannot end cleanly";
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
  ASSERT_TRUE(answer(demo, XK_y));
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

// The same drive every run: a Park-Miller generator seeded with 15, each draw
// folded to 15 bits and never the same twice in a row, as bash's $RANDOM
// after RANDOM=15 gives it (the sequence this drive has always used).
class DriveSequence {
 public:
  int next() {
    int value = 0;
    do {
      const unsigned long s = m_generator();
      value = static_cast<int>(((s >> 16) ^ (s & 65535)) & 32767);
    } while (value == m_last);
    return m_last = value;
  }

 private:
  std::minstd_rand0 m_generator{15};
  int m_last = 0;
};

// A restless user, so that the thread checker sees the window thread hand
// input to the render thread while it draws: from the moment the window
// shows (the first rounds land while the scene loads), QN_E2E_ROUNDS rounds
// of a window resize, a drag with the left button, a wheel step (back and
// forward in turn) and a mode key (F2, F3 .. F6, F1 in turn); then the program
// runs QN_E2E_IDLE_SECONDS untouched, and Esc ends it cleanly.
TEST_F(DemoE2E, RestlessUserThenEsc) {
  const int rounds = envCount("QN_E2E_ROUNDS", 30);
  const int idleSeconds = envCount("QN_E2E_IDLE_SECONDS", 0);
  DemoProcess demo;
  ASSERT_TRUE(demo.started());
  ASSERT_TRUE(answer(demo, XK_n));
  Window main = 0;
  auto end = Clock::now() + std::chrono::seconds(120);
  while (!main && Clock::now() < end) {
    ASSERT_TRUE(demo.running()) << "the program ended before its window appeared\n" << demo.output();
    main = screen.find(".:[ Quarnel OpenGL Instancing Test ]:.");
    if (!main) pause(20);
  }
  ASSERT_NE(main, 0u) << "no demo window after 120 s\n" << demo.output();
  screen.focus(main);
  screen.takeErrors();

  DriveSequence random;
  const auto started = Clock::now();
  for (int round = 1; round <= rounds; ++round) {
    const int width = 320 + random.next() % 705;
    const int height = 200 + random.next() % 401;
    const int x = 20 + random.next() % 280;
    const int y = 40 + random.next() % 140;  // below the menu strip: a press there opens a menu
    const unsigned wheel = 4 + round % 2;
    const KeySym mode = XK_F1 + round % 6;
    screen.resize(main, width, height);
    screen.rawMove(main, x, y);
    screen.rawButton(1, true);
    const int toX = x + 15 + random.next() % 100;
    screen.rawMove(main, toX, y + 10 + random.next() % 60);
    screen.rawButton(1, false);
    screen.rawButton(wheel, true);
    screen.rawButton(wheel, false);
    screen.rawKey(mode);
    pause(40);  // a quick user's pace, so that rounds and frames interleave
    ASSERT_EQ(screen.takeErrors(), 0) << "round " << round << ": the window is gone\n" << demo.output();
    ASSERT_TRUE(demo.running()) << "the program died during round " << round << "\n" << demo.output();
  }
  char line[120];
  std::snprintf(line, sizeof line, "%d rounds of resize, drag, wheel step and mode key in %.1f s", rounds,
                std::chrono::duration<double>(Clock::now() - started).count());
  say(line);

  end = Clock::now() + std::chrono::seconds(idleSeconds);
  while (Clock::now() < end) {
    ASSERT_TRUE(demo.running()) << "the program died while it ran untouched\n" << demo.output();
    pause(100);
  }
  screen.focus(main);
  screen.rawMove(main, 100, 100);
  screen.key(XK_Escape);
  ASSERT_EQ(screen.takeErrors(), 0) << "the window is gone before Esc\n" << demo.output();
  expectCleanExit(demo);
}

}  // namespace
