// Windows, message queues and input translation, driven through a real X
// server: XTest plays the user, a second connection plays the window manager.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <atomic>
#include <thread>

#include "gl_test_window.h"
#include "platform/win32_api.h"
#include "test_support.h"

using namespace qnPlatformTest;

namespace {

// Fixture that gives each test a fresh, shown 320 by 200 window, known by two handles: hwnd for
// the Win32 calls under test, and xwin for the X requests that act on the same window from
// outside. A test usually injects input or an X request through testDisplay(), calls XSync, then
// pumps this thread's queue until the expected message turns up.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(testDisplay(), nullptr) << "no X display: run under scripts/with-display.sh";
    // Cleared before the window is created, so that the record a test reads starts with the
    // creation messages.
    clearRecorded();
    hwnd = createTestWindow(title(), 320, 200);
    ASSERT_NE(hwnd, nullptr);
    ShowWindow(hwnd, SW_SHOW);
    // The X window is looked up by its title, which is why the title has to be unique among the
    // open windows.
    xwin = findXWindow(title());
    ASSERT_NE(xwin, 0u);
  }
  void TearDown() override {
    // Several tests destroy the window themselves, so it may be gone by now.
    if (IsWindow(hwnd)) DestroyWindow(hwnd);
    // Nothing may stay pressed for the next test.
    Display* dpy = testDisplay();
    XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, XK_Control_L), False, 0);
    XSync(dpy, False);
    MSG msg;
    // The leftovers are removed without being dispatched. The tests share this thread's queue, and
    // a stale WM_SIZE or key message could satisfy the next test's wait.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
  }
  // The running test's own name serves as the window title, so SetUp can find the window again and
  // no two tests of this fixture look for the same one.
  static const char* title() {
    return ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }
  // Fake key events go to the window with the X focus and fake button events to the one under the
  // pointer, so both are set first. x and y count from the window's top left corner.
  void focusAndPoint(int x, int y) {
    Display* dpy = testDisplay();
    XSetInputFocus(dpy, xwin, RevertToPointerRoot, CurrentTime);
    XWarpPointer(dpy, None, xwin, 0, 0, 0, 0, x, y);
    // Makes sure the server has handled both requests before the caller injects any input.
    XSync(dpy, False);
  }
  HWND hwnd = nullptr;
  ::Window xwin = 0;
};

TEST_F(WindowTest, CreationSendsCreateThenSizeAndKeepsTheClientSize) {
  auto messages = recorded();
  ASSERT_GE(messages.size(), 3u);
  EXPECT_EQ(messages[0].message, static_cast<UINT>(WM_NCCREATE));
  EXPECT_EQ(messages[1].message, static_cast<UINT>(WM_CREATE));
  bool sized = false;
  // Only the first WM_SIZE is checked. It must carry the client size asked for, with the width in
  // the low word and the height in the high word.
  for (const auto& m : messages) {
    if (m.message == WM_SIZE) {
      EXPECT_EQ(LOWORD(m.lParam), 320);
      EXPECT_EQ(HIWORD(m.lParam), 200);
      sized = true;
      break;
    }
  }
  EXPECT_TRUE(sized);
  RECT rc;
  ASSERT_TRUE(GetClientRect(hwnd, &rc));
  EXPECT_EQ(rc.right, 320);
  EXPECT_EQ(rc.bottom, 200);
  ASSERT_TRUE(SetWindowTextA(hwnd, "renamed"));
  char text[32];
  // The length returned leaves out the terminating zero: "renamed" is 7 characters.
  EXPECT_EQ(GetWindowTextA(hwnd, text, sizeof(text)), 7);
  EXPECT_STREQ(text, "renamed");
}

