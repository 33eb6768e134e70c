// A bare GLX context on a small unmapped window, for tests that call renderer
// operations directly and read GL state back. GL tests run under Xvfb, so a
// missing display is a failure, not a skip.
#pragma once

#include <GL/glx.h>
#include <X11/Xlib.h>
#include "platform/x11_open_display.h"
#include <gtest/gtest.h>

class GlxContext {
 public:
  GlxContext() {
    m_display = qnOpenDisplay();
    if (!m_display) return;
    const int attributes[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8,
                              GLX_DEPTH_SIZE, 24, None};
    XVisualInfo* visual = glXChooseVisual(m_display, DefaultScreen(m_display), const_cast<int*>(attributes));
    if (!visual) return;
    XSetWindowAttributes windowAttributes = {};
    windowAttributes.colormap =
        XCreateColormap(m_display, RootWindow(m_display, visual->screen), visual->visual, AllocNone);
    m_window = XCreateWindow(m_display, RootWindow(m_display, visual->screen), 0, 0, 64, 64, 0, visual->depth,
                             InputOutput, visual->visual, CWColormap, &windowAttributes);
    m_context = glXCreateContext(m_display, visual, nullptr, True);
    XFree(visual);
    if (m_context) glXMakeCurrent(m_display, m_window, m_context);
  }

  ~GlxContext() {
    if (!m_display) return;
    glXMakeCurrent(m_display, None, nullptr);
    if (m_context) glXDestroyContext(m_display, m_context);
    if (m_window) XDestroyWindow(m_display, m_window);
    XCloseDisplay(m_display);
  }

  GlxContext(const GlxContext&) = delete;
  GlxContext& operator=(const GlxContext&) = delete;

  bool ok() const { return m_context != nullptr; }

 private:
  Display* m_display = nullptr;
  Window m_window = 0;
  GLXContext m_context = nullptr;
};

#define REQUIRE_GL(ctx) ASSERT_TRUE((ctx).ok()) << "no X display with GLX (run under scripts/with-display.sh)"
