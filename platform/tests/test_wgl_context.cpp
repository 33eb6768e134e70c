// Rendering contexts on the real Mesa driver: drawing and read-back, making
// current across threads, sharing display lists, swap control.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "gl_test_window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace qnPlatformTest;

namespace {

// The colour the X server shows at x, y of the titled window.
unsigned long serverPixel(const char* title, int x, int y) {
  Display* dpy = testDisplay();
  XSync(dpy, False);
  XImage* image = XGetImage(dpy, findXWindow(title), x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return 0xDEADBEEF;
  unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
  XDestroyImage(image);
  return pixel;
}

TEST(WglContext, ClearSwapAndReadBackOnTheWindow) {
  GLWindow w;
  ASSERT_TRUE(w.create("ClearSwapAndReadBack", 64, 48));
  PIXELFORMATDESCRIPTOR pfd{};
  ASSERT_GT(DescribePixelFormat(w.dc, w.format, sizeof(pfd), &pfd), 0);
  EXPECT_TRUE(pfd.dwFlags & PFD_DOUBLEBUFFER);
  EXPECT_EQ(pfd.cColorBits, 32);
  EXPECT_GE(pfd.cDepthBits, 24);
  EXPECT_GE(pfd.cStencilBits, 8);
  EXPECT_EQ(GetPixelFormat(w.dc), w.format);

  ASSERT_TRUE(w.makeCurrent());
  EXPECT_EQ(wglGetCurrentContext(), w.rc);
  EXPECT_EQ(wglGetCurrentDC(), w.dc);
  glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  EXPECT_EQ(pixelAt(10, 10), 0xFF0000u);
  ASSERT_TRUE(SwapBuffers(w.dc));
  glFinish();
  // What was drawn reached the window on the X server.
  EXPECT_EQ(serverPixel("ClearSwapAndReadBack", 63, 47), 0xFF0000u);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  ASSERT_TRUE(wglMakeCurrent(nullptr, nullptr));
  EXPECT_EQ(wglGetCurrentContext(), nullptr);
  EXPECT_EQ(wglGetCurrentDC(), nullptr);
  EXPECT_TRUE(wglDeleteContext(w.rc));
  EXPECT_FALSE(wglDeleteContext(w.rc));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  w.rc = nullptr;
}

TEST(WglContext, DrawableFollowsTheClientArea) {
  GLWindow w;
  ASSERT_TRUE(w.create("DrawableFollows", 64, 64));
  ASSERT_TRUE(w.makeCurrent());
  ASSERT_TRUE(MoveWindow(w.hwnd, 0, 0, 160, 120, TRUE));
  // And when the window manager resizes it.
  ::Window xwin = findXWindow("DrawableFollows");
  ASSERT_NE(xwin, 0u);
  XResizeWindow(testDisplay(), xwin, 200, 150);
  XSync(testDisplay(), False);
  MSG msg;
  ASSERT_TRUE(pumpUntil([](const MSG& m) { return m.message == WM_SIZE && LOWORD(m.lParam) == 200; },
                        2000, &msg));
  ASSERT_TRUE(w.makeCurrent());
  glViewport(0, 0, 200, 150);
  glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  // Mesa's software driver reads a window's size again at the next swap:
  // the frame after a resize has the new size.
  SwapBuffers(w.dc);
  glClear(GL_COLOR_BUFFER_BIT);
  EXPECT_EQ(pixelAt(195, 145), 0x00FF00u);
  SwapBuffers(w.dc);
  glFinish();
  EXPECT_EQ(serverPixel("DrawableFollows", 195, 145), 0x00FF00u);
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], 200);
}