TEST_F(WindowTest, KeyPressBecomesKeyDownWithVirtualKeyAndKeyState) {
  struct Case {
    KeySym sym;
    WPARAM vk;
  };
  // Letters are given as lower-case keysyms but arrive as upper-case virtual keys, because a
  // virtual key names the key and not the character typed.
  const Case cases[] = {{XK_F1, VK_F1}, {XK_F6, VK_F6}, {XK_F12, VK_F12}, {XK_Escape, VK_ESCAPE},
                        {XK_Left, VK_LEFT}, {XK_Up, VK_UP}, {XK_w, 'W'}, {XK_a, 'A'},
                        {XK_s, 'S'}, {XK_d, 'D'}};
  Display* dpy = testDisplay();
  focusAndPoint(10, 10);
  for (const Case& c : cases) {
    SCOPED_TRACE(XKeysymToString(c.sym));
    KeyCode code = XKeysymToKeycode(dpy, c.sym);
    // XKeysymToKeycode gives 0 for a keysym the keyboard map lacks, and there would then be no key
    // to press.
    ASSERT_NE(code, 0);
    XTestFakeKeyEvent(dpy, code, True, 0);
    XSync(dpy, False);
    MSG down;
    ASSERT_TRUE(pumpUntil([](const MSG& m) { return m.message == WM_KEYDOWN; }, 2000, &down));
    EXPECT_EQ(down.hwnd, hwnd);
    EXPECT_EQ(down.wParam, c.vk);
    EXPECT_EQ(down.lParam & 0xFFFF, 1);                  // repeat count
    // X keycodes start at 8, so the expected scan code is the keycode less 8: keycode 67 must give
    // 59.
    EXPECT_EQ((down.lParam >> 16) & 0xFF, code - 8);     // scan code
    // The cast keeps the low 32 bits, so the shift leaves just bit 30 (the key was down before)
    // and bit 31 (the key is being released). A first press gives 0 and a release gives binary 11,
    // which is 3.
    EXPECT_EQ(static_cast<DWORD>(down.lParam) >> 30, 0u);  // was up, goes down
    // The key state is read only after the message was taken from the queue, since GetKeyState
    // follows the messages a thread has retrieved. The top bit means held: 0x8000 here, 0x80 in
    // the byte array below.
    EXPECT_NE(GetKeyState(static_cast<int>(c.vk)) & 0x8000, 0);
    EXPECT_NE(GetAsyncKeyState(static_cast<int>(c.vk)) & 0x8000, 0);
    BYTE keys[256];
    ASSERT_TRUE(GetKeyboardState(keys));
    EXPECT_TRUE(keys[c.vk] & 0x80);

    XTestFakeKeyEvent(dpy, code, False, 0);
    XSync(dpy, False);
    MSG up;
    ASSERT_TRUE(pumpUntil([](const MSG& m) { return m.message == WM_KEYUP; }, 2000, &up));
    EXPECT_EQ(up.wParam, c.vk);
    EXPECT_EQ(static_cast<DWORD>(up.lParam) >> 30, 3u);  // was down, goes up
    EXPECT_EQ(GetKeyState(static_cast<int>(c.vk)) & 0x8000, 0);
  }
}