TEST(WglContext, RefusesWhatWindowsRefuses) {
  GLWindow a, b;
  ASSERT_TRUE(a.create("RefusesA", 32, 32));
  // Another window, another format.
  int count = DescribePixelFormat(a.dc, 1, sizeof(PIXELFORMATDESCRIPTOR), nullptr);
  ASSERT_GT(count, 1);
  int other = a.format == 1 ? 2 : 1;
  ASSERT_TRUE(b.create("RefusesB", 32, 32, other));

  // A window keeps its first pixel format.
  PIXELFORMATDESCRIPTOR pfd = rendererDescriptor();
  EXPECT_TRUE(SetPixelFormat(a.dc, a.format, &pfd));
  EXPECT_FALSE(SetPixelFormat(a.dc, other, &pfd));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PIXEL_FORMAT));
  EXPECT_FALSE(SetPixelFormat(a.dc, count + 1, &pfd));
  // A context only goes with windows of its own format.
  EXPECT_FALSE(wglMakeCurrent(b.dc, a.rc));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PIXEL_FORMAT));
  // No pixel format, no context.
  HWND bare = createTestWindow("RefusesBare", 16, 16);
  EXPECT_EQ(wglCreateContext(GetDC(bare)), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PIXEL_FORMAT));
  EXPECT_FALSE(SwapBuffers(GetDC(bare)));
  DestroyWindow(bare);
  EXPECT_FALSE(SwapBuffers(reinterpret_cast<HDC>(static_cast<uintptr_t>(0x99))));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

  // Current on one thread: busy for every other.
  ASSERT_TRUE(a.makeCurrent());
  BOOL elsewhere = TRUE, deleted = TRUE;
  DWORD error = 0;
  std::thread other_thread([&] {
    elsewhere = wglMakeCurrent(a.dc, a.rc);
    error = GetLastError();
    deleted = wglDeleteContext(a.rc);
  });
  other_thread.join();
  EXPECT_FALSE(elsewhere);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_BUSY));
  EXPECT_FALSE(deleted);
  // Released here, it can be made current there.
  wglMakeCurrent(nullptr, nullptr);
  std::thread taker([&] {
    elsewhere = wglMakeCurrent(a.dc, a.rc);
    wglMakeCurrent(nullptr, nullptr);
  });
  taker.join();
  EXPECT_TRUE(elsewhere);
}

TEST(WglContext, RenderThreadSwapsWhileUiThreadPumps) {
  GLWindow w;
  ASSERT_TRUE(w.create("RenderThreadSwaps", 64, 64));
  std::atomic<int> frames{0};
  std::atomic<bool> ok{true};
  std::thread render([&] {
    if (!w.makeCurrent()) {
      ok = false;
      return;
    }
    for (int i = 0; i < 200; ++i) {
      glClearColor(static_cast<float>(i % 2), 0.0f, 1.0f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
      if (!SwapBuffers(w.dc)) ok = false;
      ++frames;
    }
    wglMakeCurrent(nullptr, nullptr);
  });
  int sizes = 0;
  while (frames < 200) {
    MoveWindow(w.hwnd, 0, 0, 64 + (sizes % 7), 64, FALSE);
    ++sizes;
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  }
  render.join();
  EXPECT_TRUE(ok);
  EXPECT_EQ(frames, 200);
}

TEST(WglShareLists, DisplayListMadeInTheFirstIsCallableInTheSecond) {
  GLWindow a, b;
  ASSERT_TRUE(a.create("ShareA", 32, 32));
  ASSERT_TRUE(b.create("ShareB", 32, 32, a.format));
  ASSERT_TRUE(a.makeCurrent());
  GLuint list = glGenLists(1);
  glNewList(list, GL_COMPILE);
  glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
  glEndList();
  // The renderer makes the second window current before it shares.
  ASSERT_TRUE(b.makeCurrent());
  ASSERT_TRUE(wglShareLists(a.rc, b.rc)) << GetLastError();
  EXPECT_EQ(wglGetCurrentContext(), b.rc);
  EXPECT_TRUE(glIsList(list));
  glCallList(list);
  glClear(GL_COLOR_BUFFER_BIT);
  EXPECT_EQ(pixelAt(5, 5), 0x0000FFu);
  EXPECT_TRUE(wglShareLists(a.rc, b.rc));  // already sharing

  // A context that was never current needs no look inside.
  GLWindow c;
  ASSERT_TRUE(c.create("ShareC", 32, 32, a.format));
  ASSERT_TRUE(wglMakeCurrent(nullptr, nullptr));
  EXPECT_TRUE(wglShareLists(a.rc, c.rc));
  ASSERT_TRUE(c.makeCurrent());
  EXPECT_TRUE(glIsList(list));
}

TEST(WglShareLists, RefusedWhenTheSecondAlreadyHoldsObjects) {
  GLWindow a, b;
  ASSERT_TRUE(a.create("ShareFullA", 32, 32));
  ASSERT_TRUE(b.create("ShareFullB", 32, 32, a.format));
  ASSERT_TRUE(b.makeCurrent());
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  // Not current here any more: the layer has to look on its own.
  ASSERT_TRUE(a.makeCurrent());
  SetLastError(0);
  EXPECT_FALSE(wglShareLists(a.rc, b.rc));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_OPERATION));
  // The look did not disturb what is current, nor the second context.
  EXPECT_EQ(wglGetCurrentContext(), a.rc);
  ASSERT_TRUE(b.makeCurrent());
  EXPECT_TRUE(glIsTexture(texture));
  EXPECT_FALSE(wglShareLists(a.rc, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(WglProcAddress, AnswersForTheCurrentContextOnly) {
  EXPECT_EQ(wglGetProcAddress("glGenBuffers"), nullptr);  // nothing current
  GLWindow w;
  ASSERT_TRUE(w.create("ProcAddress", 16, 16));
  ASSERT_TRUE(w.makeCurrent());
  EXPECT_NE(wglGetProcAddress("glGenBuffers"), nullptr);
  EXPECT_NE(wglGetProcAddress("wglGetExtensionsStringARB"), nullptr);
  EXPECT_NE(wglGetProcAddress("wglGetPixelFormatAttribivARB"), nullptr);
  EXPECT_NE(wglGetProcAddress("wglChoosePixelFormatARB"), nullptr);
  EXPECT_EQ(wglGetProcAddress("wglCreateContextAttribsARB"), nullptr);
  EXPECT_EQ(wglGetProcAddress(nullptr), nullptr);

  auto extensions = reinterpret_cast<PFNWGLGETEXTENSIONSSTRINGARBPROC>(
      wglGetProcAddress("wglGetExtensionsStringARB"));
  std::string text = extensions(w.dc);
  // Swap control is listed exactly when its entry points resolve, and its
  // interval reads back when it is.
  auto swapInterval = reinterpret_cast<PFNWGLSWAPINTERVALEXTPROC>(wglGetProcAddress("wglSwapIntervalEXT"));
  EXPECT_EQ(text.find("WGL_EXT_swap_control ") != std::string::npos, swapInterval != nullptr);
  if (swapInterval) {
    auto getInterval =
        reinterpret_cast<PFNWGLGETSWAPINTERVALEXTPROC>(wglGetProcAddress("wglGetSwapIntervalEXT"));
    ASSERT_NE(getInterval, nullptr);
    EXPECT_TRUE(swapInterval(0));
    EXPECT_EQ(getInterval(), 0);
    EXPECT_FALSE(swapInterval(-1));
  }
}

// The renderer reaches the WGL extensions through a context on a small
// popup that is never shown.
TEST(WglContext, WorksOnAWindowThatWasNeverShown) {
  HWND hwnd = createTestWindow("NeverShown", 8, 8, WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
  ASSERT_NE(hwnd, nullptr);
  HDC dc = GetDC(hwnd);
  PIXELFORMATDESCRIPTOR pfd = rendererDescriptor();
  ASSERT_TRUE(SetPixelFormat(dc, ChoosePixelFormat(dc, &pfd), &pfd));
  HGLRC rc = wglCreateContext(dc);
  ASSERT_NE(rc, nullptr);
  ASSERT_TRUE(wglMakeCurrent(dc, rc));
  EXPECT_NE(glGetString(GL_VERSION), nullptr);
  auto extensions = reinterpret_cast<PFNWGLGETEXTENSIONSSTRINGARBPROC>(
      wglGetProcAddress("wglGetExtensionsStringARB"));
  ASSERT_NE(extensions, nullptr);
  EXPECT_NE(std::string(extensions(dc)).find("WGL_ARB_pixel_format "), std::string::npos);
  ASSERT_TRUE(wglMakeCurrent(nullptr, nullptr));
  EXPECT_TRUE(wglDeleteContext(rc));
  EXPECT_EQ(ReleaseDC(hwnd, dc), 1);
  EXPECT_TRUE(DestroyWindow(hwnd));
}

TEST(WglContext, DestroyingTheWindowReleasesItsContextOnThisThread) {
  GLWindow w;
  ASSERT_TRUE(w.create("DestroyReleases", 16, 16));
  ASSERT_TRUE(w.makeCurrent());
  ASSERT_TRUE(DestroyWindow(w.hwnd));
  w.hwnd = nullptr;
  EXPECT_EQ(wglGetCurrentContext(), nullptr);
  EXPECT_FALSE(SwapBuffers(w.dc));
}

}  // namespace