TEST_F(WindowTest, MouseButtonsMotionAndWheelCarryPositionAndModifiers) {
  Display* dpy = testDisplay();
  focusAndPoint(40, 30);
  KeyCode control = XKeysymToKeycode(dpy, XK_Control_L);
  // Control goes down before the button, so that the button message already reports it.
  XTestFakeKeyEvent(dpy, control, True, 0);
  XTestFakeButtonEvent(dpy, 1, True, 0);
  XSync(dpy, False);
  MSG msg;
  ASSERT_TRUE(pumpUntil([](const MSG& m) { return m.message == WM_LBUTTONDOWN; }, 2000, &msg));
  EXPECT_EQ(GET_X_LPARAM(msg.lParam), 40);
  EXPECT_EQ(GET_Y_LPARAM(msg.lParam), 30);
  // Compared as a whole, so any further button or modifier flag fails the test too.
  EXPECT_EQ(msg.wParam, static_cast<WPARAM>(MK_LBUTTON | MK_CONTROL));

  // The motion is relative: from 40, 30 by 15, 5 the pointer must arrive at 55, 35.
  XTestFakeRelativeMotionEvent(dpy, 15, 5, 0);
  XSync(dpy, False);
  ASSERT_TRUE(pumpUntil([](const MSG& m) { return m.message == WM_MOUSEMOVE; }, 2000, &msg));
  EXPECT_EQ(GET_X_LPARAM(msg.lParam), 55);
  EXPECT_EQ(GET_Y_LPARAM(msg.lParam), 35);
  EXPECT_TRUE(msg.wParam & MK_CONTROL);
  EXPECT_TRUE(msg.wParam & MK_LBUTTON);

  XTestFakeButtonEvent(dpy, 1, False, 0);
  XTestFakeKeyEvent(dpy, control, False, 0);
  XSync(dpy, False);
  ASSERT_TRUE(pumpUntil([](const MSG& m) { return m.message == WM_LBUTTONUP; }, 2000, &msg));
  // A button-up message describes the state after the release, so its own button is no longer
  // among the flags.
  EXPECT_FALSE(msg.wParam & MK_LBUTTON);

  // X reports the wheel as buttons 4 (up) and 5 (down), one press and release per notch. Each pair
  // must give one message of plus or minus WHEEL_DELTA; a second one from releasing button 4 would
  // be met in the next round with the wrong sign.
  for (int button : {4, 5}) {
    XTestFakeButtonEvent(dpy, static_cast<unsigned>(button), True, 0);
    XTestFakeButtonEvent(dpy, static_cast<unsigned>(button), False, 0);
    XSync(dpy, False);
    ASSERT_TRUE(pumpUntil([](const MSG& m) { return m.message == WM_MOUSEWHEEL; }, 2000, &msg));
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(msg.wParam), button == 4 ? WHEEL_DELTA : -WHEEL_DELTA);
  }
}

TEST_F(WindowTest, ResizeByTheWindowManagerArrivesAsSize) {
  Display* dpy = testDisplay();
  XResizeWindow(dpy, xwin, 500, 260);
  XSync(dpy, False);
  MSG msg;
  ASSERT_TRUE(pumpUntil([](const MSG& m) { return m.message == WM_SIZE; }, 2000, &msg));
  EXPECT_EQ(msg.wParam, static_cast<WPARAM>(SIZE_RESTORED));
  EXPECT_EQ(LOWORD(msg.lParam), 500);
  EXPECT_EQ(HIWORD(msg.lParam), 260);
  RECT rc;
  GetClientRect(hwnd, &rc);
  EXPECT_EQ(rc.right, 500);

  // Iconified by the window manager: minimized, then restored.
  XUnmapWindow(dpy, xwin);
  XSync(dpy, False);
  ASSERT_TRUE(pumpUntil([](const MSG& m) { return m.message == WM_SIZE; }, 2000, &msg));
  EXPECT_EQ(msg.wParam, static_cast<WPARAM>(SIZE_MINIMIZED));
  XMapWindow(dpy, xwin);
  XSync(dpy, False);
  ASSERT_TRUE(pumpUntil([](const MSG& m) { return m.message == WM_SIZE; }, 2000, &msg));
  EXPECT_EQ(msg.wParam, static_cast<WPARAM>(SIZE_RESTORED));
  // The size from before the unmapping comes back with the restore.
  EXPECT_EQ(LOWORD(msg.lParam), 500);
}

TEST_F(WindowTest, CloseBoxPostsCloseAndDefaultHandlingDestroys) {
  sendCloseBox(xwin);
  MSG msg;
  ASSERT_TRUE(pumpUntil([](const MSG& m) { return m.message == WM_CLOSE; }, 2000, &msg));
  EXPECT_EQ(msg.hwnd, hwnd);
  // Dispatched to DefWindowProcA, the close destroyed the window.
  EXPECT_FALSE(IsWindow(hwnd));
  bool destroyed = false;
  // The handle is compared only as a value here, so it still serves after the window is gone.
  for (const auto& m : recorded()) destroyed |= (m.hwnd == hwnd && m.message == WM_DESTROY);
  EXPECT_TRUE(destroyed);
}

TEST_F(WindowTest, AltF4IsTurnedIntoClose) {
  Display* dpy = testDisplay();
  focusAndPoint(5, 5);
  KeyCode alt = XKeysymToKeycode(dpy, XK_Alt_L);
  KeyCode f4 = XKeysymToKeycode(dpy, XK_F4);
  XTestFakeKeyEvent(dpy, alt, True, 0);
  XTestFakeKeyEvent(dpy, f4, True, 0);
  XTestFakeKeyEvent(dpy, f4, False, 0);
  XTestFakeKeyEvent(dpy, alt, False, 0);
  XSync(dpy, False);
  // The condition ignores the message and watches the window itself. The result of the wait is not
  // used, as the check below decides.
  pumpUntil([this](const MSG&) { return !IsWindow(hwnd); }, 2000);
  EXPECT_FALSE(IsWindow(hwnd));
}

// Another X client may destroy the window under a running program: the
// owner is asked to close it, and closing it then releases what the program
// holds on it (its current GL context) without touching the lost X window.
TEST_F(WindowTest, WindowDestroyedByAnotherClientIsClosedAndReleased) {
  HDC dc = GetDC(hwnd);
  PIXELFORMATDESCRIPTOR pfd = rendererDescriptor();
  // A window needs its pixel format before wglCreateContext can succeed on it.
  ASSERT_TRUE(SetPixelFormat(dc, ChoosePixelFormat(dc, &pfd), &pfd));
  HGLRC rc = wglCreateContext(dc);
  ASSERT_NE(rc, nullptr);
  ASSERT_TRUE(wglMakeCurrent(dc, rc));
  // From here the record holds only what the loss of the window brings about.
  clearRecorded();

  XDestroyWindow(testDisplay(), xwin);
  XSync(testDisplay(), False);
  MSG msg;
  ASSERT_TRUE(pumpUntil([](const MSG& m) { return m.message == WM_CLOSE; }, 2000, &msg));
  EXPECT_EQ(msg.hwnd, hwnd);
  EXPECT_FALSE(IsWindow(hwnd)) << "dispatched to DefWindowProcA, the close destroys the window";
  bool destroyed = false;
  for (const auto& m : recorded()) destroyed |= (m.hwnd == hwnd && m.message == WM_DESTROY);
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(wglGetCurrentContext(), nullptr);
  // Losing the window makes the context no longer current but does not delete it, so the program
  // still has to do that.
  EXPECT_TRUE(wglDeleteContext(rc));
  // Exactly one close request: nothing more arrives for the lost window.
  EXPECT_FALSE(pumpUntil([this](const MSG& m) { return m.hwnd == hwnd; }, 300));
}

TEST_F(WindowTest, PostedAndThreadMessagesAndQuit) {
  ASSERT_TRUE(PostMessageA(hwnd, WM_USER + 5, 7, 9));
  // Taken outside the lambda, where GetCurrentThreadId would name the poster instead.
  const DWORD self = GetCurrentThreadId();
  std::thread poster([self] { PostThreadMessageA(self, WM_CLOSE, 3, 0); });
  // Joining before the first read fixes the order: the window message was posted first, the thread
  // message second.
  poster.join();
  MSG msg;
  ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), TRUE);
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 5));
  EXPECT_EQ(msg.hwnd, hwnd);
  EXPECT_EQ(msg.wParam, 7u);
  DispatchMessageA(&msg);
  EXPECT_EQ(recorded().back().message, static_cast<UINT>(WM_USER + 5));
  ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), TRUE);
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_CLOSE));
  EXPECT_EQ(msg.hwnd, nullptr);  // a thread message
  EXPECT_EQ(msg.wParam, 3u);

  // WM_QUIT ends a message loop because GetMessageA returns FALSE for it, with the exit code in
  // wParam. The peek below shows that it is delivered once.
  PostQuitMessage(42);
  EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), FALSE);
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(msg.wParam, 42u);
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

TEST_F(WindowTest, GetMessageWaitsForAMessageFromAnotherThread) {
  const DWORD self = GetCurrentThreadId();
  std::thread poster([self] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    PostThreadMessageA(self, WM_USER + 9, 0, 0);
  });
  MSG msg;
  auto start = std::chrono::steady_clock::now();
  // A window handle of -1 restricts the call to messages posted to the thread itself, so nothing
  // queued for the fixture's window can end the wait early.
  ASSERT_EQ(GetMessageA(&msg, reinterpret_cast<HWND>(-1), 0, 0), TRUE);
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 9));
  // The clock starts after the poster thread does, so the measured wait may fall a little short of
  // its 100 ms sleep.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(90));
  poster.join();
}

TEST_F(WindowTest, SendMessageFromAnotherThreadRunsOnTheOwnerThread) {
  std::atomic<LRESULT> result{0};
  std::atomic<bool> done{false};
  std::thread sender([&] {
    // SendMessageA blocks this thread until the owner thread has run the window procedure, so the
    // owner must keep pumping and may join only afterwards.
    result = SendMessageA(hwnd, WM_USER + 1, 21, 0);
    // Set after the result is stored, so whoever sees done also sees the result.
    done = true;
  });
  pumpUntil([&](const MSG&) { return done.load(); }, 2000);
  // The send may complete between two peeks without a message to match.
  for (int i = 0; i < 200 && !done; ++i) {
    MSG msg;
    // Peeking is enough to run a message sent from another thread, even when the call returns
    // none. The loop allows 200 rounds of 5 ms, about one second.
    PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  sender.join();
  // The result starts at 0, so 42 for the 21 sent shows that the procedure's return value came
  // back across the threads.
  EXPECT_EQ(result.load(), 42);
}

TEST_F(WindowTest, RefusalsSetTheLastError) {
  HWND bogus = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x1234));
  // Cleared so that the code read next must come from the refused call.
  SetLastError(0);
  EXPECT_FALSE(DestroyWindow(bogus));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_FALSE(PostMessageA(bogus, WM_USER, 0, 0));
  EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "x", WS_POPUP, 0, 0, 8, 8, nullptr, nullptr, nullptr,
                            nullptr),
            nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));
  EXPECT_EQ(CreateWindowExA(0, testClass(), "child", WS_CHILD, 0, 0, 8, 8, nullptr, nullptr,
                            nullptr, nullptr),
            nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TLW_WITH_WSCHILD));
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = testClass();
  EXPECT_EQ(RegisterClassExA(&wc), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
  // The fixture's window belongs to this class, which keeps the class in use.
  EXPECT_FALSE(UnregisterClassA(testClass(), nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_HAS_WINDOWS));
  EXPECT_FALSE(PostThreadMessageA(0x7FFFFFF0u, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_THREAD_ID));
  // Only the creating thread destroys a window.
  BOOL fromOther = TRUE;
  DWORD error = 0;
  std::thread other([&] {
    fromOther = DestroyWindow(hwnd);
    // The last error is kept per thread, so it has to be read on the thread whose call failed.
    error = GetLastError();
  });
  other.join();
  EXPECT_FALSE(fromOther);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(IsWindow(hwnd));
}

TEST(WindowGeometry, ChildWindowAndGetWindowLong) {
  HWND parent = createTestWindow("parent", 200, 100);
  ASSERT_NE(parent, nullptr);
  // An arbitrary handle value that fits in 32 bits, so that it survives the trip through
  // GetWindowLongA.
  HINSTANCE instance = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x00400000));
  HWND child = CreateWindowExA(0, testClass(), "child", WS_CHILD | WS_VISIBLE, 10, 10, 50, 40,
                               parent, nullptr, instance, nullptr);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(GetParent(child), parent);
  EXPECT_EQ(reinterpret_cast<HINSTANCE>(GetWindowLongA(child, GWL_HINSTANCE)), instance);
  EXPECT_TRUE(GetWindowLongA(child, GWL_STYLE) & WS_CHILD);
  SetWindowLongPtrA(child, GWLP_USERDATA, 1234);
  EXPECT_EQ(GetWindowLongPtrA(child, GWLP_USERDATA), 1234);
  // Cleared so that the first entry is the first message of the destruction, not one left from
  // creating the two windows.
  clearRecorded();
  ASSERT_TRUE(DestroyWindow(parent));
  // Destroying the parent takes the child with it, without a call for the child.
  EXPECT_FALSE(IsWindow(child));
  auto messages = recorded();
  ASSERT_GE(messages.size(), 2u);
  EXPECT_EQ(messages[0].hwnd, parent);  // WM_DESTROY reaches the parent first
  EXPECT_EQ(messages[0].message, static_cast<UINT>(WM_DESTROY));
}

}  // namespace
